// Carries the connects and disconnects of all client connections of one
// gateway DTM over its single upstream connection: the first client that
// connects opens it, later clients share it, the disconnect of the last
// pooled client closes it. Client work is queued and done one item at a
// time by a worker thread, which sends the upstream request, waits for its
// answer and reports the result to the client's connection handler. The
// management is itself the event sink of its upstream requests, tells the
// DTM its online state, drives the DTM's connection transitions and answers
// all queued work negatively when the upstream connection is lost.
#pragma once

#include "common/helperclass/CCriticalSection.h"
#include "common/helperclass/CEventObject.h"
#include "common/helperclass/CGUID.h"
#include "common/helperclass/CThreadCounter.h"
#include "common/helperclass/IConnectionData.h"
#include "common/helperclass/IConnectionMgtEvents.h"
#include "common/helperclass/IFDTCommunication.h"
#include "common/helperclass/IOnlineState.h"
#include "common/helperclass/IStateTransition.h"
#include "platform/com/CComBSTR.h"

#include <atomic>
#include <cstdint>
#include <deque>

class CConnectionPool;

// One queued item of client work.
struct T_CONNECTION_REQUEST {
    static constexpr LONG KindAbort = 0;
    static constexpr LONG KindConnect = 1;
    static constexpr LONG KindDisconnect = 2;

    // The handler that receives the result; not set for aborts.
    IConnectionMgtEvents* client = nullptr;
    LONG kind = KindAbort;
    CGUID invokeId;
    // The protocol of a connect; a random GUID for the other kinds.
    CGUID protocolId;
    CComBSTR request;
};

// How long the worker waits; tests shorten the answer wait instead of
// sitting out a lost answer.
struct T_CONNECTION_TIMING {
    // Pause after each wake-up, so that the connects of several clients that
    // start together are taken as one batch.
    DWORD settleMilliseconds = 100;
    // Longest wait for the answer to an upstream connect or disconnect.
    DWORD responseMilliseconds = 70000;
};

class CConnectionManagement : public IFDTCommunicationEvent {
public:
    static constexpr LONG NotConnected = 0;
    static constexpr LONG Connected = 1;
    static constexpr LONG Connecting = 2;

    // The negative connect answers of the two protocols a client may speak.
    static constexpr const wchar_t* ProfibusAbortResponse =
        L"<FDT xmlns='x-schema:FDTProfibusDPV1CommunicationSchema.xml' "
        L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><fdt:CommunicationError communicationError='abort' "
        L"tag=''/></FDT>";
    static constexpr const wchar_t* HartAbortResponse =
        L"<FDT xmlns='x-schema:FDTHARTCommunicationSchema.xml' "
        L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><fdt:CommunicationError communicationError='abort' "
        L"tag=''/></FDT>";

    // connectionData: the owner's slot, read at every use, so that the owner
    // may replace its connection data. Nothing is owned.
    CConnectionManagement(IConnectionData* const* connectionData, IFDTCommunication* upstream, CConnectionPool* pool,
                          IOnlineState* onlineState, IStateTransition* stateMachine,
                          T_CONNECTION_TIMING timing = T_CONNECTION_TIMING());
    // Stops the worker and waits for it, dispatching this thread's messages.
    ~CConnectionManagement() override;
    CConnectionManagement(const CConnectionManagement&) = delete;
    CConnectionManagement& operator=(const CConnectionManagement&) = delete;

