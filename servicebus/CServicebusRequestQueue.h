// Carries the service-bus telegrams of one device type manager to the
// station strictly one at a time. The queue owns the DP-V1 connection the
// service bus uses (the link): it connects when a telegram waits and the
// link is down, sends each telegram as a write and a read of slot 0 index 8,
// hands every answer to whoever queued the telegram, gives up on requests
// the station never answers, fails all requests when the connection is
// lost, and closes in an orderly way.
//
// A worker thread runs the link commands (connect, abort) and the expiry
// check; telegrams are sent from the thread that queues them or that ends
// the request before. Answers are delivered on the thread that ends a
// request, never under the request lock (a request refused while sent or
// cancelled by Flush is answered once the lock is left), so that a
// receiver may hold a lock of its own while it queues its next telegram. A
// receiver must not wait there for another thread that uses the queue.
//
// Lock order: event lock, link lock, request lock, then command or sink lock.
#pragma once

#include "common/helperclass/CCriticalSection.h"
#include "common/helperclass/CEventObject.h"
#include "common/helperclass/CGUID.h"
#include "common/helperclass/CThread.h"
#include "common/helperclass/CThreadCounter.h"
#include "common/helperclass/T_Pool.h"
#include "platform/com/Bstr.h"
#include "servicebus/CServicebusRequest.h"
#include "dtmcore/IDPV1Communication.h"
#include "dtmcore/IDPV1CommunicationEvent.h"
#include "servicebus/IServicebusClock.h"
#include "servicebus/IServicebusResponse.h"

#include <atomic>
#include <deque>
#include <memory>
#include <set>
#include <thread>
#include <vector>

// A command for the queue's worker.
struct T_SB_LINK_COMMAND {
    enum E_TYPE : LONG {
        CONNECT = 0,
        ABORT = 2
    };

    LONG type = CONNECT;
    CGUID invokeId;
    BYTE api = 0;
    BYTE busAddress = 0;
    // The service bus always connects without a network address.
    T_DPV1_CONNECT_PARAM networkAddress;
    CGUID communicationReference;
};

class CServicebusRequestQueue : public IDPV1CommunicationEvent, public IServicebusResponse {
public:
    // Requests are CServicebusRequest in this mode, CServicebusRequestGRT in any other.
    static constexpr BYTE ModeCentralModule = 1;
    static constexpr BYTE ModeIOModule = 0;
    // The worker checks for expired requests after this long without work.
    static constexpr DWORD WorkerWaitMs = 30000;
    // A connect the transport never answers is given up after this long.
    static constexpr DWORD ConnectExpiryMs = CServicebusRequest::ExpiryMs;
    // Close waits this long for the requests to end, then flushes them and
    // waits at most CloseAbortWaitMs for the connection's abort.
    static constexpr DWORD CloseIdleWaitMs = 20000;
    static constexpr DWORD CloseAbortWaitMs = 10000;
    static constexpr DWORD IdlePollMs = 100;
    // Stands for "no connection"; never sent to a transport.
    static constexpr const wchar_t* NoConnectionText = L"{73F2A6B8-D2C5-4829-B795-552A7BD93CF0}";

    enum E_LINK_STATE : LONG {
        LINK_DOWN = 0,
        LINK_CONNECTING = 1,
        LINK_UP = 2
    };

    // busAddress: the owner's byte, read at every connect. clock: null for
    // the real clock. The queue starts accepting requests; its worker ends
    // after each batch of commands until Open.
    CServicebusRequestQueue(BYTE mode, const BYTE* busAddress, IDPV1Communication* transport,
                            IServicebusClock* clock = nullptr);
    // Answers nothing: the owner closes the queue first.
    virtual ~CServicebusRequestQueue();
    CServicebusRequestQueue(const CServicebusRequestQueue&) = delete;
    CServicebusRequestQueue& operator=(const CServicebusRequestQueue&) = delete;

    // True: the sink will receive exactly one OnResponse with this id (the
    // answer or an empty one), unless the queue is destroyed first; a
    // request accepted while Close runs is answered before Close returns.
    // False once Close has begun; the sink is then never called.
    bool Enqueue(CGUID requestId, IServicebusResponse* sink, BSTR telegram);
    // Accepts requests again after Close, and keeps the worker running.
    void Open();
    // Orderly shutdown: refuses new requests, waits for the running ones,
    // fails the rest, aborts the connection and ends the worker.
    void Close();
    bool IsIdle();
    void WaitIdle(DWORD milliseconds);
    // Gives every waiting request its empty answer and drops the link; for
    // Close, while new requests are refused.
    bool Flush();

    E_LINK_STATE GetLinkState();

    bool OnConnectResponse(CGUID invokeId, LONG responseKind, LONG errorCode, CGUID communicationReference, BYTE api,
                           BYTE busAddress, T_DPV1_CONNECT_PARAM destination, T_DPV1_CONNECT_PARAM source,
                           CommunicationErrorElement error) override;
    bool OnDisconnectResponse(CGUID invokeId, LONG responseKind, CGUID communicationReference, BYTE api,
                              BYTE busAddress, LONG errorCode, CommunicationErrorElement error) override;
    bool OnReadResponse(CGUID invokeId, LONG responseKind, CGUID communicationReference, BYTE slot, BYTE index,
                        LONG errorCode, BSTR data) override;
    bool OnWriteResponse(CGUID invokeId, LONG responseKind, CGUID communicationReference, BYTE slot, BYTE index,
                         LONG errorCode) override;
    bool OnTransactionError(CGUID invokeId, CommunicationErrorElement error) override;
    bool OnAbort(CGUID communicationReference) override;

