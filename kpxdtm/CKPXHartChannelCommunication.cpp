/*
 * Carries the children's HART telegrams over the central module's DPV1 connection. A child's write
 * becomes a request in the queue and is confirmed at once; its read claims the reply, which comes
 * back through OnHartResponse on a thread of its own. The callback table links a child's reference
 * and its pending invoke ids to the transport's reference. Each pending call has a time-out,
 * watched by one timer thread, and answer and time-out compete through Claim, so the child is
 * answered by one of them. Shutdown stops the timer, aborts the connections and waits for the
 * answers under way.
 */
#include "kpxdtm/CKPXHartChannelCommunication.h"

#include <memory>
#include <system_error>
#include <vector>

#include "common/helperclass/CBSTRConverter.h"
#include "dtmcore/CHartRequest.h"
#include "dtmcore/CHartRequestQueue.h"
#include "kpxdtm/CKPXParameter.h"
#include "platform/com/ComRuntime.h"

namespace {

constexpr LONG TimeoutError = 7;
constexpr LONG DtmSpecificError = 8;

// Runs the thread's work in the multithreaded apartment: the children's
// callbacks are fetched from the interface table on this thread.
class CApartment {
public:
    CApartment() : m_result(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) { }
    ~CApartment()
    {
        // Only a successful CoInitializeEx, S_FALSE included, may be balanced; after a failure the
        // thread's apartment is not ours to leave.
        if (SUCCEEDED(m_result))
            CoUninitialize();
    }
    CApartment(const CApartment&) = delete;
    CApartment& operator=(const CApartment&) = delete;

private:
    HRESULT m_result;
};

}  // namespace

CKPXHartChannelCommunication::CKPXHartChannelCommunication(ULONG ownerId, IDPV1Communication* transport,
                                                           IComDPV1CommunicationEvent* events, CKPXParameter* parameter,
                                                           CHartRequestQueue* queue, T_KPX_CHANNEL_TIMING timing)
    : m_ownerId(ownerId), m_transport(transport), m_events(events), m_parameter(parameter), m_queue(queue),
      m_timing(timing)
{
}

CKPXHartChannelCommunication::~CKPXHartChannelCommunication()
{
    Shutdown();
}

void CKPXHartChannelCommunication::Shutdown()
{
    // Set before anything is torn down, so that new calls are refused while the rest is wound up.
    m_closing = true;
    {
        std::lock_guard<std::mutex> lock(m_timeoutLock);
        // Changed under the lock the timer thread holds while it tests the flag; otherwise the
        // wake-up could fall between its test and its wait and be lost. From here on Arm refuses
        // as well, so no new timer thread starts.
        m_timerStop = true;
        m_timeouts.clear();
    }
    m_timeoutChanged.notify_all();
    if (m_timer.joinable()) {
        // A thread cannot join itself, which would be the case when a child's time-out callback
        // leads here.
        if (m_timer.get_id() == std::this_thread::get_id())
            m_timer.detach();
        else
            m_timer.join();
    }
    std::set<CGUID> connections;
    {
        std::lock_guard<std::mutex> lock(m_connectionLock);
        // Swapped out, so that the queue is called without the connection lock held.
        connections.swap(m_connections);
    }
    // No request of this object may call it once it has gone.
    for (const CGUID& reference : connections)
        m_queue->OnAbort(reference);
    // Answer threads are detached and use this object; the count is the only way to know that they
    // have finished.
    m_threads.WaitForZero();
}

// ------------------------------------------------------------------ requests

bool CKPXHartChannelCommunication::Connect(IFdtCommunicationEvents* callback, CGUID invokeId, BYTE, BYTE,
                                           T_DPV1_CONNECT_PARAM destination)
{
    try {
        // Until the transport answers, the child's entry is kept under the invoke id; there is no
        // connection reference yet, which is why the time-out below is armed with a default one.
        if (m_closing || !m_callbacks.Add(invokeId, callback))
            return false;
        // Upstream the connection is the central module's own: its bus
        // address, no network address.
        destination.present = 0;
        // Armed before the transport is called, because its answer may arrive before Connect
        // returns; armed afterwards, the time-out would outlive the answer.
        if (Arm(TIMEOUT_CONNECT, invokeId, CGUID()) && m_transport->Connect(invokeId, 0, GetBusAddress(), destination))
            return true;
        Disarm(TIMEOUT_CONNECT, invokeId);
        m_callbacks.Remove(invokeId);
        return false;
    } catch (...) {
        return false;
    }
}

