// The central module's Ethernet link: DP-V1 style requests (connect,
// disconnect, write and read of a slot and index, abort) carried over two
// TCP connections to the station, the service-bus connection (index 8:
// telegrams as they are) and the HART connection (any other index: HART
// records framed for the station's Ethernet interface). Callers only queue
// a request; one worker thread serves the queue in order and reports every
// result to the event receiver, holding none of this object's locks.
//
// TCP keeps no message boundaries: an answer is complete by its own length
// (the acknowledgement E5 alone, or length byte + 3; a HART reply by its
// slave frame's byte count) and is collected across receive calls within the
// receive time-out. Bytes that nobody asked for are dropped before the next
// send, never taken as an answer.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "common/helperclass/CCriticalSection.h"
#include "common/helperclass/CGUID.h"
#include "common/helperclass/CThread.h"
#include "common/helperclass/CThreadCounter.h"
#include "common/xmlhelperclass/FdtDataTypeElements.h"
#include "platform/net/CTcpSocket.h"
#include "platform/win/WinTypes.h"
#include "dtmcore/IDPV1Communication.h"
#include "dtmcore/IDPV1CommunicationEvent.h"

// One queued request, copied into the queue whole.
struct T_SOCKET_REQUEST {
    enum E_KIND : LONG {
        Connect = 0,
        Disconnect = 1,
        Write = 2,
        Read = 3,
        Close = 4
    };

    // An empty record, to be overwritten by a queued one.
    T_SOCKET_REQUEST() = default;
    // A request of the caller, its ids copied in at once.
    T_SOCKET_REQUEST(LONG requestKind, const CGUID& invoke, const CGUID& reference)
        : kind(requestKind), invokeId(invoke), communicationReference(reference)
    {
    }

    LONG kind = Connect;
    // Null in an empty record: one made to be overwritten should not cost
    // two new GUIDs.
    CGUID invokeId{GUID{}};
    CGUID communicationReference{GUID{}};
    // Bytes to send (write); the answer is collected separately.
    BYTE data[512]{};
    LONG length = 0;
    BYTE api = 0;
    BYTE busAddress = 0;
    BYTE slot = 0;
    BYTE index = 0;
};

class CDPV1ClientSocket : public IDPV1Communication {
public:
    // The station's time limits.
    static constexpr DWORD ConnectTimeoutMs = 4000;
    static constexpr DWORD SendTimeoutMs = 4000;
    static constexpr DWORD ReceiveTimeoutMs = 20000;
    // The worker ends after this long without work; the next request starts a new one.
    static constexpr DWORD WorkerIdleMs = 10000;
    // The worker's pause after each wake-up, before it serves the queue.
    static constexpr DWORD WakeDelayMs = 100;
    // A HART reply of the header alone (the module's error) has no length of
    // its own: it is complete once no further byte follows for this long.
    static constexpr DWORD HartShortReplyMs = 500;

    // The DP-V1 index that selects the service-bus connection.
    static constexpr BYTE DefaultServicebusIndex = 8;
    static constexpr BYTE Acknowledgement = 0xE5;
    // Header ahead of the HART reply on the HART connection, not examined.
    static constexpr unsigned int HartReplyHeaderLength = 6;
    static constexpr unsigned int ReceiveBufferSize = 512;

    // Connect and disconnect results: error code 1 for a refused request.
    static constexpr LONG ErrorRefused = 1;

    // The time limits, as a seam for tests; the defaults are the station's.
    struct T_TIMES {
        DWORD connectMs = ConnectTimeoutMs;
        DWORD sendMs = SendTimeoutMs;
        DWORD receiveMs = ReceiveTimeoutMs;
        DWORD workerIdleMs = WorkerIdleMs;
        DWORD wakeDelayMs = WakeDelayMs;
        DWORD hartShortReplyMs = HartShortReplyMs;
    };

    // events: not owned, receives every result. stationAddress: the data
    // set's station address (IPv4, first octet in the most significant
    // byte), read at every connection attempt; not owned.
    CDPV1ClientSocket(IDPV1CommunicationEvent* events, const DWORD* stationAddress, LONG servicebusPort, LONG hartPort,
                      LONG servicebusIndex = DefaultServicebusIndex);
    // Stop(), then the object goes.
    virtual ~CDPV1ClientSocket();
    CDPV1ClientSocket(const CDPV1ClientSocket&) = delete;
    CDPV1ClientSocket& operator=(const CDPV1ClientSocket&) = delete;

    // Before the first request.
    void SetTimes(const T_TIMES& times) { m_times = times; }
    // Whether both connections are up; exact on the worker's own thread,
    // inside a result it reports.
    bool IsConnected() const { return __atomic_load_n(&m_connected, __ATOMIC_SEQ_CST) != 0; }

    // The wake-up pauses this transport made.
    unsigned long GetWakePauses() const { return m_wakePauses.load(std::memory_order_relaxed); }
    // The process counter (platform process counters) of every transport's pauses.
    static constexpr const char* WakePauseCounter = "dpv1.wakePauses";
    // And of the service-bus telegrams sent.
    static constexpr const char* TelegramCounter = "dpv1.servicebusTelegrams";

