// Test doubles of what the connection layer meets around it: the upstream
// channel, the DTM's message router, the connection data of the
// communication object, the DTM object's online state and state machine,
// and the clients of the handlers. Each records its calls, in order, into
// one shared CallLog, so that a scenario test reads the whole story.
#pragma once

#include "common/helperclass/CConnectionManagement.h"
#include "common/helperclass/CConnectionPool.h"
#include "common/helperclass/CGUID.h"
#include "common/helperclass/IConnectionData.h"
#include "common/helperclass/IMessageRouter.h"
#include "common/helperclass/IOnlineState.h"
#include "common/helperclass/IStateTransition.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace helperclass_test {

inline std::string Narrow(const wchar_t* text)
{
    std::string out;
    for (const wchar_t* p = text; p && *p; ++p)
        out += static_cast<char>(*p);
    return out;
}

class CallLog {
public:
    void Add(const std::string& entry)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries.push_back(entry);
    }
    std::vector<std::string> Entries() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_entries;
    }
    // Entries that start with the prefix, in order.
    std::vector<std::string> Matching(const std::string& prefix) const
    {
        std::vector<std::string> found;
        for (const auto& entry : Entries())
            if (entry.rfind(prefix, 0) == 0)
                found.push_back(entry);
        return found;
    }
    size_t Count(const std::string& prefix) const { return Matching(prefix).size(); }
    // Position of the first entry with the prefix; -1 when absent.
    int IndexOf(const std::string& prefix) const
    {
        const auto entries = Entries();
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].rfind(prefix, 0) == 0)
                return static_cast<int>(i);
        return -1;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_entries;
};

inline std::wstring ConnectResponseText(const std::wstring& reference)
{
    return L"<FDT xmlns='x-schema:FDTProfibusDPV1CommunicationSchema.xml' "
           L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><ConnectResponse communicationReference='" +
           reference + L"' errorCode='000000'/></FDT>";
}

inline const wchar_t* DisconnectResponseText()
{
    return L"<FDT xmlns='x-schema:FDTProfibusDPV1CommunicationSchema.xml'><DisconnectResponse/></FDT>";
}

// The parent channel behind the router. Accepted requests are answered on a
// thread of its own, as a real channel answers after its call returned.
class RecordingUpstream : public IFDTCommunication {
public:
    explicit RecordingUpstream(CallLog& log) : m_log(log) { }
    ~RecordingUpstream() override { JoinAnswers(); }

    // What the next requests are answered.
    bool acceptConnect = true;
    bool acceptDisconnect = true;
    bool answerAutomatically = true;
    bool connectSucceeds = true;

    HRESULT Abort(BSTR abortRequest) override
    {
        m_log.Add("upstream Abort " + Narrow(abortRequest));
        return S_OK;
    }
    HRESULT ConnectRequest(IFDTCommunicationEvent* sink, BSTR invokeId, BSTR, BSTR, VARIANT_BOOL* accepted) override
    {
        // Remembered before it is logged: a test that waits for the entry
        // answers with this request's invoke id, never the one before.
        RememberRequest(sink, invokeId);
        m_log.Add("upstream ConnectRequest");
        *accepted = acceptConnect ? VARIANT_TRUE : VARIANT_FALSE;
        if (acceptConnect && answerAutomatically) {
            const std::wstring id(invokeId);
            const std::wstring answer = connectSucceeds ? ConnectResponseText(std::wstring(CGUID().GetString()))
                                                        : std::wstring(CConnectionManagement::ProfibusAbortResponse);
            Answer([sink, id, answer] { sink->OnConnectResponse(CComBSTR(id), CComBSTR(answer)); });
        }
        return S_OK;
    }
    HRESULT DisconnectRequest(IFDTCommunicationEvent* sink, BSTR invokeId, BSTR, VARIANT_BOOL* accepted) override
    {
        // Remembered before it is logged: a test that waits for the entry
        // answers with this request's invoke id, never the one before.
        RememberRequest(sink, invokeId);
        m_log.Add("upstream DisconnectRequest");
        *accepted = acceptDisconnect ? VARIANT_TRUE : VARIANT_FALSE;
        if (acceptDisconnect && answerAutomatically) {
            const std::wstring id(invokeId);
            Answer([sink, id] { sink->OnDisconnectResponse(CComBSTR(id), CComBSTR(DisconnectResponseText())); });
        }
        return S_OK;
    }
    HRESULT TransactionRequest(IFDTCommunicationEvent*, BSTR, BSTR, VARIANT_BOOL* accepted) override
    {
        m_log.Add("upstream TransactionRequest");
        *accepted = VARIANT_TRUE;
        return S_OK;
    }

    // The invoke id and sink of the last request, for answers the test gives itself.
    std::wstring LastInvokeId()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lastInvokeId;
    }
    IFDTCommunicationEvent* LastSink()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lastSink;
    }
    void JoinAnswers()
    {
        std::vector<std::thread> threads;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            threads.swap(m_answers);
        }
        for (auto& thread : threads)
            thread.join();
    }

