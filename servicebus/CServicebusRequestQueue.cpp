#include "servicebus/CServicebusRequestQueue.h"

#include "common/helperclass/CCriticalSectionLock.h"
#include "platform/com/ComRuntime.h"
#include "servicebus/CServicebusRequestGRT.h"
#include "servicebus/CServicebusSystemClock.h"

namespace {

// Counts an answer as being delivered for as long as the scope runs.
class DeliveringScope {
public:
    explicit DeliveringScope(std::atomic<LONG>& counter) : m_counter(counter) { ++m_counter; }
    ~DeliveringScope() { --m_counter; }
    DeliveringScope(const DeliveringScope&) = delete;
    DeliveringScope& operator=(const DeliveringScope&) = delete;

private:
    std::atomic<LONG>& m_counter;
};

}  // namespace

CServicebusRequestQueue::CServicebusRequestQueue(BYTE mode, const BYTE* busAddress, IDPV1Communication* transport,
                                                 IServicebusClock* clock)
    : m_linkReference(NoConnectionText), m_transport(transport), m_busAddress(busAddress), m_mode(mode),
      m_clock(clock ? clock : &CServicebusSystemClock::Instance())
{
}

CServicebusRequestQueue::~CServicebusRequestQueue()
{
    {
        RequestLock lock(*this);
        m_waiting.clear();
        m_current.reset();
    }
    {
        CCriticalSectionLock lock(&m_commandLock);
        if (m_workerRunning) {
            m_closing = true;
            m_stopSignal.Set();
        }
    }
    m_threadCounter.WaitForZero();
    CCriticalSectionLock lock(&m_commandLock);
    ReapWorker();
}

// ---------------------------------------------------------------- requests

CServicebusRequestQueue::RequestPtr CServicebusRequestQueue::NewRequest(const CGUID& requestId, BSTR telegram)
{
    if (m_mode == ModeCentralModule)
        return std::make_shared<CServicebusRequest>(m_transport, requestId, telegram, this, m_clock);
    return std::make_shared<CServicebusRequestGRT>(m_transport, requestId, telegram, this, m_clock);
}

bool CServicebusRequestQueue::Enqueue(CGUID requestId, IServicebusResponse* sink, BSTR telegram)
{
    // From the check to the append under the lock Close sets its flag
    // under: a request that got past the check is in the queue before
    // Close looks for running requests, so Close answers it; none comes in
    // behind Close's back to answer its receiver after Close returned.
    RequestLock lock(*this);
    if (m_closing)
        return false;
    RequestPtr request;
    try {
        if (!AddSink(requestId, sink))
            return false;
        request = NewRequest(requestId, telegram);
    } catch (...) {
        TakeSink(requestId);
        return false;
    }
    Append(request);
    return true;
}

void CServicebusRequestQueue::Append(const RequestPtr& request)
{
    RequestLock lock(*this);
    m_waiting.push_back(request);
    Pump();
}

bool CServicebusRequestQueue::Pump()
{
    // While the requests of a lost connection are being failed, their
    // answers must not send anything on it.
    if (m_abortHandling)
        return false;
    RequestLock lock(*this);
    switch (m_linkState) {
    case LINK_UP: return SendWaiting();
    case LINK_DOWN: return ConnectLink();
    default: return false;
    }
}

bool CServicebusRequestQueue::SendWaiting()
{
    // Under the request lock. A request the transport refuses fails inside
    // Send, and its answer pumps again on this thread: that pump only marks
    // the loop below to go on, so a long list of refused requests does not
    // nest one call chain per request.
    const std::thread::id self = std::this_thread::get_id();
    if (m_pumpingThread == self) {
        m_pumpAgain = true;
        return true;
    }
    struct PumpScope {
        std::thread::id& owner;
        ~PumpScope() { owner = std::thread::id(); }
    } scope{m_pumpingThread};
    m_pumpingThread = self;

    bool result = true;
    do {
        m_pumpAgain = false;
        if (m_abortHandling || m_linkState != LINK_UP || m_current || m_waiting.empty())
            break;
        m_current = m_waiting.front();
        m_waiting.pop_front();
        const RequestPtr request = m_current;
        result = request->Send(m_linkReference);
    } while (m_pumpAgain);
    return result;
}

