// Doubles around a HART connection of the I/O module: the DP-V1 transport
// below the coder, which records every request and accepts as told, and a
// child device DTM's communication events, which record every document.
#pragma once

#include "common/helperclass/CGUID.h"
#include "grtdtm/tests/support/FakeParent.h"
#include "platform/fdt/IFdtCommunicationEvents.h"
#include "dtmcore/IDPV1Communication.h"

#include <mutex>
#include <string>
#include <vector>

namespace grtdtm_test {

inline std::wstring Hex(BYTE value)
{
    static const wchar_t digits[] = L"0123456789ABCDEF";
    return std::wstring{digits[value >> 4], digits[value & 0x0F]};
}

// "Connect API BUS present/api/scl", "Write SLOT INDEX DATA", "Read SLOT
// INDEX", "Disconnect", "Abort".
class RecordingDPV1Transport : public IDPV1Communication {
public:
    CallLog log;
    bool accept = true;
    bool acceptRead = true;
    CGUID lastInvokeId;
    CGUID lastReference;

    bool Connect(CGUID invokeId, BYTE api, BYTE busAddress, T_DPV1_CONNECT_PARAM address) override
    {
        Note(invokeId, CGUID());
        log.Add(L"Connect " + std::to_wstring(api) + L" " + std::to_wstring(busAddress) + L" " +
                std::to_wstring(address.present) + L"/" + std::to_wstring(address.api) + L"/" +
                std::to_wstring(address.scl));
        return accept;
    }
    bool Disconnect(CGUID invokeId, BYTE, BYTE, CGUID reference) override
    {
        Note(invokeId, reference);
        log.Add(L"Disconnect");
        return accept;
    }
    bool Read(CGUID invokeId, CGUID reference, BYTE slot, BYTE index) override
    {
        Note(invokeId, reference);
        log.Add(L"Read " + std::to_wstring(slot) + L" " + std::to_wstring(index));
        return accept && acceptRead;
    }
    bool Write(CGUID invokeId, CGUID reference, BYTE slot, BYTE index, BSTR data) override
    {
        Note(invokeId, reference);
        log.Add(L"Write " + std::to_wstring(slot) + L" " + std::to_wstring(index) + L" " + Text(data));
        return accept;
    }
    bool Abort(CGUID reference) override
    {
        log.Add(L"Abort " + reference.GetString().ToWString());
        return accept;
    }
    CGUID LastInvokeId()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return lastInvokeId;
    }

private:
    void Note(const CGUID& invokeId, const CGUID& reference)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        lastInvokeId = invokeId;
        lastReference = reference;
    }
    std::mutex m_mutex;
};

// A child device DTM's events: "OnConnectResponse ID", ... with the
// documents kept in the same order.
class RecordingChild final
    : public zv7::com::ComObject<RecordingChild, zv7::com::DispatchImpl<IFdtCommunicationEvents>> {
public:
    CallLog log;
    HRESULT answer = S_OK;

    HRESULT OnAbort(BSTR reference) override { return Record(L"OnAbort", reference, nullptr); }
    HRESULT OnConnectResponse(BSTR invokeId, BSTR response) override
    {
        return Record(L"OnConnectResponse", invokeId, response);
    }
    HRESULT OnDisconnectResponse(BSTR invokeId, BSTR response) override
    {
        return Record(L"OnDisconnectResponse", invokeId, response);
    }
    HRESULT OnTransactionResponse(BSTR invokeId, BSTR response) override
    {
        return Record(L"OnTransactionResponse", invokeId, response);
    }
    std::vector<std::wstring> Documents()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_documents;
    }
    std::wstring LastDocument()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_documents.empty() ? std::wstring() : m_documents.back();
    }

private:
    HRESULT Record(const wchar_t* method, BSTR id, BSTR document)
    {
        // The document first: a test that sees the call may read it at once.
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_documents.push_back(Text(document));
        }
        log.Add(std::wstring(method) + L" " + Text(id));
        return answer;
    }
    std::mutex m_mutex;
    std::vector<std::wstring> m_documents;
};

}  // namespace grtdtm_test