private:
    void RememberRequest(IFDTCommunicationEvent* sink, BSTR invokeId)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lastSink = sink;
        m_lastInvokeId = invokeId;
    }
    template <class F>
    void Answer(F answer)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_answers.emplace_back(answer);
    }

    CallLog& m_log;
    std::mutex m_mutex;
    std::vector<std::thread> m_answers;
    IFDTCommunicationEvent* m_lastSink = nullptr;
    std::wstring m_lastInvokeId;
};

// The DTM's message router as the connection layer sees it: it records the
// sink of each forwarded request under its invoke id and hands the answer to
// that sink; its abort of all connections runs under its lock.
class FakeMessageRouter : public IMessageRouter, public IFDTCommunicationEvent {
public:
    FakeMessageRouter(IFDTCommunication* parent, CConnectionPool* pool) : m_parent(parent), m_pool(pool) { }
    void SetManagement(CConnectionManagement* management) { m_management = management; }

    HRESULT Abort(BSTR abortRequest) override
    {
        m_parent->Abort(abortRequest);
        return S_OK;
    }
    HRESULT ConnectRequest(IFDTCommunicationEvent* sink, BSTR invokeId, BSTR protocolId, BSTR request,
                           VARIANT_BOOL* accepted) override
    {
        Record(invokeId, sink);
        return m_parent->ConnectRequest(this, invokeId, protocolId, request, accepted);
    }
    HRESULT DisconnectRequest(IFDTCommunicationEvent* sink, BSTR invokeId, BSTR request,
                              VARIANT_BOOL* accepted) override
    {
        Record(invokeId, sink);
        return m_parent->DisconnectRequest(this, invokeId, request, accepted);
    }
    HRESULT TransactionRequest(IFDTCommunicationEvent* sink, BSTR invokeId, BSTR request,
                               VARIANT_BOOL* accepted) override
    {
        *accepted = VARIANT_FALSE;
        Record(invokeId, sink);
        return m_parent->TransactionRequest(this, invokeId, request, accepted);
    }
    void RemoveSink(IFDTCommunicationEvent* sink) override
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        for (auto entry = m_table.begin(); entry != m_table.end();)
            entry = entry->second == sink ? m_table.erase(entry) : std::next(entry);
    }

    HRESULT OnConnectResponse(BSTR invokeId, BSTR response) override
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        IFDTCommunicationEvent* sink = Take(invokeId);
        return sink ? sink->OnConnectResponse(invokeId, response) : S_OK;
    }
    HRESULT OnDisconnectResponse(BSTR invokeId, BSTR response) override
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        IFDTCommunicationEvent* sink = Take(invokeId);
        return sink ? sink->OnDisconnectResponse(invokeId, response) : S_OK;
    }
    HRESULT OnTransactionResponse(BSTR invokeId, BSTR response) override
    {
        IFDTCommunicationEvent* sink = Take(invokeId);
        return sink ? sink->OnTransactionResponse(invokeId, response) : S_OK;
    }
    HRESULT OnAbort(BSTR communicationReference) override
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        IFDTCommunicationEvent* connection = nullptr;
        if (m_pool->Get(CGUID(static_cast<const wchar_t*>(communicationReference)), &connection))
            connection->OnAbort(communicationReference);
        return S_OK;
    }

    // The upstream connection is lost: every client connection is aborted.
    void AbortAll()
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        m_management->SetCancel(true);
        m_pool->OnAbortToAll();
        m_management->SetCancel(false);
        m_pool->RemoveAll();
        m_table.clear();
    }
    size_t PendingCount()
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        return m_table.size();
    }

private:
    void Record(BSTR invokeId, IFDTCommunicationEvent* sink)
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        m_table[std::wstring(invokeId)] = sink;
    }
    IFDTCommunicationEvent* Take(BSTR invokeId)
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        auto entry = m_table.find(std::wstring(invokeId));
        if (entry == m_table.end())
            return nullptr;
        IFDTCommunicationEvent* sink = entry->second;
        m_table.erase(entry);
        return sink;
    }

    IFDTCommunication* m_parent;
    CConnectionPool* m_pool;
    CConnectionManagement* m_management = nullptr;
    std::recursive_mutex m_mutex;
    std::map<std::wstring, IFDTCommunicationEvent*> m_table;
};

// The communication object's memory of the upstream connection, reduced to
// what the management relies on.
class FakeConnectionData : public IConnectionData {
public:
    explicit FakeConnectionData(CallLog& log) : m_log(log) { }
    virtual ~FakeConnectionData() = default;