void CServicebusRequestQueue::ReleaseCurrent(const CGUID& requestId)
{
    RequestLock lock(*this);
    if (m_current && m_current->GetRequestId() == requestId)
        m_current.reset();
}

std::vector<CServicebusRequestQueue::RequestPtr> CServicebusRequestQueue::TakeAll()
{
    RequestLock lock(*this);
    std::vector<RequestPtr> taken;
    taken.reserve(m_waiting.size() + 1);
    if (m_current)
        taken.push_back(std::move(m_current));
    m_current.reset();
    for (auto& request : m_waiting)
        taken.push_back(std::move(request));
    m_waiting.clear();
    return taken;
}

void CServicebusRequestQueue::FailAll(const CGUID& communicationReference)
{
    for (const auto& request : TakeAll())
        request->OnAbort(communicationReference);
}

CServicebusRequestQueue::RequestPtr CServicebusRequestQueue::GetCurrent()
{
    RequestLock lock(*this);
    return m_current;
}

void CServicebusRequestQueue::OnResponse(CGUID requestId, T_SB_TELEGRAM answer)
{
    DeliveringScope delivering(m_delivering);
    IServicebusResponse* sink = nullptr;
    {
        RequestLock lock(*this);
        sink = TakeSink(requestId);
        ReleaseCurrent(requestId);
    }
    // The next telegram goes out before this answer is handed on, so the
    // station works while the receiver does.
    try {
        Pump();
    } catch (...) {
    }
    if (!sink)
        return;
    // A request that ends while this thread holds the request lock (refused
    // while sent, cancelled by Flush) is answered once the lock is left:
    // the receiver may hold a lock of its own that it takes before ours.
    if (HoldsRequestLock()) {
        // Counted as being delivered until it is, so that the queue is not
        // idle (and Close does not return) while it waits.
        ++m_delivering;
        m_deferred.push_back(T_DEFERRED_ANSWER{sink, requestId, answer});
        return;
    }
    Deliver(sink, requestId, answer);
}

void CServicebusRequestQueue::Deliver(IServicebusResponse* sink, const CGUID& requestId, const T_SB_TELEGRAM& answer)
{
    try {
        sink->OnResponse(requestId, answer);
    } catch (...) {
    }
}

// ----------------------------------------------------------- request lock

void CServicebusRequestQueue::EnterRequestLock()
{
    m_requestLock.Lock();
    if (m_requestDepth++ == 0)
        m_requestHolder = std::this_thread::get_id();
}

void CServicebusRequestQueue::LeaveRequestLock()
{
    std::vector<T_DEFERRED_ANSWER> due;
    if (--m_requestDepth == 0) {
        m_requestHolder = std::thread::id();
        due.swap(m_deferred);
    }
    m_requestLock.Unlock();
    for (const T_DEFERRED_ANSWER& answer : due) {
        Deliver(answer.sink, answer.requestId, answer.answer);
        --m_delivering;
    }
}

bool CServicebusRequestQueue::HoldsRequestLock() const
{
    return m_requestHolder.load() == std::this_thread::get_id();
}

// ------------------------------------------------------------------- sinks

bool CServicebusRequestQueue::AddSink(const CGUID& requestId, IServicebusResponse* sink)
{
    CCriticalSectionLock lock(&m_sinkLock);
    return m_sinks.Add(requestId, sink);
}

IServicebusResponse* CServicebusRequestQueue::TakeSink(const CGUID& requestId)
{
    CCriticalSectionLock lock(&m_sinkLock);
    IServicebusResponse* sink = nullptr;
    if (!m_sinks.Get(requestId, sink))
        return nullptr;
    m_sinks.Remove(requestId);
    return sink;
}

void CServicebusRequestQueue::RemoveAllSinks()
{
    CCriticalSectionLock lock(&m_sinkLock);
    m_sinks.RemoveAll();
}

// -------------------------------------------------------------------- link

