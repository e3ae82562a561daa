/*
 * Carries a child's telegram from Write through the service-bus queue and back to the child as the
 * answer to its Read, joined by their shared invoke id. Connect must come first, because Read and
 * Write are refused unless the reference it hands out is registered. Requests and queue answers
 * change the maps and then append a job through Queue; DeliveryThread takes jobs in order and
 * Deliver calls the event sink. OnResponse and Read meet in m_responses, so either may come first.
 * Locks nest as link lock, response lock, job lock.
 */
#include "kpxdtm/CKPXSBChannelCommunication.h"

#include <chrono>
#include <cstring>
#include <system_error>
#include <thread>

#include "common/helperclass/CBSTRConverter.h"
#include "common/helperclass/CConnectionManagement.h"
#include "platform/com/ComRuntime.h"
#include "servicebus/CServicebusRequestQueue.h"

namespace {

// The communication error "dtmSpecific": the error element that goes with
// every positive connect and disconnect answer.
constexpr LONG DtmSpecific = 8;

}  // namespace

// One telegram's receiver in the queue: hands the answer on while the
// channel lives, and goes with the answer.
class CKPXSBChannelCommunication::CRelay final : public IServicebusResponse {
public:
    // The relay shares the link instead of pointing at the channel, so a late answer finds a live
    // mutex and a null owner even after the channel is destroyed.
    explicit CRelay(std::shared_ptr<T_LINK> link) : m_link(std::move(link)) { }

    void OnResponse(CGUID requestId, T_SB_TELEGRAM answer) override
    {
        {
            // The link lock is held for the whole call, so Shutdown cannot finish clearing the
            // owner while an answer is inside the channel. The inner scope releases it before the
            // delete, which may drop the last reference to the link and with it this mutex.
            std::lock_guard<std::mutex> lock(m_link->lock);
            if (m_link->owner)
                m_link->owner->OnResponse(requestId, answer);
        }
        delete this;
    }

private:
    std::shared_ptr<T_LINK> m_link;
};

CKPXSBChannelCommunication::CKPXSBChannelCommunication(ULONG ownerId, IComDPV1CommunicationEvent* events,
                                                       CServicebusRequestQueue* queue,
                                                       CConnectionManagement* management, T_KPX_CHANNEL_TIMING timing)
    : m_ownerId(ownerId), m_events(events), m_queue(queue), m_management(management), m_timing(timing),
      m_link(std::make_shared<T_LINK>())
{
    m_link->owner = this;
}

CKPXSBChannelCommunication::~CKPXSBChannelCommunication()
{
    Shutdown();
}

void CKPXSBChannelCommunication::Shutdown()
{
    {
        // Comes first, and waits for an answer being handed on; after it no relay can enter the
        // channel again.
        std::lock_guard<std::mutex> lock(m_link->lock);
        m_link->owner = nullptr;
    }
    {
        std::lock_guard<std::mutex> lock(m_jobLock);
        // Stays set for good: Queue drops later jobs and starts no thread, so the wait below
        // cannot be prolonged by new work.
        m_stop = true;
        m_jobs.clear();
    }
    m_jobEvent.notify_all();
    // The detached thread uses this object's members until its last step, so they must not go
    // earlier. A child must not cause Shutdown from inside an answer, since the delivery thread
    // would then wait for itself.
    m_threads.WaitForZero();
}

// ------------------------------------------------------------------ requests

bool CKPXSBChannelCommunication::Connect(IFdtCommunicationEvents* callback, CGUID invokeId, BYTE, BYTE,
                                         T_DPV1_CONNECT_PARAM)
{
    try {
        // The child is registered twice: under the invoke id, which the connect answer uses up,
        // and under the connection's reference, which serves later requests.
        if (!m_callbacks.Add(invokeId, callback))
            return false;
        const CGUID reference;
        // Key and reference are the same value here; IsConnection recognises a connection by
        // exactly that.
        if (!m_callbacks.AddWithReference(reference, reference, callback))
            return false;
        Queue(DPV1_RESPONSE_CONNECT, invokeId, reference, 0);
        return true;
    } catch (...) {
        return false;
    }
}