    // Client work, queued for the worker: accepted -1 and S_OK; accepted 0
    // and S_OK with nothing queued when no worker can run it (the client
    // then waits for no answer); E_FAIL with nothing queued when an
    // identifier is no GUID text.
    HRESULT ConnectRequest(IConnectionMgtEvents* client, BSTR invokeId, BSTR protocolId, BSTR request,
                           VARIANT_BOOL* accepted);
    HRESULT DisconnectRequest(IConnectionMgtEvents* client, BSTR invokeId, BSTR request, VARIANT_BOOL* accepted);
    // A client aborted its connection; the last one closes the upstream
    // connection. E_FAIL when no worker can run it.
    HRESULT Abort();
    // Connected or still connecting.
    bool IsConnected();
    // Throws while the connection data knows no upstream reference.
    CGUID GetUpstreamReference();
    // Forgets the upstream connection after the router aborted every client;
    // the DTM leaves its online states. Virtual, like SetCancel, so that a
    // test can watch the router's abort of all step by step.
    virtual void Reset();
    // True ends a wait for an upstream answer at once, until set false again.
    virtual void SetCancel(bool cancel);
    // Ends the worker and waits for it. Work queued before is still answered
    // (negatively where it needed an upstream answer); nothing waits out a
    // time-out.
    void StopThread();
    // Lets a new worker run.
    void ResetStop();

    // Upstream answers, delivered by the message router.
    HRESULT OnConnectResponse(BSTR invokeId, BSTR response) override;
    HRESULT OnDisconnectResponse(BSTR invokeId, BSTR response) override;
    HRESULT OnTransactionResponse(BSTR invokeId, BSTR response) override;
    // The connection of one client is gone with the upstream connection:
    // every queued connect and disconnect is answered negatively.
    HRESULT OnAbort(BSTR communicationReference) override;

    LONG GetConnectionState() const { return m_connectionState.load(); }

protected:
    // Starts the worker thread on ConnectionManagementThread: its handle,
    // or 0 when it cannot start.
    virtual std::uintptr_t BeginWorkerThread(unsigned* threadId);

private:
    static unsigned ConnectionManagementThread(void* management);
    void RunWorker();
    // Both identifiers are parsed (the protocol only for a connect); a text
    // that is no GUID fails with nothing queued.
    HRESULT QueueClientRequest(IConnectionMgtEvents* client, LONG kind, BSTR invokeId, BSTR protocolId, BSTR request,
                               VARIANT_BOOL* accepted);
    // False with nothing queued when no worker runs or can be started.
    bool QueueRequest(const T_CONNECTION_REQUEST& item);
    bool PopRequest(T_CONNECTION_REQUEST& item);
    void Dispatch(const T_CONNECTION_REQUEST& item);
    void ProcessConnect(const T_CONNECTION_REQUEST& item);
    void ProcessDisconnect(const T_CONNECTION_REQUEST& item);
    void ProcessAbort();
    bool ConnectUpstream(const CGUID& invokeId, const CGUID& protocolId, const CComBSTR& request);
    bool DisconnectUpstream(const CGUID& invokeId, const CComBSTR& request);
    bool WaitForResponse(DWORD milliseconds);
    void CancelUpstream();
    void SetConnected(bool connected);
    void AbortUpstreamReference(const CComBSTR& reference);
    void Transition(LONG operation);
    IConnectionData& Data() const;
    static CComBSTR ReadCommunicationReference(const CComBSTR& response);
    static CComBSTR BuildNegativeConnectResponse(const T_CONNECTION_REQUEST& item);

    void SetPendingRequest(const CGUID& invokeId);
    CGUID GetPendingRequest();
    void ClearPendingRequest();

    IConnectionData* const* m_connectionData;
    IFDTCommunication* m_upstream;
    CConnectionPool* m_pool;
    IOnlineState* m_onlineState;
    IStateTransition* m_stateMachine;
    T_CONNECTION_TIMING m_timing;
    std::atomic<LONG> m_connectionState{NotConnected};
    CEventObject m_responseEvent{false, false};
    CEventObject m_cancelEvent{true, false};
    std::deque<T_CONNECTION_REQUEST> m_queue;
    CCriticalSection m_lock;
    CEventObject m_workEvent{false, false};
    CEventObject m_stopEvent{true, false};
    // The handle of the last worker started, until StopThread has joined it.
    HANDLE m_worker = nullptr;
    DWORD m_workerThreadId = 0;
    bool m_workerRunning = false;
    CGUID m_pendingRequest;
    CThreadCounter m_workerCounter;
};
