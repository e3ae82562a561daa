// A channel communication that carries nothing: it records every call in
// order ("Connect INVOKEID", "Abort REFERENCE", ...) and answers with the
// answer the test sets. Aborts can be held at their entrance until the
// test lets them go, so that a test sees the channel answer first; a held
// abort gives up by itself after a bound, so no test hangs on it.
#pragma once

#include "common/helperclass/CChannelCommunication.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace dtmcore_test {

class CLoopbackChannelCommunication : public CChannelCommunication {
public:
    // What the test watches; it outlives the communication, which the
    // channel deletes.
    struct Log {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<std::wstring> calls;
        bool holdAborts = false;
        bool destroyed = false;

        std::vector<std::wstring> Calls()
        {
            std::lock_guard<std::mutex> lock(mutex);
            return calls;
        }
        // True once COUNT calls were recorded (bounded wait).
        bool WaitForCalls(size_t count, std::chrono::milliseconds bound = std::chrono::seconds(10))
        {
            std::unique_lock<std::mutex> lock(mutex);
            return changed.wait_for(lock, bound, [&] { return calls.size() >= count; });
        }
        bool WaitForDestroyed(std::chrono::milliseconds bound = std::chrono::seconds(10))
        {
            std::unique_lock<std::mutex> lock(mutex);
            return changed.wait_for(lock, bound, [&] { return destroyed; });
        }
        void ReleaseAborts()
        {
            std::lock_guard<std::mutex> lock(mutex);
            holdAborts = false;
            changed.notify_all();
        }
    };

    static constexpr std::chrono::seconds AbortBound{10};

    explicit CLoopbackChannelCommunication(std::shared_ptr<Log> log = std::make_shared<Log>()) : m_log(std::move(log))
    {
    }
    ~CLoopbackChannelCommunication() override
    {
        std::lock_guard<std::mutex> lock(m_log->mutex);
        m_log->destroyed = true;
        m_log->changed.notify_all();
    }
    const std::shared_ptr<Log>& GetLog() const { return m_log; }

    VARIANT_BOOL accept = VARIANT_TRUE;

    HRESULT Abort(BSTR reference) override
    {
        std::unique_lock<std::mutex> lock(m_log->mutex);
        Record(lock, L"Abort", reference);
        m_log->changed.wait_for(lock, AbortBound, [&] { return !m_log->holdAborts; });
        return S_OK;
    }
    HRESULT ConnectRequest(IFdtCommunicationEvents*, BSTR invokeId, BSTR, BSTR, VARIANT_BOOL* result) override
    {
        return Answer(L"Connect", invokeId, result);
    }
    HRESULT DisconnectRequest(BSTR invokeId, BSTR, VARIANT_BOOL* result) override
    {
        return Answer(L"Disconnect", invokeId, result);
    }
    HRESULT TransactionRequest(BSTR invokeId, BSTR, VARIANT_BOOL* result) override
    {
        return Answer(L"Transaction", invokeId, result);
    }
    HRESULT ScanRequest(BSTR invokeId, BSTR, ULONG, VARIANT_BOOL* result) override
    {
        return Answer(L"Scan", invokeId, result);
    }
    bool StartScan(CGUID) override
    {
        std::unique_lock<std::mutex> lock(m_log->mutex);
        Record(lock, L"StartScan", nullptr);
        return false;
    }
    HRESULT CancelScan(BSTR invokeId, VARIANT_BOOL* result) override { return Answer(L"CancelScan", invokeId, result); }

private:
    HRESULT Answer(const wchar_t* method, BSTR text, VARIANT_BOOL* result)
    {
        std::unique_lock<std::mutex> lock(m_log->mutex);
        Record(lock, method, text);
        if (result)
            *result = accept;
        return S_OK;
    }
    void Record(std::unique_lock<std::mutex>&, const wchar_t* method, BSTR text)
    {
        m_log->calls.push_back(std::wstring(method) + (text ? L" " + std::wstring(text) : std::wstring()));
        m_log->changed.notify_all();
    }

    std::shared_ptr<Log> m_log;
};

}  // namespace dtmcore_test
