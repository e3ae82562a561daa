// The frame application as the station data objects and the station scan
// meet it: a container that offers the frame's events and the scan-result
// interface and records, in order, the error messages, progress and scan
// results it receives; and the DTM's holder of it, with its system tag.
#pragma once

#include "common/helperclass/IDtmFrameProperties.h"
#include "platform/com/CComBSTR.h"
#include "platform/com/CComPtr.h"
#include "platform/com/ComObject.h"
#include "platform/fdt/IFrameContainer.h"
#include "platform/fdt/IFrameEvents.h"
#include "platform/fdt/IFrameScanEvents.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class RecordingStationFrame final
    : public zv7::com::ComObject<RecordingStationFrame, zv7::com::DispatchImpl<IFrameContainer>,
                                 zv7::com::DispatchImpl<IFrameEvents>, zv7::com::DispatchImpl<IFrameScanEvents>> {
public:
    struct ScanResult {
        std::wstring invokeId;
        std::wstring document;
    };

    // "Error TEXT", "Progress TITLE PERCENT SHOW", "Scan INVOKEID" in call order.
    std::vector<std::wstring> Calls()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }
    std::vector<std::wstring> CallsOf(const std::wstring& kind)
    {
        std::vector<std::wstring> found;
        for (const std::wstring& call : Calls())
            if (call.rfind(kind, 0) == 0)
                found.push_back(call);
        return found;
    }
    std::vector<ScanResult> ScanResults()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_scans;
    }
    // Waits (at most 10 s) until a recorded call satisfies the test.
    bool WaitFor(const std::function<bool(const std::vector<std::wstring>&)>& test)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return test(m_calls); });
    }

    // IFrameEvents
    HRESULT OnErrorMessage(BSTR, BSTR text) override { return Record(L"Error " + Text(text)); }
    HRESULT OnProgress(BSTR, BSTR title, SHORT percent, SHORT show) override
    {
        return Record(L"Progress " + Text(title) + L" " + std::to_wstring(percent) + L" " + std::to_wstring(show));
    }
    HRESULT OnParameterChanged(BSTR, BSTR) override { return E_NOTIMPL; }
    HRESULT OnUploadFinished(BSTR, VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT OnDownloadFinished(BSTR, VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT OnGUIClosed(BSTR) override { return E_NOTIMPL; }
    HRESULT OnFunctionChanged(BSTR) override { return E_NOTIMPL; }
    HRESULT Reserved8() override { return E_NOTIMPL; }
    HRESULT OnPrint(BSTR, BSTR) override { return E_NOTIMPL; }
    HRESULT Reserved10() override { return E_NOTIMPL; }
    HRESULT OnOnlineStateChanged(BSTR, VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT OnPreparedToRelease(BSTR) override { return E_NOTIMPL; }
    HRESULT OnPreparedToReleaseCommunication(BSTR) override { return E_NOTIMPL; }
    HRESULT OnInvokedFunctionFinished(BSTR, VARIANT_BOOL) override { return E_NOTIMPL; }
    // IFrameScanEvents and the frame events' slot of the same name: one answer for both.
    HRESULT OnScanResponse(BSTR invokeId, BSTR document) override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_scans.push_back({Text(invokeId), Text(document)});
        }
        return Record(L"Scan " + Text(invokeId));
    }

    // IFrameContainer
    HRESULT SaveRequest(BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT LockDataSet(BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT UnlockDataSet(BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT GetXmlSchemaPath(BSTR*) override { return E_NOTIMPL; }

private:
    static std::wstring Text(BSTR text) { return text ? std::wstring(text, ::SysStringLen(text)) : std::wstring(); }
    HRESULT Record(const std::wstring& call)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_calls.push_back(call);
        }
        m_changed.notify_all();
        return S_OK;
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::wstring> m_calls;
    std::vector<ScanResult> m_scans;
};

// The DTM's holder of the frame: the container as it is, the system tag "KPX1".
class StationFrameProperties : public IDtmFrameProperties {
public:
    explicit StationFrameProperties(IFrameContainer* container) : m_container(container) { }
    CComPtr<IFrameContainer> GetContainer() override { return m_container; }
    CComBSTR GetSystemTag() override { return CComBSTR(L"KPX1"); }

private:
    CComPtr<IFrameContainer> m_container;
};