bool CKPXHartChannelCommunication::Disconnect(CGUID invokeId, BYTE api, BYTE busAddress, CGUID communicationReference)
{
    try {
        ConnectionCallBack entry;
        // The alias lets the answer, which carries only the invoke id, find the child's connection
        // again. The connection's own entry stays until the transport has confirmed.
        if (m_closing || !m_callbacks.Get(communicationReference, entry) ||
            !m_callbacks.AddAlias(invokeId, communicationReference))
            return false;
        const CGUID transportReference = entry.communicationReference;
        if (Arm(TIMEOUT_DISCONNECT, invokeId, transportReference) &&
            m_transport->Disconnect(invokeId, api, busAddress, transportReference))
            return true;
        Disarm(TIMEOUT_DISCONNECT, invokeId);
        m_callbacks.Remove(invokeId);
        return false;
    } catch (...) {
        return false;
    }
}

bool CKPXHartChannelCommunication::Write(CGUID invokeId, CGUID communicationReference, BYTE slot, BYTE index, BSTR data)
{
    try {
        // One slot and index serve the HART telegrams; other addresses are refused before anything
        // is stored.
        if (m_closing || slot != HartSlot || index != HartIndex)
            return false;
        ConnectionCallBack entry;
        if (!m_callbacks.Get(communicationReference, entry))
            return false;
        BYTE bytes[CBSTRConverter::ParseBufferSize] = {};
        const CBSTRConverter converter;
        if (!converter.ParseByteArray(CComBSTR(data), bytes))
            return false;
        // The converter leaves the number of parsed bytes behind the data, at index MaxBytes. The
        // check against HeadLength keeps the subtraction below from going under zero.
        const BYTE count = bytes[CBSTRConverter::MaxBytes];
        if (count < CHartRequestQueue::HeadLength)
            return false;
        CComBSTR telegram;
        // The head's bytes go to the request as separate arguments; only what follows them is the
        // telegram.
        if (!converter.ByteArrayToBSTR(bytes + CHartRequestQueue::HeadLength,
                                       static_cast<BYTE>(count - CHartRequestQueue::HeadLength), telegram))
            return false;
        const CGUID transportReference = entry.communicationReference;
        if (!Arm(TIMEOUT_WRITE, invokeId, transportReference))
            return false;
        auto* request =
            new CHartRequest(m_transport, this, transportReference, bytes[0], bytes[1], bytes[2], telegram, invokeId);
        // Once Add has succeeded the queue holds the request, so it is deleted here only when it
        // was refused. Later failures take it back with Cancel.
        if (!m_queue->Add(request)) {
            delete request;
            Disarm(TIMEOUT_WRITE, invokeId);
            return false;
        }
        // The write is confirmed now, on a thread of its own; the child's
        // read under the same invoke id may already be on its way.
        const CGUID childReference = entry.key;
        if (StartAnswer([this, entry, invokeId, childReference] {
                ConnectionCallBack connection;
                // Looked up again on the answer's thread: if the connection has been aborted
                // meanwhile, the child gets no confirmation. The time-out is disarmed either way.
                if (m_callbacks.Get(childReference, connection)) {
                    const CComPtr<IFdtCommunicationEvents> child = entry.callback.Get();
                    m_events->OnWriteResponse(child, invokeId, DPV1_RESPONSE_WRITE, childReference, HartSlot, HartIndex,
                                              0);
                }
                Disarm(TIMEOUT_WRITE, invokeId);
            }))
            return true;
        // Without the confirming thread the caller gets false, so the telegram must not stay
        // queued.
        m_queue->Cancel(transportReference, invokeId);
        Disarm(TIMEOUT_WRITE, invokeId);
        return false;
    } catch (...) {
        return false;
    }
}

bool CKPXHartChannelCommunication::Read(CGUID invokeId, CGUID communicationReference, BYTE slot, BYTE index)
{
    try {
        if (m_closing || slot != HartSlot || index != HartIndex)
            return false;
        ConnectionCallBack entry;
        // The alias under the read's invoke id is what DeliverResult or the time-out claims later,
        // so it must exist before the reply is claimed.
        if (!m_callbacks.Get(communicationReference, entry) || !m_callbacks.AddAlias(invokeId, communicationReference))
            return false;
        const CGUID transportReference = entry.communicationReference;
        // Armed before the claim: a reply already there is answered at once.
        if (Arm(TIMEOUT_READ, invokeId, transportReference) && m_queue->ClaimReply(transportReference, invokeId))
            return true;
        // Undone in full, so that a refused read leaves neither a time-out nor an alias that could
        // still answer the child.
        Disarm(TIMEOUT_READ, invokeId);
        m_callbacks.Remove(invokeId);
        return false;
    } catch (...) {
        return false;
    }
}