bool CServicebusRequestQueue::ConnectLink()
{
    RequestLock lock(*this);
    if (m_linkState != LINK_DOWN)
        return false;
    if (!m_current && m_waiting.empty())
        return true;
    m_linkInvoke.Generate();
    T_SB_LINK_COMMAND command;
    command.type = T_SB_LINK_COMMAND::CONNECT;
    command.invokeId = m_linkInvoke;
    command.busAddress = m_busAddress ? *m_busAddress : 0;
    m_linkState = LINK_CONNECTING;
    m_connectTime = m_clock->GetTickCount();
    PostCommand(command);
    return true;
}

void CServicebusRequestQueue::LinkUp(const CGUID& communicationReference)
{
    RequestLock lock(*this);
    m_linkReference = communicationReference;
    m_linkState = LINK_UP;
}

void CServicebusRequestQueue::LinkReset()
{
    RequestLock lock(*this);
    m_linkReference = CGUID(NoConnectionText);
    m_linkState = LINK_DOWN;
    // A late answer to the connect that is given up no longer matches.
    m_linkInvoke.Generate();
}

CGUID CServicebusRequestQueue::GetLinkReference()
{
    RequestLock lock(*this);
    return m_linkReference;
}

CGUID CServicebusRequestQueue::GetLinkInvoke()
{
    RequestLock lock(*this);
    return m_linkInvoke;
}

CServicebusRequestQueue::E_LINK_STATE CServicebusRequestQueue::GetLinkState()
{
    RequestLock lock(*this);
    return static_cast<E_LINK_STATE>(m_linkState);
}

void CServicebusRequestQueue::ConnectFailed(const CGUID& invokeId)
{
    CCriticalSectionLock events(&m_eventLock);
    ForgetInvoke(invokeId);
    CCriticalSectionLock link(&m_linkLock);
    {
        RequestLock requests(*this);
        if (invokeId != m_linkInvoke || m_linkState != LINK_CONNECTING)
            return;
    }
    // Handled as the loss of the link: every waiting request gets its empty
    // answer now instead of waiting on a link that never comes up.
    OnAbort(GetLinkReference());
}

// ---------------------------------------------------------- transport events

bool CServicebusRequestQueue::OnConnectResponse(CGUID invokeId, LONG responseKind, LONG errorCode,
                                                CGUID communicationReference, BYTE /*api*/, BYTE /*busAddress*/,
                                                T_DPV1_CONNECT_PARAM /*destination*/, T_DPV1_CONNECT_PARAM /*source*/,
                                                CommunicationErrorElement /*error*/)
{
    CCriticalSectionLock events(&m_eventLock);
    ForgetInvoke(invokeId);
    CCriticalSectionLock link(&m_linkLock);
    {
        RequestLock requests(*this);
        if (invokeId != m_linkInvoke || m_linkState != LINK_CONNECTING)
            return false;
    }
    if (responseKind == DPV1_RESPONSE_CONNECT && errorCode == 0) {
        LinkUp(communicationReference);
        return Pump();
    }
    ConnectFailed(invokeId);
    return false;
}

bool CServicebusRequestQueue::OnDisconnectResponse(CGUID invokeId, LONG responseKind, CGUID /*communicationReference*/,
                                                   BYTE /*api*/, BYTE /*busAddress*/, LONG errorCode,
                                                   CommunicationErrorElement /*error*/)
{
    // The queue never disconnects on its own; this is a disconnect that
    // names the link, so the link is dropped.
    ForgetInvoke(invokeId);
    CCriticalSectionLock link(&m_linkLock);
    if (invokeId != GetLinkInvoke())
        return false;
    const CGUID reference = GetLinkReference();
    if (responseKind != DPV1_RESPONSE_DISCONNECT && errorCode == 0 && IsConnection(reference))
        PostAbort(reference);
    LinkReset();
    Pump();
    return true;
}

bool CServicebusRequestQueue::OnReadResponse(CGUID invokeId, LONG /*responseKind*/, CGUID /*communicationReference*/,
                                             BYTE /*slot*/, BYTE /*index*/, LONG errorCode, BSTR data)
{
    CCriticalSectionLock events(&m_eventLock);
    const RequestPtr request = GetCurrent();
    return request ? request->OnReadResponse(invokeId, errorCode, data) : false;
}

