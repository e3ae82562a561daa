// The HART tunnel of the central module's channel: a child DTM (an I/O
// module's) connects with a destination address that repeats its api and
// bus address, writes each HART telegram to slot 255 index 255 behind a
// three-byte head (the I/O module's slot, the index the telegram goes to,
// the index its answer is read from), and reads the answer under the
// write's invoke id. The telegram becomes a request of the communication
// object's HART request queue, which carries it to the module over this
// side's own DP-V1 transport; the write is confirmed as soon as the queue
// holds it, the read is answered when the module's reply is there.
//
// Every connect, disconnect, read and write of a child is guarded by a
// time-out: without an answer in time the child hears "timeout" and a read
// or write gives up its own request in the queue. Answers to the children
// leave on threads of their own, never on the thread of the call that made
// them ready. Destruction ends the time-outs at once, withdraws the
// connections' requests from the queue and waits for the answers in flight.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include "common/helperclass/CComCallbackMap.h"
#include "common/helperclass/CThreadCounter.h"
#include "dtmcore/IHartRequestResponse.h"
#include "dtmcore/T_HART_RESULT.h"
#include "kpxdtm/IComDPV1Communication.h"
#include "kpxdtm/IComDPV1CommunicationEvent.h"
#include "kpxdtm/T_KPX_CHANNEL_TIMING.h"
#include "dtmcore/IDPV1Communication.h"
#include "dtmcore/IDPV1CommunicationEvent.h"

class CHartRequestQueue;
class CKPXParameter;

class CKPXHartChannelCommunication : public IHartRequestResponse,
                                     public IDPV1CommunicationEvent,
                                     public IComDPV1Communication {
public:
    static constexpr BYTE HartSlot = 255;
    static constexpr BYTE HartIndex = 255;
    // The bus address a connect names without a data set.
    static constexpr BYTE DefaultBusAddress = 126;
    enum E_TIMEOUT_KIND : LONG {
        TIMEOUT_CONNECT = 1,
        TIMEOUT_DISCONNECT = 2,
        TIMEOUT_READ = 3,
        TIMEOUT_WRITE = 4
    };

    // Nothing is owned; all must outlive the object (the transport may be
    // built after it, it is used only from the first request on).
    // parameter: the central module's bus address and the data set's name.
    CKPXHartChannelCommunication(ULONG ownerId, IDPV1Communication* transport, IComDPV1CommunicationEvent* events,
                                 CKPXParameter* parameter, CHartRequestQueue* queue,
                                 T_KPX_CHANNEL_TIMING timing = T_KPX_CHANNEL_TIMING());
    // Shutdown.
    virtual ~CKPXHartChannelCommunication();
    CKPXHartChannelCommunication(const CKPXHartChannelCommunication&) = delete;
    CKPXHartChannelCommunication& operator=(const CKPXHartChannelCommunication&) = delete;

    // Refuses further requests, disarms every time-out, withdraws the
    // connections' requests from the queue and waits for the answers
    // already on their way. Returns promptly; a second call does nothing.
    void Shutdown();

    // The children's requests (through the channel core).
    bool Connect(IFdtCommunicationEvents* callback, CGUID invokeId, BYTE api, BYTE busAddress,
                 T_DPV1_CONNECT_PARAM destination) override;
    bool Disconnect(CGUID invokeId, BYTE api, BYTE busAddress, CGUID communicationReference) override;
    bool Read(CGUID invokeId, CGUID communicationReference, BYTE slot, BYTE index) override;
    bool Write(CGUID invokeId, CGUID communicationReference, BYTE slot, BYTE index, BSTR data) override;
    // The child gets no OnAbort for its own abort.
    bool Abort(CGUID communicationReference) override;

    // The transport's answers (its own connect and disconnect, and the HART
    // requests' reads and writes, which go to the queue).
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

    // A request of this object has finished and a child's read claimed it.
    bool OnHartResponse() override;

    ULONG GetOwnerId() const { return m_ownerId; }
    // Time-outs armed now.
    std::size_t GetArmedTimeouts();

private:
    struct T_TIMEOUT {
        LONG kind = 0;
        CGUID invokeId;
        // The transport's reference of the request's connection.
        CGUID communicationReference;
        std::chrono::steady_clock::time_point deadline;
    };
    using TimeoutKey = std::pair<LONG, CGUID>;

    // False when no time-out can run (the request is then declined).
    bool Arm(LONG kind, const CGUID& invokeId, const CGUID& communicationReference);
    void Disarm(LONG kind, const CGUID& invokeId);
    void DisarmAll(const CGUID& communicationReference);
    void TimerThread();
    void Expire(const T_TIMEOUT& timeout);

    // The entry under the key, taken out of the map; false when another
    // answer took it first.
    bool Claim(const CGUID& key, ConnectionCallBack& entry);
    // The work on a thread of its own, counted; false when it cannot start.
    bool StartAnswer(std::function<void()> work);
    void DeliverResult(const T_HART_RESULT& result);
    // The error a refused or failed connect reports: "dtmSpecific" with the data set's name.
    CommunicationErrorElement DataSetError();
    BYTE GetBusAddress();
    void ForgetConnection(const CGUID& communicationReference);

    const ULONG m_ownerId;
    IDPV1Communication* m_transport;
    IComDPV1CommunicationEvent* m_events;
    CKPXParameter* m_parameter;
    CHartRequestQueue* m_queue;
    const T_KPX_CHANNEL_TIMING m_timing;
    CComCallbackMap m_callbacks;
    std::atomic<bool> m_closing{false};

    std::mutex m_timeoutLock;
    std::condition_variable m_timeoutChanged;
    std::map<TimeoutKey, T_TIMEOUT> m_timeouts;
    std::thread m_timer;
    bool m_timerStop = false;

    // Transport references of the open connections, whose requests the
    // queue may still hold.
    std::mutex m_connectionLock;
    std::set<CGUID> m_connections;

    // The answer threads and the queue's notices in progress.
    CThreadCounter m_threads;
};
