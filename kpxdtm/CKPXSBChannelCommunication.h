// The service-bus telegrams of the central module's child DTMs. A child
// writes its telegram to slot 0 index 8 and reads the answer with the same
// invoke id; the telegram joins the central module's own service-bus queue
// under that invoke id, and the answer record (count byte and 239 telegram
// bytes) goes back as the child's read data. Answers reach the children
// only on this object's delivery thread, one at a time and in order, never
// on a caller's thread; the thread ends after an idle time and the next
// answer starts a new one.
//
// Each connection is its own: an abort silences only that connection's
// answers, and its kept answers and waiting reads go with its disconnect
// or abort. An answer that comes before the child's read waits for it.
//
// Locks: the response lock (waiting reads, kept answers, open writes, the
// aborted connections) comes before the job lock (the job queue and the
// thread's state). No lock is held while a child is called, so a child may
// send its next request from inside an answer.
#pragma once

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "common/helperclass/CComCallbackMap.h"
#include "common/helperclass/CThreadCounter.h"
#include "kpxdtm/IComDPV1Communication.h"
#include "kpxdtm/IComDPV1CommunicationEvent.h"
#include "kpxdtm/T_KPX_CHANNEL_TIMING.h"
#include "servicebus/IServicebusResponse.h"

class CConnectionManagement;
class CServicebusRequestQueue;

class CKPXSBChannelCommunication : public IComDPV1Communication, public IServicebusResponse {
public:
    static constexpr BYTE ServicebusSlot = 0;
    static constexpr BYTE ServicebusIndex = 8;
    // Write answer codes.
    static constexpr LONG QueueRefused = 3;
    static constexpr LONG RequestFailed = 6;

    // Nothing is owned; all must outlive the object. Starts no thread.
    CKPXSBChannelCommunication(ULONG ownerId, IComDPV1CommunicationEvent* events, CServicebusRequestQueue* queue,
                               CConnectionManagement* management, T_KPX_CHANNEL_TIMING timing = T_KPX_CHANNEL_TIMING());
    // Shutdown.
    virtual ~CKPXSBChannelCommunication();
    CKPXSBChannelCommunication(const CKPXSBChannelCommunication&) = delete;
    CKPXSBChannelCommunication& operator=(const CKPXSBChannelCommunication&) = delete;

    // Answers still queued are dropped, the delivery thread ends and is
    // waited for, answers of telegrams still in the queue go nowhere.
    void Shutdown();

    // True: taken here, answered later on the delivery thread.
    bool Connect(IFdtCommunicationEvents* callback, CGUID invokeId, BYTE api, BYTE busAddress,
                 T_DPV1_CONNECT_PARAM destination) override;
    bool Disconnect(CGUID invokeId, BYTE api, BYTE busAddress, CGUID communicationReference) override;
    bool Read(CGUID invokeId, CGUID communicationReference, BYTE slot, BYTE index) override;
    bool Write(CGUID invokeId, CGUID communicationReference, BYTE slot, BYTE index, BSTR data) override;
    bool Abort(CGUID communicationReference) override;

    // The queue's answer of a child's telegram (requestId: the child's invoke id).
    void OnResponse(CGUID requestId, T_SB_TELEGRAM answer) override;

    ULONG GetOwnerId() const { return m_ownerId; }
    // Delivery threads running now (0 or 1), and the answers waiting for one.
    LONG GetDeliveryThreads() { return m_threads.GetCount(); }
    std::size_t GetQueuedJobs();

private:
    struct T_SEND_RESPONSE_DATA {
        bool pending = false;
        CGUID invokeId;
        CGUID communicationReference;
        T_SB_TELEGRAM telegram;
    };
    struct T_SB_CHANNEL_JOB {
        LONG kind = 0;
        CGUID invokeId;
        CGUID communicationReference;
        T_SB_TELEGRAM telegram;
        LONG errorCode = 0;
    };
    // A write the queue took and has not answered yet.
    struct T_OPEN_WRITE {
        CGUID communicationReference;
        // The child heard of its write at once.
        bool confirmed = false;
    };
    // Between the queue and this object: the queue keeps its receiver until
    // it answers, which may be after this object has gone.
    struct T_LINK {
        std::mutex lock;
        CKPXSBChannelCommunication* owner = nullptr;
    };
    class CRelay;

    void Queue(LONG kind, const CGUID& invokeId, const CGUID& communicationReference, LONG errorCode,
               const T_SB_TELEGRAM* telegram = nullptr);
    void DeliveryThread();
    void Deliver(const T_SB_CHANNEL_JOB& job);
    bool IsAborted(const CGUID& communicationReference);
    bool IsConnection(const CGUID& communicationReference);
    // The connection's waiting reads, kept answers and open writes.
    void ForgetConnection(const CGUID& communicationReference);

    const ULONG m_ownerId;
    IComDPV1CommunicationEvent* m_events;
    CServicebusRequestQueue* m_queue;
    CConnectionManagement* m_management;
    const T_KPX_CHANNEL_TIMING m_timing;
    CComCallbackMap m_callbacks;

    std::mutex m_responseLock;
    std::map<CGUID, T_SEND_RESPONSE_DATA> m_responses;
    std::map<CGUID, T_OPEN_WRITE> m_writes;
    std::set<CGUID> m_aborted;

    std::mutex m_jobLock;
    std::condition_variable m_jobEvent;
    std::deque<T_SB_CHANNEL_JOB> m_jobs;
    bool m_running = false;
    bool m_stop = false;
    CThreadCounter m_threads;
    std::shared_ptr<T_LINK> m_link;
};