bool CServicebusRequestQueue::OnWriteResponse(CGUID invokeId, LONG /*responseKind*/, CGUID /*communicationReference*/,
                                              BYTE /*slot*/, BYTE /*index*/, LONG errorCode)
{
    CCriticalSectionLock events(&m_eventLock);
    const RequestPtr request = GetCurrent();
    return request ? request->OnWriteResponse(invokeId, errorCode) : false;
}

bool CServicebusRequestQueue::OnTransactionError(CGUID /*invokeId*/, CommunicationErrorElement /*error*/)
{
    // Only one request is on the station: whatever it names, it is that one.
    CCriticalSectionLock events(&m_eventLock);
    if (const RequestPtr request = GetCurrent())
        request->OnTransactionError();
    return false;
}

bool CServicebusRequestQueue::OnAbort(CGUID communicationReference)
{
    CCriticalSectionLock events(&m_eventLock);
    CCriticalSectionLock link(&m_linkLock);
    if (communicationReference != GetLinkReference())
        return true;
    m_abortHandling = true;
    ClearPending();
    FailAll(communicationReference);
    LinkReset();
    m_abortHandling = false;
    // Requests queued meanwhile (by the failed requests' receivers, too)
    // connect anew.
    Pump();
    return true;
}

// ---------------------------------------------------------------- commands

void CServicebusRequestQueue::PostCommand(const T_SB_LINK_COMMAND& command)
{
    CCriticalSectionLock lock(&m_commandLock);
    if (!m_workerRunning)
        StartWorker();
    m_commands.push_back(command);
    m_workSignal.Set();
}

void CServicebusRequestQueue::PostAbort(const CGUID& communicationReference)
{
    T_SB_LINK_COMMAND abort;
    abort.type = T_SB_LINK_COMMAND::ABORT;
    abort.communicationReference = communicationReference;
    PostCommand(abort);
}

bool CServicebusRequestQueue::IsConnection(const CGUID& communicationReference)
{
    return communicationReference != CGUID(NoConnectionText);
}

void CServicebusRequestQueue::StartWorker()
{
    // Under the command lock. A failed start leaves the command for the next one.
    ReapWorker();
    const Corvel::Delegate1<CServicebusRequestQueue, void, void*> work(this, &CServicebusRequestQueue::WorkerThread);
    m_workerEnded.Reset();
    if (m_workerThread.Start(work, nullptr)) {
        m_workerRunning = true;
        m_threadCounter.Increment();
    } else {
        m_workerEnded.Set();
    }
}

void CServicebusRequestQueue::ReapWorker()
{
    // The worker marks itself ended as its last use of the command lock, so
    // this wait is short and cannot deadlock.
    if (!m_workerRunning && m_workerThread.IsRunning()) {
        m_workerThread.Wait();
        m_workerThread.Close();
    }
}

bool CServicebusRequestQueue::TakeCommand(T_SB_LINK_COMMAND& command)
{
    CCriticalSectionLock lock(&m_commandLock);
    if (m_commands.empty())
        return false;
    command = m_commands.front();
    m_commands.pop_front();
    m_pendingInvokes.insert(command.invokeId);
    return true;
}

void CServicebusRequestQueue::RunCommand(const T_SB_LINK_COMMAND& command)
{
    if (command.type == T_SB_LINK_COMMAND::CONNECT) {
        bool accepted = false;
        {
            // A fast connect answer waits until the transport call returned.
            CCriticalSectionLock link(&m_linkLock);
            try {
                accepted = m_transport && m_transport->Connect(command.invokeId, command.api, command.busAddress,
                                                               command.networkAddress);
            } catch (...) {
                accepted = false;
            }
        }
        if (!accepted)
            ConnectFailed(command.invokeId);
        return;
    }
    if (command.type == T_SB_LINK_COMMAND::ABORT) {
        try {
            if (m_transport)
                m_transport->Abort(command.communicationReference);
        } catch (...) {
        }
        {
            // Only the aborted connection is dropped: a connect posted after
            // this abort may already be under way and must not be undone.
            RequestLock lock(*this);
            if (m_linkReference == command.communicationReference) {
                m_linkReference = CGUID(NoConnectionText);
                if (m_linkState == LINK_UP) {
                    m_linkState = LINK_DOWN;
                    m_linkInvoke.Generate();
                }
            }
        }
        ForgetInvoke(command.invokeId);
        m_abortPending = false;
    }
}