    // Stops the worker for good: queued requests are dropped without a
    // result, later ones are not served. Waits for the worker and closes both
    // connections, so that no result reaches the event receiver once it
    // returns; the owner calls it before the receiver starts to go. Called by
    // the worker itself (from a result) it only marks the stop: the worker
    // ends once the result returns, and the next Stop from another thread
    // waits for it. Repeating it is harmless.
    void Stop();

    // Each queues its request and answers true (false only on an exception;
    // Write also for data that is not a hex text of 1 to 240 bytes).
    bool Connect(CGUID invokeId, BYTE api, BYTE busAddress, T_DPV1_CONNECT_PARAM networkAddress) override;
    bool Disconnect(CGUID invokeId, BYTE api, BYTE busAddress, CGUID communicationReference) override;
    bool Read(CGUID invokeId, CGUID communicationReference, BYTE slot, BYTE index) override;
    bool Write(CGUID invokeId, CGUID communicationReference, BYTE slot, BYTE index, BSTR data) override;
    bool Abort(CGUID communicationReference) override;

protected:
    // Whether the worker sleeps waiting for a request (not while it looks
    // for a follow-up).
    bool IsWorkerAsleep();
    // Builds the request (first and second: api and bus address of a
    // connect or disconnect, else slot and index) and queues it; false on an
    // exception and for data longer than a request holds.
    bool QueueRequest(LONG kind, const CGUID& invokeId, const CGUID& communicationReference, BYTE first, BYTE second,
                      const BYTE* data = nullptr, unsigned int length = 0);

private:
    void QueueRequest(T_SOCKET_REQUEST&& request);
    bool NextRequest(T_SOCKET_REQUEST& request);
    // Waits for the first request after the queue ran empty; false when the
    // worker is to end (stopping, or idle for the idle time). slept: the
    // worker went to sleep for it (a request found while it still looked
    // for a follow-up did not wake it).
    bool WaitForWork(bool& slept);
    // Looks a short while for a request that follows at once, before the
    // worker goes to sleep.
    void AwaitFollowUp() const;
    void WorkerThread(void* unused);
    bool IsStopping() const;
    void Handle(const T_SOCKET_REQUEST& request);

    void OnConnect(const T_SOCKET_REQUEST& request);
    void OnDisconnect(const T_SOCKET_REQUEST& request);
    void OnWrite(const T_SOCKET_REQUEST& request);
    void OnRead(const T_SOCKET_REQUEST& request);
    void OnAbort(const T_SOCKET_REQUEST& request);
    // A read or write that cannot go out on the current connection: the
    // transaction error, the connections stay as they are.
    bool RefuseTransaction(const T_SOCKET_REQUEST& request);
    // A send or receive that failed: both connections go, then the abort
    // and the transaction error.
    void FailTransaction(const T_SOCKET_REQUEST& request);

    bool ConnectSocket(LONG port, zv7::net::CTcpSocket& socket);
    bool CheckConnection(LONG port, zv7::net::CTcpSocket& socket);
    void CloseSocket(zv7::net::CTcpSocket& socket);
    void CloseSockets();
    bool Send(const T_SOCKET_REQUEST& request, LONG port, zv7::net::CTcpSocket& socket);
    bool ReceiveServicebus(CComBSTR& data);
    bool ReceiveHart(CComBSTR& data);
    bool IsServicebus(BYTE index) const { return index == m_servicebusIndex; }

    static CommunicationErrorElement ErrorElement(LONG communicationError);

    LONG m_connected = 0;
    zv7::net::CTcpSocket m_servicebusSocket;
    zv7::net::CTcpSocket m_hartSocket;
    volatile LONG m_stopping = 0;
    CGUID m_communicationReference;
    IDPV1CommunicationEvent* m_events;
    CCriticalSection m_socketLock;
    // The queue, the worker's running mark and its idle end. The worker
    // sleeps on the condition only while the queue is empty, and a caller
    // wakes it only then: a request queued while the worker is busy costs
    // no wake-up.
    std::mutex m_queueLock;
    std::condition_variable m_queueReady;
    std::deque<T_SOCKET_REQUEST> m_queue;
    // The queue's length, written under the lock, read without it while the
    // worker looks for a follow-up request.
    std::atomic<std::size_t> m_queueLength{0};
    bool m_workerWaiting = false;
    std::atomic<unsigned long> m_wakePauses{0};
    bool m_workerRunning = false;
    CThreadCounter m_threadCounter;
    // Serialises the waiting part of Stop (the worker handle is the stopping
    // thread's alone once the stop mark is set).
    std::mutex m_stopLock;
    char m_addressText[260]{};
    const DWORD* m_stationAddress;
    LONG m_servicebusPort;
    LONG m_hartPort;
    LONG m_servicebusIndex;
    CThread m_worker;
    T_TIMES m_times;
};
