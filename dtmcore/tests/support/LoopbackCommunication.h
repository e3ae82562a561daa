// The test flavour's communication: it reaches no station, records every
// call in order and answers as the test sets it. Its record outlives it, so
// a test still reads it after the DTM destroyed the communication; the
// next communication the factory makes uses the record a test handed over
// before.
#pragma once

#include "common/helperclass/CCommunication.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace dtmcore_test {

class CLoopbackCommunication : public CCommunication {
public:
    struct Log {
        std::mutex mutex;
        std::vector<std::wstring> calls;
        bool acceptRelease = true;
        bool idle = true;
        bool destroyed = false;
        // The factory that made it has unhooked the data set from it.
        bool unhooked = false;
        bool destroyedWhileHooked = false;

        std::vector<std::wstring> Calls()
        {
            std::lock_guard<std::mutex> lock(mutex);
            return calls;
        }
        bool Destroyed()
        {
            std::lock_guard<std::mutex> lock(mutex);
            return destroyed;
        }
    };

    // The record of the next communication made; a fresh one when none was set.
    static std::shared_ptr<Log> TakeNextLog()
    {
        std::lock_guard<std::mutex> lock(NextLogMutex());
        std::shared_ptr<Log> log = std::move(NextLog());
        return log ? log : std::make_shared<Log>();
    }
    static void SetNextLog(std::shared_ptr<Log> log)
    {
        std::lock_guard<std::mutex> lock(NextLogMutex());
        NextLog() = std::move(log);
    }

    CLoopbackCommunication() : m_log(TakeNextLog()) { }
    ~CLoopbackCommunication() override
    {
        std::lock_guard<std::mutex> lock(m_log->mutex);
        m_log->destroyed = true;
        m_log->destroyedWhileHooked = !m_log->unhooked;
    }
    std::shared_ptr<Log> GetLog() const { return m_log; }

    bool PrepareToReleaseCommunication() override
    {
        return Record(L"PrepareToReleaseCommunication", nullptr).acceptRelease;
    }
    void ReleaseCommunication() override { Record(L"ReleaseCommunication", nullptr); }
    bool SetCommunication() override
    {
        Record(L"SetCommunication", nullptr);
        return true;
    }
    bool IsIdle() override { return Record(L"IsIdle", nullptr).idle; }
    void StopThreads() override { Record(L"StopThreads", nullptr); }
    void ResetStop() override { Record(L"ResetStop", nullptr); }
    HRESULT OnAbort(BSTR reference) override
    {
        Record(L"OnAbort", reference);
        return S_OK;
    }
    HRESULT OnConnectResponse(BSTR invokeId, BSTR) override
    {
        Record(L"OnConnectResponse", invokeId);
        return S_OK;
    }
    HRESULT OnDisconnectResponse(BSTR invokeId, BSTR) override
    {
        Record(L"OnDisconnectResponse", invokeId);
        return S_OK;
    }
    HRESULT OnTransactionResponse(BSTR invokeId, BSTR) override
    {
        Record(L"OnTransactionResponse", invokeId);
        return S_OK;
    }
    // The station is reached directly, never through a parent channel.
    bool UsesParentChannel(bool* viaParent) override
    {
        if (viaParent)
            *viaParent = false;
        return true;
    }
    void WaitReleaseDone() override { Record(L"WaitReleaseDone", nullptr); }

private:
    static std::mutex& NextLogMutex()
    {
        static std::mutex mutex;
        return mutex;
    }
    static std::shared_ptr<Log>& NextLog()
    {
        static std::shared_ptr<Log> log;
        return log;
    }
    Log& Record(const wchar_t* call, BSTR text)
    {
        std::lock_guard<std::mutex> lock(m_log->mutex);
        m_log->calls.push_back(std::wstring(call) + (text ? L" " + std::wstring(text) : std::wstring()));
        return *m_log;
    }

    std::shared_ptr<Log> m_log;
};

}  // namespace dtmcore_test