bool CKPXSBChannelCommunication::Disconnect(CGUID invokeId, BYTE, BYTE, CGUID communicationReference)
{
    try {
        // Lets Deliver find the child under the disconnect's own invoke id. The connection itself
        // stays registered until the child has taken the answer.
        if (!m_callbacks.AddAlias(invokeId, communicationReference))
            return false;
        Queue(DPV1_RESPONSE_DISCONNECT, invokeId, communicationReference, 0);
        return true;
    } catch (...) {
        return false;
    }
}

bool CKPXSBChannelCommunication::Read(CGUID invokeId, CGUID communicationReference, BYTE slot, BYTE index)
{
    try {
        if (slot != ServicebusSlot || index != ServicebusIndex || !IsConnection(communicationReference))
            return false;
        // Held from the lookup to the end, so an answer arriving meanwhile sees either no read yet
        // or the finished waiting entry, and cannot slip between the two.
        std::lock_guard<std::mutex> lock(m_responseLock);
        auto kept = m_responses.find(invokeId);
        if (kept != m_responses.end() && !kept->second.pending) {
            // Queue copies the telegram, so the kept entry may be erased right after.
            Queue(DPV1_RESPONSE_READ, invokeId, communicationReference, 0, &kept->second.telegram);
            m_responses.erase(kept);
            return true;
        }
        T_SEND_RESPONSE_DATA waiting;
        waiting.pending = true;
        waiting.invokeId = invokeId;
        waiting.communicationReference = communicationReference;
        // A repeated read with the same invoke id replaces the waiting one, so a single answer is
        // delivered for both.
        m_responses.insert_or_assign(invokeId, waiting);
        return true;
    } catch (...) {
        return false;
    }
}

bool CKPXSBChannelCommunication::Write(CGUID invokeId, CGUID communicationReference, BYTE slot, BYTE index, BSTR data)
{
    try {
        if (slot != ServicebusSlot || index != ServicebusIndex || !IsConnection(communicationReference))
            return false;
        // Noted before the queue sees the telegram, whose answer may come
        // on another thread at once.
        const bool connected = m_management && m_management->IsConnected();
        {
            std::lock_guard<std::mutex> lock(m_responseLock);
            m_writes.insert_or_assign(invokeId, T_OPEN_WRITE{communicationReference, connected});
        }
        auto* relay = new CRelay(m_link);
        // On acceptance the relay belongs to the queue and deletes itself with the answer; on
        // refusal it is still owned here.
        if (!m_queue->Enqueue(invokeId, relay, data)) {
            delete relay;
            {
                std::lock_guard<std::mutex> lock(m_responseLock);
                m_writes.erase(invokeId);
            }
            // Refused: the child hears it now, connected or not, and its
            // request answers false.
            Queue(DPV1_RESPONSE_WRITE, invokeId, communicationReference, QueueRefused);
            return false;
        }
        if (connected)
            Queue(DPV1_RESPONSE_WRITE, invokeId, communicationReference, 0);
        return true;
    } catch (...) {
        return false;
    }
}

bool CKPXSBChannelCommunication::Abort(CGUID communicationReference)
{
    try {
        // Removing the reference first makes IsConnection refuse new requests; an unknown
        // reference ends here with false.
        if (!m_callbacks.RemoveByReference(communicationReference))
            return false;
        {
            std::lock_guard<std::mutex> lock(m_responseLock);
            // The mark catches what is already past the registration check: a write noted after
            // the clean-up below, or a job whose child Deliver has already looked up.
            m_aborted.insert(communicationReference);
        }
        ForgetConnection(communicationReference);
        return true;
    } catch (...) {
        return false;
    }
}

// ------------------------------------------------------------------- answers