    bool ParseConnectResponse(CComBSTR response) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const std::string text = Narrow(response);
        const auto at = text.find("communicationReference='");
        m_connected = text.find("<ConnectResponse") != std::string::npos && at != std::string::npos;
        if (m_connected)
            m_reference = text.substr(at + 24, CGUID::TextLength);
        return m_connected;
    }
    bool ParseDisconnectResponse(CComBSTR response) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_disconnected = Narrow(response).find("<DisconnectResponse") != std::string::npos;
        return m_disconnected;
    }
    bool CreateAbort(CComBSTR communicationReference, CComBSTR& document) override
    {
        document = CComBSTR(("<Abort communicationReference='" + Narrow(communicationReference) + "'/>").c_str());
        return true;
    }
    bool CreateOwnAbort(CComBSTR& document) override
    {
        const CGUID reference = GetCommunicationReference();
        return CreateAbort(reference.GetString(), document);
    }
    void GetConnectResponse(CComBSTR& document, bool& connected) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        connected = m_connected;
        document = m_connected ? CComBSTR(("<ConnectResponse communicationReference='" + m_reference + "'/>").c_str())
                               : CComBSTR("<CommunicationError/>");
    }
    void GetDisconnectResponse(CComBSTR& document, bool& disconnected) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        disconnected = m_disconnected;
        document = m_disconnected ? CComBSTR("<DisconnectResponse/>") : CComBSTR("<CommunicationError/>");
    }
    void Reset() override
    {
        m_log.Add("data Reset");
        std::lock_guard<std::mutex> lock(m_mutex);
        m_connected = false;
        m_disconnected = true;
    }
    CGUID GetCommunicationReference() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return CGUID(m_reference.c_str());
    }
    // A kept reference that is no GUID, as before the first connect answer.
    void SetReferenceText(const std::string& text)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_reference = text;
    }
    void SetCommunicationReference(CGUID reference) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_reference = Narrow(reference.GetString());
    }

private:
    CallLog& m_log;
    std::mutex m_mutex;
    bool m_connected = false;
    bool m_disconnected = true;
    std::string m_reference;
};

class RecordingOnlineState : public IOnlineState {
public:
    explicit RecordingOnlineState(CallLog& log) : m_log(log) { }
    bool OnlineStateChanged(LONG state) override
    {
        m_log.Add(state == Online ? "online" : "offline");
        return true;
    }

private:
    CallLog& m_log;
};

// Records each transition and hands it on to the DTM's real state machine
// when a test gives one.
class RecordingStateMachine : public IStateTransition {
public:
    explicit RecordingStateMachine(CallLog& log) : m_log(log) { }
    bool Transition(LONG operation) override
    {
        m_log.Add("transition " + std::to_string(operation));
        return forwardTo ? forwardTo->Transition(operation) : true;
    }

    IStateTransition* forwardTo = nullptr;

private:
    CallLog& m_log;
};

// A client of a connection handler: a DP-V1 adapter that records its answers.
class RecordingClient : public IFDTCommunicationEvent {
public:
    RecordingClient(CallLog& log, std::string name) : m_log(log), m_name(std::move(name)) { }
    HRESULT OnConnectResponse(BSTR, BSTR response) override { return Record("OnConnectResponse", response); }
    HRESULT OnDisconnectResponse(BSTR, BSTR response) override { return Record("OnDisconnectResponse", response); }
    HRESULT OnTransactionResponse(BSTR, BSTR response) override { return Record("OnTransactionResponse", response); }
    HRESULT OnAbort(BSTR reference) override { return Record("OnAbort", reference); }

    std::string Prefix() const { return m_name + " "; }

private:
    HRESULT Record(const char* what, BSTR text)
    {
        m_log.Add(m_name + " " + what + " " + Narrow(text));
        return S_OK;
    }

    CallLog& m_log;
    std::string m_name;
};

// One DTM's connection layer over the doubles: pool, router, management
// (a test's own kind of management where it replaces a step of it).
template <class Management = CConnectionManagement>
struct BasicConnectionLayer {
    explicit BasicConnectionLayer(T_CONNECTION_TIMING timing = FastTiming())
        : upstream(log), data(log), dataSlot(&data), online(log), stateMachine(log), router(&upstream, &pool),
          management(&dataSlot, &router, &pool, &online, &stateMachine, timing)
    {
        router.SetManagement(&management);
    }
    ~BasicConnectionLayer()
    {
        management.StopThread();
        upstream.JoinAnswers();
    }

    // The settle pause stays real. The answer wait is far longer than any
    // test step on a loaded machine, so that a connect a test holds in flight
    // never times out under it; the stop at the end of a test ends the wait.
    static T_CONNECTION_TIMING FastTiming()
    {
        T_CONNECTION_TIMING timing;
        timing.responseMilliseconds = 60000;
        return timing;
    }

    CallLog log;
    RecordingUpstream upstream;
    FakeConnectionData data;
    IConnectionData* dataSlot;
    RecordingOnlineState online;
    RecordingStateMachine stateMachine;
    CConnectionPool pool;
    FakeMessageRouter router;
    Management management;
};

using ConnectionLayer = BasicConnectionLayer<>;

}  // namespace helperclass_test