void CServicebusRequestQueue::ForgetInvoke(const CGUID& invokeId)
{
    CCriticalSectionLock lock(&m_commandLock);
    m_pendingInvokes.erase(invokeId);
}

void CServicebusRequestQueue::ClearPending()
{
    CCriticalSectionLock lock(&m_commandLock);
    m_pendingInvokes.clear();
}

void CServicebusRequestQueue::WorkerThread(void* /*unused*/)
{
    const HRESULT apartment = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    const HANDLE signals[2] = {m_workSignal.GetHandle(), m_stopSignal.GetHandle()};
    for (;;) {
        const DWORD woken = m_clock->WaitForEvents(2, signals, WorkerWaitMs);
        try {
            if (woken == WAIT_TIMEOUT) {
                CheckStale();
                continue;
            }
            // Work, or stop: a stopping worker still runs what was posted.
            T_SB_LINK_COMMAND command;
            while (TakeCommand(command))
                RunCommand(command);
        } catch (...) {
        }
        if (woken == WAIT_OBJECT_0)
            continue;
        CCriticalSectionLock lock(&m_commandLock);
        if (!m_commands.empty())
            continue;
        m_workerRunning = false;
        m_workerEnded.Set();
        break;
    }
    if (SUCCEEDED(apartment))
        CoUninitialize();
    m_threadCounter.Decrement();
}

void CServicebusRequestQueue::CheckStale()
{
    // The worker never blocks on the event or request lock: when either is
    // busy, the check waits for the next round.
    if (!m_eventLock.TryLock())
        return;
    if (!m_requestLock.TryLock()) {
        m_eventLock.Unlock();
        return;
    }
    RequestPtr expired;
    bool connectExpired = false;
    CGUID linkInvoke = m_linkInvoke;
    if (m_current && m_current->IsExpired())
        expired = m_current;
    else if (m_linkState == LINK_CONNECTING && m_clock->GetTickCount() - m_connectTime > ConnectExpiryMs)
        connectExpired = true;
    m_requestLock.Unlock();
    try {
        if (expired)
            expired->Cancel();
        else if (connectExpired)
            ConnectFailed(linkInvoke);
    } catch (...) {
    }
    m_eventLock.Unlock();
}

// ------------------------------------------------------------------ closing

bool CServicebusRequestQueue::IsIdle()
{
    {
        CCriticalSectionLock lock(&m_commandLock);
        if (!m_commands.empty() || !m_pendingInvokes.empty())
            return false;
    }
    {
        RequestLock lock(*this);
        if (m_current || !m_waiting.empty() || m_delivering > 0)
            return false;
    }
    return !m_abortPending;
}

void CServicebusRequestQueue::WaitIdle(DWORD milliseconds)
{
    DWORD elapsed = 0;
    while (!IsIdle() && elapsed < milliseconds) {
        m_clock->Sleep(IdlePollMs);
        elapsed += IdlePollMs;
    }
}

bool CServicebusRequestQueue::Flush()
{
    // The event lock keeps the transport's answers away from the requests
    // while they are cancelled here.
    CCriticalSectionLock events(&m_eventLock);
    RequestLock requests(*this);
    for (const auto& request : TakeAll())
        request->Cancel();
    m_linkState = LINK_DOWN;
    if (IsConnection(m_linkReference)) {
        m_abortPending = true;
        PostAbort(m_linkReference);
    }
    RemoveAllSinks();
    ClearPending();
    return true;
}

void CServicebusRequestQueue::Close()
{
    {
        RequestLock lock(*this);
        m_closing = true;
    }
    WaitIdle(CloseIdleWaitMs);
    Flush();
    WaitIdle(CloseAbortWaitMs);
    const CGUID reference = GetLinkReference();
    if (IsConnection(reference)) {
        try {
            if (m_transport)
                m_transport->Abort(reference);
        } catch (...) {
        }
        LinkReset();
    }
    m_stopSignal.Set();
    m_workerEnded.Wait(INFINITE);
    CCriticalSectionLock lock(&m_commandLock);
    ReapWorker();
}

void CServicebusRequestQueue::Open()
{
    {
        RequestLock lock(*this);
        m_closing = false;
    }
    m_stopSignal.Reset();
}