    // The answer path of the queue's own requests.
    void OnResponse(CGUID requestId, T_SB_TELEGRAM answer) override;

protected:
    using RequestPtr = std::shared_ptr<CServicebusRequest>;

    // Makes the request of one telegram, of the kind the queue's mode
    // wants; called by Enqueue under the request lock.
    virtual RequestPtr NewRequest(const CGUID& requestId, BSTR telegram);

private:
    // An answer held back until the request lock is left.
    struct T_DEFERRED_ANSWER {
        IServicebusResponse* sink;
        CGUID requestId;
        T_SB_TELEGRAM answer;
    };
    // The request lock, with the thread that holds it known, so that an
    // answer given while it is held waits for its release.
    class RequestLock {
    public:
        explicit RequestLock(CServicebusRequestQueue& queue) : m_queue(queue) { m_queue.EnterRequestLock(); }
        ~RequestLock() { m_queue.LeaveRequestLock(); }
        RequestLock(const RequestLock&) = delete;
        RequestLock& operator=(const RequestLock&) = delete;

    private:
        CServicebusRequestQueue& m_queue;
    };
    void EnterRequestLock();
    // The outermost release hands on the answers held back meanwhile.
    void LeaveRequestLock();
    bool HoldsRequestLock() const;
    static void Deliver(IServicebusResponse* sink, const CGUID& requestId, const T_SB_TELEGRAM& answer);

    bool AddSink(const CGUID& requestId, IServicebusResponse* sink);
    IServicebusResponse* TakeSink(const CGUID& requestId);
    void RemoveAllSinks();

    void Append(const RequestPtr& request);
    bool Pump();
    bool SendWaiting();
    bool ConnectLink();
    void LinkUp(const CGUID& communicationReference);
    void LinkReset();
    CGUID GetLinkReference();
    CGUID GetLinkInvoke();
    void ReleaseCurrent(const CGUID& requestId);
    std::vector<RequestPtr> TakeAll();
    void FailAll(const CGUID& communicationReference);
    RequestPtr GetCurrent();
    // A connect that was refused, answered with an error or never answered.
    void ConnectFailed(const CGUID& invokeId);

    void PostCommand(const T_SB_LINK_COMMAND& command);
    void PostAbort(const CGUID& communicationReference);
    // False for the no-connection marker.
    static bool IsConnection(const CGUID& communicationReference);
    bool TakeCommand(T_SB_LINK_COMMAND& command);
    void RunCommand(const T_SB_LINK_COMMAND& command);
    void ForgetInvoke(const CGUID& invokeId);
    void ClearPending();
    void StartWorker();
    // Waits for an ended worker's thread; under the command lock.
    void ReapWorker();
    void WorkerThread(void* unused);
    void CheckStale();

    // Set and read under the request lock, so that Enqueue either queues
    // its request before Close waits for the requests, or refuses it.
    std::atomic<bool> m_closing{false};
    CEventObject m_stopSignal{true, true};
    std::atomic<bool> m_abortPending{false};
    CEventObject m_workSignal;
    CThreadCounter m_threadCounter;
    // Set while no worker runs, so that Close can wait for the last one.
    CEventObject m_workerEnded{true, true};
    CThread m_workerThread;
    bool m_workerRunning = false;

    T_Pool<CGUID, IServicebusResponse*> m_sinks;
    CCriticalSection m_sinkLock;

    RequestPtr m_current;
    std::deque<RequestPtr> m_waiting;
    CCriticalSection m_requestLock;
    // Both only under the request lock; the holder is read by any thread.
    LONG m_requestDepth = 0;
    std::atomic<std::thread::id> m_requestHolder{};
    std::vector<T_DEFERRED_ANSWER> m_deferred;
    // The thread that runs the send loop of Pump; a request that fails while
    // being sent leaves the next one to that loop instead of recursing.
    std::thread::id m_pumpingThread;
    bool m_pumpAgain = false;

    std::deque<T_SB_LINK_COMMAND> m_commands;
    CCriticalSection m_commandLock;
    std::set<CGUID> m_pendingInvokes;

    CCriticalSection m_linkLock;
    CCriticalSection m_eventLock;

    // Under the request lock: the link's state, connection, current connect.
    CGUID m_linkReference;
    CGUID m_linkInvoke;
    LONG m_linkState = LINK_DOWN;
    DWORD m_connectTime = 0;

    IDPV1Communication* m_transport;
    const BYTE* m_busAddress;
    const BYTE m_mode;
    IServicebusClock* m_clock;
    std::atomic<bool> m_abortHandling{false};
    // Answers being delivered right now (several threads may deliver at once).
    std::atomic<LONG> m_delivering{0};
};