void CKPXSBChannelCommunication::OnResponse(CGUID requestId, T_SB_TELEGRAM answer)
{
    try {
        std::lock_guard<std::mutex> lock(m_responseLock);
        auto open = m_writes.find(requestId);
        if (open == m_writes.end())
            return;  // its connection is gone
        const T_OPEN_WRITE write = open->second;
        // Taken out at once, so a second answer with this id finds no open write and is dropped.
        m_writes.erase(open);
        if (m_aborted.count(write.communicationReference))
            return;
        if (!write.confirmed) {
            // The child still waits for its write answer: a failure is told
            // as the write's, a success confirms the write before the read.
            if (answer.count == 0) {
                // Example: an unconfirmed write answered with count 0 yields one write answer with
                // code 6 and no read data. A write confirmed earlier skips this block, and its
                // record goes on as read data even with count 0.
                Queue(DPV1_RESPONSE_WRITE, requestId, write.communicationReference, RequestFailed);
                return;
            }
            Queue(DPV1_RESPONSE_WRITE, requestId, write.communicationReference, 0);
        }
        auto waiting = m_responses.find(requestId);
        if (waiting != m_responses.end() && waiting->second.pending) {
            Queue(DPV1_RESPONSE_READ, requestId, waiting->second.communicationReference, 0, &answer);
            m_responses.erase(waiting);
            return;
        }
        // Kept for the child's read.
        T_SEND_RESPONSE_DATA kept;
        kept.invokeId = requestId;
        kept.communicationReference = write.communicationReference;
        kept.telegram = answer;
        // pending is still false, which marks the entry as an answer to be fetched; Read then
        // queues it at once.
        m_responses.insert_or_assign(requestId, kept);
    } catch (...) {
    }
}

bool CKPXSBChannelCommunication::IsConnection(const CGUID& communicationReference)
{
    // Connection entries are stored under their own reference.
    ConnectionCallBack entry;
    // The map also holds entries under invoke ids, so finding one is not enough: a connect's
    // invoke id passed as a reference must fail.
    return m_callbacks.Get(communicationReference, entry) && entry.communicationReference == communicationReference &&
           entry.key == communicationReference;
}

bool CKPXSBChannelCommunication::IsAborted(const CGUID& communicationReference)
{
    std::lock_guard<std::mutex> lock(m_responseLock);
    return m_aborted.count(communicationReference) != 0;
}

void CKPXSBChannelCommunication::ForgetConnection(const CGUID& communicationReference)
{
    std::lock_guard<std::mutex> lock(m_responseLock);
    std::erase_if(m_responses,
                  [&](const auto& entry) { return entry.second.communicationReference == communicationReference; });
    std::erase_if(m_writes,
                  [&](const auto& entry) { return entry.second.communicationReference == communicationReference; });
}

// ------------------------------------------------------------------ delivery

std::size_t CKPXSBChannelCommunication::GetQueuedJobs()
{
    std::lock_guard<std::mutex> lock(m_jobLock);
    return m_jobs.size();
}

void CKPXSBChannelCommunication::Queue(LONG kind, const CGUID& invokeId, const CGUID& communicationReference,
                                       LONG errorCode, const T_SB_TELEGRAM* telegram)
{
    auto job = std::make_unique<T_SB_CHANNEL_JOB>();
    job->kind = kind;
    job->invokeId = invokeId;
    job->communicationReference = communicationReference;
    job->errorCode = errorCode;
    if (telegram)
        job->telegram = *telegram;
    std::lock_guard<std::mutex> lock(m_jobLock);
    // After Shutdown a job is dropped silently, though the request that queued it may still have
    // answered true.
    if (m_stop)
        return;
    m_jobs.push_back(std::move(*job));
    // m_running changes only under the job lock, so two callers cannot both start a thread, which
    // would break the order of answers.
    if (!m_running) {
        // A thread that cannot start leaves the job to the next one.
        m_threads.Increment();
        // Counted before the start, so Shutdown cannot miss a thread that has not begun to run. If
        // the start fails the count is taken back and m_running stays false, which makes the next
        // Queue try again.
        try {
            std::thread(&CKPXSBChannelCommunication::DeliveryThread, this).detach();
            m_running = true;
        } catch (const std::system_error&) {
            m_threads.Decrement();
        }
    }
    m_jobEvent.notify_one();
}