bool CKPXHartChannelCommunication::Abort(CGUID communicationReference)
{
    // Works during shutdown too, as m_closing is not asked. The child names its own reference,
    // while queue, time-outs and transport know the connection by the transport's.
    try {
        ConnectionCallBack entry;
        if (!m_callbacks.Get(communicationReference, entry))
            return false;
        const CGUID transportReference = entry.communicationReference;
        // The connection's telegrams fail with it, and nothing of it answers later.
        m_queue->OnAbort(transportReference);
        if (!m_callbacks.RemoveByReference(transportReference))
            return false;
        DisarmAll(transportReference);
        ForgetConnection(transportReference);
        return m_transport->Abort(transportReference);
    } catch (...) {
        return false;
    }
}

// ------------------------------------------------------- transport answers

bool CKPXHartChannelCommunication::OnConnectResponse(CGUID invokeId, LONG responseKind, LONG errorCode,
                                                     CGUID communicationReference, BYTE api, BYTE busAddress,
                                                     T_DPV1_CONNECT_PARAM destination, T_DPV1_CONNECT_PARAM source,
                                                     CommunicationErrorElement error)
{
    try {
        Disarm(TIMEOUT_CONNECT, invokeId);
        const bool connected = responseKind == DPV1_RESPONSE_CONNECT && errorCode == 0;
        ConnectionCallBack entry;
        // Claim takes the entry made by Connect. When it fails, the time-out was faster and the
        // child already has its answer.
        if (m_closing || !Claim(invokeId, entry)) {
            // Nobody waits for this connection any more (its time-out has
            // answered the child): it is not left open.
            if (connected)
                m_transport->Abort(communicationReference);
            return false;
        }
        const CComPtr<IFdtCommunicationEvents> child = entry.callback.Get();
        // The child is given this reference and not the transport's; the callback table translates
        // between the two from here on.
        const CGUID reference;
        if (!connected)
            return m_events->OnConnectResponse(child, invokeId, responseKind, errorCode, reference, api, busAddress,
                                               destination, source, DataSetError());
        {
            // Noted before the child hears of the connection, so that a Shutdown from now on finds
            // it and fails its telegrams.
            std::lock_guard<std::mutex> lock(m_connectionLock);
            m_connections.insert(communicationReference);
        }
        if (m_callbacks.AddWithReference(reference, communicationReference, child))
            return m_events->OnConnectResponse(child, invokeId, DPV1_RESPONSE_CONNECT, 0, reference, api, busAddress,
                                               destination, source, error);
        // The connection could not be entered in the table, so no later call could reach it: it is
        // closed upstream and the child is told of an error.
        ForgetConnection(communicationReference);
        m_transport->Abort(communicationReference);
        return m_events->OnConnectResponse(child, invokeId, DPV1_RESPONSE_ERROR, errorCode, reference, api, busAddress,
                                           destination, source, DataSetError());
    } catch (...) {
        return false;
    }
}

bool CKPXHartChannelCommunication::OnDisconnectResponse(CGUID invokeId, LONG responseKind, CGUID, BYTE api,
                                                        BYTE busAddress, LONG errorCode,
                                                        CommunicationErrorElement error)
{
    try {
        Disarm(TIMEOUT_DISCONNECT, invokeId);
        ConnectionCallBack entry;
        if (!Claim(invokeId, entry))
            return false;
        // Done whatever the response kind says: after an answer to its disconnect the connection
        // is forgotten, also when the answer reports an error.
        m_callbacks.RemoveByReference(entry.communicationReference);
        DisarmAll(entry.communicationReference);
        ForgetConnection(entry.communicationReference);
        const CComPtr<IFdtCommunicationEvents> child = entry.callback.Get();
        return m_events->OnDisconnectResponse(child, invokeId, responseKind, entry.key, api, busAddress, errorCode,
                                              error);
    } catch (...) {
        return false;
    }
}

bool CKPXHartChannelCommunication::OnReadResponse(CGUID invokeId, LONG responseKind, CGUID communicationReference,
                                                  BYTE slot, BYTE index, LONG errorCode, BSTR data)
{
    // The transport's answers belong to the queue's requests and not to a child's call. The child
    // hears of the outcome when the request has finished, through OnHartResponse.
    try {
        return m_queue->OnReadResponse(invokeId, responseKind, communicationReference, slot, index, errorCode, data);
    } catch (...) {
        return false;
    }
}

