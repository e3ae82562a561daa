// The FDT channel of a parent central-module DTM below which an I/O-module
// DTM sits, as far as the module's traffic needs it: it opens connections,
// takes DP-V1 writes and reads of the HART tunnel (slot 255, index 255) and
// of the service bus (slot 0, index 8), and answers each on a thread of its
// own, as a parent's channel does, on the callback given with the connect.
// A write to the tunnel is answered at once; the read after it answers the
// HART reply the test set (by default a command 0 reply of a device with
// manufacturer 26, device type 06). Service-bus reads answer "0101".
#pragma once

#include "common/helperclass/CGUID.h"
#include "common/xmlhelperclass/FDTXMLMsg.h"
#include "grtdtm/tests/support/FakeParent.h"
#include "platform/fdt/IFdtCommunication.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace grtdtm_test {

// Requests come in on the caller's thread, are logged and turned into a closure that Post queues,
// and the worker in Run delivers it. m_mutex guards the connection map, both queues and m_stopped,
// and it is not held while a callback runs.
class FakeParentChannel final
    : public zv7::com::ComObject<FakeParentChannel, zv7::com::DispatchImpl<IFdtCommunication>> {
public:
    // m_worker is the last member declared, so the mutex, the queues and m_stopped exist before
    // Run touches them. A member that Run uses must stay above it.
    explicit FakeParentChannel(FDTXMLMsg* document) : m_document(document), m_worker([this] { Run(); }) { }
    ~FakeParentChannel() override { Stop(); }

    CallLog log;
    // The station's reply record to a tunnel read.
    std::wstring hartReply = L"0401" L"0680000E0000" L"FE2606050701030A00123456" L"00";
    // While set, service-bus transactions are taken but not answered.
    std::atomic<bool> holdServicebus{false};

    // Answers already in m_answers are still delivered, because Run ends only once that queue is
    // empty. Those in m_held are not, unless ReleaseHeld came first. A repeated call returns early
    // without joining again.
    void Stop()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stopped)
                return;
            m_stopped = true;
        }
        // The lock is given up before the join: the worker needs m_mutex to see m_stopped, so
        // joining under the lock would deadlock.
        m_wake.notify_all();
        if (m_worker.joinable())
            m_worker.join();
    }
    // Answers held transactions.
    void ReleaseHeld()
    {
        // The flag is cleared under the mutex that Post holds while testing it, so no answer can
        // enter m_held after it was emptied. Held answers keep their order and go behind those
        // already queued.
        std::lock_guard<std::mutex> lock(m_mutex);
        holdServicebus = false;
        for (auto& answer : m_held)
            m_answers.push_back(std::move(answer));
        m_held.clear();
        m_wake.notify_all();
    }
    size_t OpenConnections()
    {
        // A connection counts from ConnectRequest on, even before its OnConnectResponse was
        // delivered.
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_connections.size();
    }
    // Tells every open connection that it is gone.
    void AbortAll()
    {
        // The map is swapped out so that OnAbort runs without the lock; a callback that calls back
        // into the channel would otherwise deadlock on m_mutex. From the swap on, requests with
        // the old references are refused. OnAbort runs on the caller's thread, not on the worker.
        std::map<std::wstring, CComPtr<IFdtCommunicationEvents>> connections;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            connections.swap(m_connections);
        }
        for (auto& connection : connections)
            connection.second->OnAbort(CComBSTR(connection.first.c_str()));
    }

    HRESULT AbortRequest(BSTR reference) override
    {
        log.Add(L"AbortRequest " + Text(reference));
        std::lock_guard<std::mutex> lock(m_mutex);
        // Erasing an unknown reference does nothing and still gives S_OK. No event is sent to the
        // callback.
        m_connections.erase(Text(reference));
        return S_OK;
    }
    HRESULT ConnectRequest(IFdtCommunicationEvents* callback, BSTR invokeId, BSTR protocolId, BSTR request,
                           VARIANT_BOOL* accepted) override
    {
        ConnectRequestElement connect;
        m_document->ReadConnectRequest(CComBSTR(request), connect);
        log.Add(L"ConnectRequest " + Text(protocolId) + L" " + std::to_wstring(connect.GetApi()));
        const CGUID reference;
        CComBSTR response;
        m_document->CreateConnectResponse(connect.GetApi(), connect.GetBusAddress(), reference.GetString(), 0,
                                          response);
        CComPtr<IFdtCommunicationEvents> events(callback);
        {
            // The connection is registered before its answer is posted, so a client that sends a
            // transaction from within OnConnectResponse already finds its reference known.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_connections[reference.GetString().ToWString()] = events;
        }
        // The closure holds its own reference to the callback and copies of the strings, since the
        // caller may free invokeId as soon as this method returns. Connect answers are not held
        // back by holdServicebus.
        Post([events, id = CComBSTR(invokeId), response] { events->OnConnectResponse(id, response); }, false);
        *accepted = -1;
        return S_OK;
    }
    HRESULT DisconnectRequest(BSTR invokeId, BSTR request, VARIANT_BOOL* accepted) override
    {
        DisconnectRequestElement disconnect;
        m_document->ReadDisconnectRequest(CComBSTR(request), disconnect);
        const std::wstring reference = disconnect.GetCommunicationReference().ToWString();
        log.Add(L"DisconnectRequest");
        // The connection is removed here, before the answer goes out. A second disconnect with the
        // same reference therefore finds nothing and is refused with *accepted = 0, while the
        // HRESULT stays S_OK.
        CComPtr<IFdtCommunicationEvents> events = Take(reference, true);
        if (!events) {
            *accepted = 0;
            return S_OK;
        }
        CComBSTR response;
        m_document->CreateDisconnectResponse(0, 0, CComBSTR(reference.c_str()), 0, response);
        Post([events, id = CComBSTR(invokeId), response] { events->OnDisconnectResponse(id, response); }, false);
        *accepted = -1;
        return S_OK;
    }
    HRESULT TransactionRequest(BSTR invokeId, BSTR request, VARIANT_BOOL* accepted) override
    {
        WriteRequestElement write;
        CommunicationDataElement data;
        ReadRequestElement read;
        CComBSTR response;
        std::wstring reference;
        bool servicebus = false;
        // The document is tried as a write first and then as a read; one that is neither is
        // refused with *accepted = 0 and S_OK.
        if (m_document->ReadWriteRequest(CComBSTR(request), write, data)) {
            reference = write.GetCommunicationReference().ToWString();
            // The slot alone decides whether the answer can be held; the index is only logged and
            // echoed.
            servicebus = write.GetSlot() == 0;
            log.Add(L"Write " + std::to_wstring(write.GetSlot()) + L" " + std::to_wstring(write.GetIndex()) + L" " +
                    data.GetByteArray().ToWString());
            m_document->CreateWriteResponse(write.GetSlot(), write.GetIndex(), CComBSTR(reference.c_str()), 0,
                                            response);
        } else if (m_document->ReadReadRequest(CComBSTR(request), read)) {
            reference = read.GetCommunicationReference().ToWString();
            servicebus = read.GetSlot() == 0;
            log.Add(L"Read " + std::to_wstring(read.GetSlot()) + L" " + std::to_wstring(read.GetIndex()));
            // The reply is fixed when the request arrives, so changing hartReply later does not
            // alter an answer already queued. A slot other than 255 reads L"0101".
            const std::wstring reply = read.GetSlot() == 255 ? hartReply : L"0101";
            m_document->CreateReadResponse(read.GetSlot(), read.GetIndex(), CComBSTR(reference.c_str()), 0,
                                           CComBSTR(reply.c_str()), response);
        } else {
            *accepted = 0;
            return S_OK;
        }
        // The lookup follows the logging, so a request on a closed connection shows in the log
        // although it is refused.
        CComPtr<IFdtCommunicationEvents> events = Take(reference, false);
        if (!events) {
            *accepted = 0;
            return S_OK;
        }
        Post([events, id = CComBSTR(invokeId), response] { events->OnTransactionResponse(id, response); },
             servicebus);
        *accepted = -1;
        return S_OK;
    }
    HRESULT GetSupportedProtocols(BSTR*) override { return E_NOTIMPL; }
    HRESULT SequenceBegin(BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT SequenceEnd(BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT SequenceStart(BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }

private:
    CComPtr<IFdtCommunicationEvents> Take(const std::wstring& reference, bool remove)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Passing the text through CGUID gives it the spelling of the map keys, which come from
        // GetString as well.
        auto found = m_connections.find(CGUID(reference.c_str()).GetString().ToWString());
        if (found == m_connections.end())
            return nullptr;
        CComPtr<IFdtCommunicationEvents> events = found->second;
        if (remove)
            m_connections.erase(found);
        return events;
    }
    void Post(std::function<void()> answer, bool servicebus)
    {
        // With holdServicebus set, a slot 0 transaction waits in m_held while a slot 255 one
        // posted after it is answered first.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (servicebus && holdServicebus)
            m_held.push_back(std::move(answer));
        else
            m_answers.push_back(std::move(answer));
        m_wake.notify_all();
    }
    void Run()
    {
        // The worker calls COM interfaces, so it enters the multithreaded apartment.
        // CoUninitialize must be matched only with a successful initialisation.
        const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        while (true) {
            std::function<void()> answer;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stopped || !m_answers.empty(); });
                // The queue can be empty here only after Stop, so the remaining answers are worked
                // off before the thread ends.
                if (m_answers.empty())
                    break;
                answer = std::move(m_answers.front());
                m_answers.pop_front();
            }
            // The callback runs unlocked, so it may send its next request at once. With a single
            // worker, answers go out one at a time in queue order.
            answer();
        }
        if (SUCCEEDED(com))
            CoUninitialize();
    }

    // Not owned: the document object must outlive the channel.
    FDTXMLMsg* m_document;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_answers;
    std::deque<std::function<void()>> m_held;
    std::map<std::wstring, CComPtr<IFdtCommunicationEvents>> m_connections;
    bool m_stopped = false;
    std::thread m_worker;
};

}  // namespace grtdtm_test