void CKPXSBChannelCommunication::DeliveryThread()
{
    const HRESULT apartment = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    auto job = std::make_unique<T_SB_CHANNEL_JOB>();
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m_jobLock);
            // The thread ends only here, under the lock with no job left, so
            // a job queued meanwhile either is taken below or starts a new one.
            if (!m_jobEvent.wait_for(lock, std::chrono::milliseconds(m_timing.deliveryIdleMs),
                                     [&] { return m_stop || !m_jobs.empty(); }) ||
                m_stop) {
                m_running = false;
                break;
            }
            *job = std::move(m_jobs.front());
            // Removed before delivery and outside the child's call, so the lock is free when the
            // child sends a new request from inside its answer.
            m_jobs.pop_front();
        }
        try {
            Deliver(*job);
        } catch (...) {
            // One child's failure does not stop the others' answers.
        }
    }
    job.reset();
    // Only a successful CoInitializeEx, S_FALSE included, must be balanced.
    if (SUCCEEDED(apartment))
        CoUninitialize();
    // Must stay the last use of this object: once the count is zero, Shutdown may return and the
    // object may be destroyed.
    m_threads.Decrement();
}

void CKPXSBChannelCommunication::Deliver(const T_SB_CHANNEL_JOB& job)
{
    // Connect and disconnect answers go to the child that asked under the
    // request's invoke id; reads and writes to the connection's child while
    // the connection stands (a read and its write share one invoke id).
    ConnectionCallBack entry;
    if (job.kind == DPV1_RESPONSE_CONNECT || job.kind == DPV1_RESPONSE_DISCONNECT) {
        // Removing the entry makes the answer a one-time event; if it is already gone, nothing is
        // sent.
        if (!m_callbacks.Get(job.invokeId, entry) || !m_callbacks.Remove(job.invokeId))
            return;
    } else if (!m_callbacks.Get(job.communicationReference, entry)) {
        return;
    }
    // Holds its own reference, so the child's interface stays valid even if an abort removes the
    // map entry during the call.
    const CComPtr<IFdtCommunicationEvents> child = entry.callback.Get();
    const CommunicationErrorElement error(DtmSpecific);
    switch (job.kind) {
    case DPV1_RESPONSE_CONNECT:
        m_events->OnConnectResponse(child, job.invokeId, DPV1_RESPONSE_CONNECT, 0, job.communicationReference, 0, 0,
                                    T_DPV1_CONNECT_PARAM(), T_DPV1_CONNECT_PARAM(), error);
        break;
    case DPV1_RESPONSE_DISCONNECT:
        // Only a true result ends the connection; otherwise its reference stays registered and
        // further reads and writes are accepted.
        if (m_events->OnDisconnectResponse(child, job.invokeId, DPV1_RESPONSE_DISCONNECT, job.communicationReference, 0,
                                           0, 0, error)) {
            m_callbacks.RemoveByReference(job.communicationReference);
            ForgetConnection(job.communicationReference);
        }
        break;
    case DPV1_RESPONSE_READ: {
        // Checked again because an abort may have run since the child was looked up above.
        if (IsAborted(job.communicationReference))
            break;
        // The count byte and the 239 telegram bytes, as the station sent them.
        BYTE head[T_SB_TELEGRAM::HeadLength];
        head[0] = job.telegram.count;
        std::memcpy(head + 1, job.telegram.data, T_SB_TELEGRAM::DataCapacity);
        CComBSTR data;
        // The length is passed as a BYTE: 1 + 239 = 240 still fits, while a record above 255 bytes
        // would be cut short.
        CBSTRConverter().ByteArrayToBSTR(head, static_cast<BYTE>(sizeof(head)), data);
        m_events->OnReadResponse(child, job.invokeId, DPV1_RESPONSE_READ, job.communicationReference, ServicebusSlot,
                                 ServicebusIndex, job.errorCode, data);
        break;
    }
    case DPV1_RESPONSE_WRITE:
        if (IsAborted(job.communicationReference))
            break;
        m_events->OnWriteResponse(child, job.invokeId, DPV1_RESPONSE_WRITE, job.communicationReference, ServicebusSlot,
                                  ServicebusIndex, job.errorCode);
        break;
    default: break;
    }
}