bool CKPXHartChannelCommunication::OnWriteResponse(CGUID invokeId, LONG responseKind, CGUID communicationReference,
                                                   BYTE slot, BYTE index, LONG errorCode)
{
    try {
        return m_queue->OnWriteResponse(invokeId, responseKind, communicationReference, slot, index, errorCode);
    } catch (...) {
        return false;
    }
}

bool CKPXHartChannelCommunication::OnTransactionError(CGUID invokeId, CommunicationErrorElement error)
{
    try {
        return m_queue->OnTransactionError(invokeId, error);
    } catch (...) {
        return false;
    }
}

bool CKPXHartChannelCommunication::OnAbort(CGUID communicationReference)
{
    try {
        // The queue comes first, so that telegrams of the lost connection fail even when no child
        // is found for it below.
        m_queue->OnAbort(communicationReference);
        ConnectionCallBack entry;
        if (!m_callbacks.FindByReference(communicationReference, entry))
            return false;
        m_callbacks.RemoveByReference(communicationReference);
        DisarmAll(communicationReference);
        ForgetConnection(communicationReference);
        const CComPtr<IFdtCommunicationEvents> child = entry.callback.Get();
        return m_events->OnAbort(child, entry.key);
    } catch (...) {
        return false;
    }
}

// ------------------------------------------------------------ HART results

bool CKPXHartChannelCommunication::OnHartResponse()
{
    // Counted like an answer thread, so that Shutdown waits for this method as well; the count
    // cannot reach zero between here and the start of the thread.
    m_threads.Increment();
    bool started = false;
    try {
        CHartRequest* request = nullptr;
        if (m_queue->OnRequestFinished(&request)) {
            T_HART_RESULT result;
            // The result is copied out because the finished request is owned and deleted here,
            // while the answer runs later on another thread.
            request->GetResult(&result);
            delete request;
            started = !m_closing && StartAnswer([this, result] { DeliverResult(result); });
        }
    } catch (...) {
        started = false;
    }
    m_threads.Decrement();
    return started;
}

void CKPXHartChannelCommunication::DeliverResult(const T_HART_RESULT& result)
{
    // Disarmed first, but the time-out may already be expiring; Claim then decides which of the
    // two answers the child.
    Disarm(TIMEOUT_READ, result.readInvokeId);
    ConnectionCallBack entry;
    if (!Claim(result.readInvokeId, entry))
        return;
    const CComPtr<IFdtCommunicationEvents> child = entry.callback.Get();
    if (result.answerKind != DPV1_RESPONSE_ERROR)
        m_events->OnReadResponse(child, result.readInvokeId, result.answerKind, entry.key, HartSlot, HartIndex,
                                 result.errorCode, result.response);
    else
        m_events->OnTransactionResponseError(child, result.readInvokeId, result.error);
}

// ------------------------------------------------------------------ helpers

bool CKPXHartChannelCommunication::Claim(const CGUID& key, ConnectionCallBack& entry)
{
    // Get and Remove are two steps, and two threads may both pass the first. The one whose Remove
    // succeeds owns the answer, the other gets false and stays silent.
    return m_callbacks.Get(key, entry) && m_callbacks.Remove(key);
}

bool CKPXHartChannelCommunication::StartAnswer(std::function<void()> work)
{
    // Counted before the thread exists; counted inside it, Shutdown could see zero and let the
    // object go before the thread had begun.
    m_threads.Increment();
    try {
        std::thread([this, work = std::move(work)] {
            {
                // The inner block ends the apartment before the count is lowered. After the
                // Decrement the object may be gone, so nothing may follow it that uses a member.
                const CApartment apartment;
                try {
                    work();
                } catch (...) {
                }
            }
            m_threads.Decrement();
        }).detach();
        return true;
    } catch (const std::system_error&) {
        m_threads.Decrement();
        return false;
    }
}

CommunicationErrorElement CKPXHartChannelCommunication::DataSetError()
{
    CComBSTR name;
    if (m_parameter)
        m_parameter->GetName(std::addressof(name));
    // The data set's name goes into the error; without a data set or a name it is an empty text.
    return CommunicationErrorElement(DtmSpecificError, L"", L"", name ? static_cast<BSTR>(name) : L"");
}

BYTE CKPXHartChannelCommunication::GetBusAddress()
{
    return m_parameter ? static_cast<BYTE>(m_parameter->GetBusAddress() & 0xFF) : DefaultBusAddress;
}

void CKPXHartChannelCommunication::ForgetConnection(const CGUID& communicationReference)
{
    std::lock_guard<std::mutex> lock(m_connectionLock);
    m_connections.erase(communicationReference);
}

// ---------------------------------------------------------------- time-outs

bool CKPXHartChannelCommunication::Arm(LONG kind, const CGUID& invokeId, const CGUID& communicationReference)
{
    std::lock_guard<std::mutex> lock(m_timeoutLock);
    if (m_timerStop)
        return false;
    // The timer thread is started by the first call that needs a time-out and then serves all
    // later ones.
    if (!m_timer.joinable()) {
        try {
            m_timer = std::thread(&CKPXHartChannelCommunication::TimerThread, this);
        } catch (const std::system_error&) {
            return false;
        }
    }
    T_TIMEOUT timeout;
    timeout.kind = kind;
    timeout.invokeId = invokeId;
    timeout.communicationReference = communicationReference;
    timeout.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_timing.hartRequestMs);
    // The key holds kind and invoke id, so a write and a read under the same id have separate
    // time-outs. Arming the same pair again restarts its time.
    m_timeouts.insert_or_assign(TimeoutKey(kind, invokeId), timeout);
    // Wakes the timer thread out of its wait, so that it picks the earliest deadline anew.
    m_timeoutChanged.notify_all();
    return true;
}

void CKPXHartChannelCommunication::Disarm(LONG kind, const CGUID& invokeId)
{
    std::lock_guard<std::mutex> lock(m_timeoutLock);
    // Nothing happens when the time-out has already expired or was never armed, so callers need
    // not ask first.
    m_timeouts.erase(TimeoutKey(kind, invokeId));
}

void CKPXHartChannelCommunication::DisarmAll(const CGUID& communicationReference)
{
    std::lock_guard<std::mutex> lock(m_timeoutLock);
    std::erase_if(m_timeouts,
                  [&](const auto& entry) { return entry.second.communicationReference == communicationReference; });
}

std::size_t CKPXHartChannelCommunication::GetArmedTimeouts()
{
    std::lock_guard<std::mutex> lock(m_timeoutLock);
    return m_timeouts.size();
}

// Sleeps until the earliest deadline, or without limit when nothing is armed. Both waits release
// the lock, and after each wake-up the loop starts again from the flag and the map, so early or
// spurious wake-ups do no harm. With deadlines in 300 and 500 ms it waits 300; if the first is
// disarmed meanwhile, it wakes at 300, finds the second and waits the other 200.
void CKPXHartChannelCommunication::TimerThread()
{
    const CApartment apartment;
    std::unique_lock<std::mutex> lock(m_timeoutLock);
    while (!m_timerStop) {
        if (m_timeouts.empty()) {
            m_timeoutChanged.wait(lock);
            continue;
        }
        auto first = m_timeouts.begin();
        for (auto t = m_timeouts.begin(); t != m_timeouts.end(); ++t)
            if (t->second.deadline < first->second.deadline)
                first = t;
        // A copy: the time-out may be disarmed while the thread waits for it.
        const auto deadline = first->second.deadline;
        if (std::chrono::steady_clock::now() < deadline) {
            m_timeoutChanged.wait_until(lock, deadline);
            continue;
        }
        // Taken out before it is answered: an answer that comes meanwhile
        // finds it disarmed, and of the two only one claims the child's entry.
        const T_TIMEOUT expired = first->second;
        m_timeouts.erase(first);
        // The child's callback may lead back into Arm or Disarm, which take this same lock; held
        // here, it would block them for good.
        lock.unlock();
        try {
            Expire(expired);
        } catch (...) {
        }
        lock.lock();
    }
}

void CKPXHartChannelCommunication::Expire(const T_TIMEOUT& timeout)
{
    const CommunicationErrorElement error(TimeoutError);
    // Only reads and writes have a request in the queue. It is cancelled before the child is told,
    // so that its reply is not delivered afterwards.
    if (timeout.kind == TIMEOUT_READ || timeout.kind == TIMEOUT_WRITE)
        m_queue->Cancel(timeout.communicationReference, timeout.invokeId);
    ConnectionCallBack entry;
    // False when the answer was faster or no entry is kept under this invoke id; the child then
    // hears nothing from here.
    if (!Claim(timeout.invokeId, entry))
        return;
    const CComPtr<IFdtCommunicationEvents> child = entry.callback.Get();
    switch (timeout.kind) {
    case TIMEOUT_CONNECT: m_events->OnConnectResponseError(child, timeout.invokeId, error); break;
    case TIMEOUT_DISCONNECT: m_events->OnDisconnectResponseError(child, timeout.invokeId, error); break;
    default: m_events->OnTransactionResponseError(child, timeout.invokeId, error); break;
    }
}
