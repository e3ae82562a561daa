#include "kpxdtm/CDPV1ClientSocket.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <utility>

#include "common/helperclass/CBSTRConverter.h"
#include "common/helperclass/CCriticalSectionLock.h"
#include "common/helperclass/Delegate.h"
#include "dtmcore/ZV7EthernetHARTData.h"
#include "platform/com/Bstr.h"
#include "platform/com/ComRuntime.h"
#include "platform/net/Winsock.h"
#include "platform/win/ProcessCounters.h"
#include "platform/win/Synch.h"
#include "platform/win/Threads.h"
#include "platform/win/Time.h"

namespace {

// FDT communication errors of a transaction error.
constexpr LONG CommunicationInvalidReference = 2;
constexpr LONG CommunicationNoConnection = 3;
constexpr LONG CommunicationDtmSpecific = 8;

// The data text of a HART reply: module state 4 (reply present), then the
// reply from the slave frame on; and of a reply of the header alone: module
// state 7, the module's error.
constexpr const wchar_t* HartReplyPrefix = L"0401";
constexpr const wchar_t* HartShortReplyText = L"175084";

// Bytes of the HART slave frame ahead of its data: delimiter, address (5
// bytes in a long frame, whose delimiter has the top bit set, else 1),
// command, byte count.
constexpr BYTE LongFrameBit = 0x80;

// Length of the whole reply block once enough bytes are there to tell; 0 before.
unsigned int HartReplyLength(const BYTE* bytes, unsigned int count)
{
    const unsigned int delimiter = CDPV1ClientSocket::HartReplyHeaderLength;
    if (count <= delimiter)
        return 0;
    const unsigned int address = (bytes[delimiter] & LongFrameBit) ? 5 : 1;
    const unsigned int byteCount = delimiter + 1 + address + 1;
    if (count <= byteCount)
        return 0;
    // The byte count covers status and data; the check byte follows them.
    return byteCount + 1 + bytes[byteCount] + 1;
}

// What to ask the socket for next: the whole reply once its length is known,
// else up to the byte that tells it.
unsigned int HartBytesToTell(const BYTE* bytes, unsigned int count)
{
    const unsigned int delimiter = CDPV1ClientSocket::HartReplyHeaderLength;
    if (count <= delimiter)
        return delimiter + 1;
    const unsigned int address = (bytes[delimiter] & LongFrameBit) ? 5 : 1;
    return delimiter + 1 + address + 2;
}

DWORD Remaining(DWORD start, DWORD limit)
{
    const DWORD spent = GetTickCount() - start;
    return spent >= limit ? 0 : limit - spent;
}

// How long a worker that serves at once looks for a request that follows
// or an answer that is on its way, before it sleeps.
constexpr long FollowUpWaitUs = 50;

// Looks until found() holds or lookUs have passed, giving the processor
// away between looks; whether found() held.
template <class Found>
bool LookAWhile(long lookUs, Found&& found)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(lookUs);
    while (!found()) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// What ReceiveArrived gives when nothing came within the wait.
constexpr int NothingArrived = SOCKET_ERROR - 1;

// Receives what has arrived (the socket does not block); only when nothing
// has, looks again for up to lookUs and then waits up to waitMs for it. An
// answer is mostly there by the time it is asked for, and then costs no
// wait. The bytes received, 0 when the station closed the connection,
// SOCKET_ERROR on an error, NothingArrived.
int ReceiveArrived(zv7::net::CTcpSocket& socket, BYTE* buffer, unsigned int size, DWORD waitMs, long lookUs)
{
    int received = SOCKET_ERROR;
    const bool arrived = LookAWhile(lookUs, [&] {
        received = socket.Receive(buffer, size);
        return received != SOCKET_ERROR || socket.LastError() != WSAEWOULDBLOCK;
    });
    if (arrived)
        return received;
    const int readable = socket.WaitReadable(waitMs);
    if (readable == 0)
        return NothingArrived;
    return readable == 1 ? socket.Receive(buffer, size) : SOCKET_ERROR;
}

}  // namespace

CDPV1ClientSocket::CDPV1ClientSocket(IDPV1CommunicationEvent* events, const DWORD* stationAddress, LONG servicebusPort,
                                     LONG hartPort, LONG servicebusIndex)
    : m_events(events), m_stationAddress(stationAddress), m_servicebusPort(servicebusPort), m_hartPort(hartPort),
      m_servicebusIndex(servicebusIndex)
{
}

CDPV1ClientSocket::~CDPV1ClientSocket()
{
    Stop();
}

void CDPV1ClientSocket::Stop()
{
    try {
        bool onWorker = false;
        {
            std::lock_guard<std::mutex> lock(m_queueLock);
            InterlockedExchange(&m_stopping, 1);
            // The running worker's id; an ended worker's may have been reused.
            onWorker = m_workerRunning && m_worker.GetThreadId() == GetCurrentThreadId();
        }
        m_queueReady.notify_all();
        // The worker cannot wait for its own end.
        if (onWorker)
            return;
        std::lock_guard<std::mutex> stop(m_stopLock);
        m_threadCounter.WaitForZero();
        if (m_worker.IsRunning()) {
            m_worker.Wait();
            m_worker.Close();
        }
        CloseSockets();
    } catch (...) {
    }
}

bool CDPV1ClientSocket::IsStopping() const
{
    return __atomic_load_n(&m_stopping, __ATOMIC_SEQ_CST) != 0;
}

// ---------------------------------------------------------------- requests

bool CDPV1ClientSocket::Connect(CGUID invokeId, BYTE api, BYTE busAddress, T_DPV1_CONNECT_PARAM)
{
    return QueueRequest(T_SOCKET_REQUEST::Connect, invokeId, CGUID(), api, busAddress);
}

bool CDPV1ClientSocket::Disconnect(CGUID invokeId, BYTE api, BYTE busAddress, CGUID communicationReference)
{
    return QueueRequest(T_SOCKET_REQUEST::Disconnect, invokeId, communicationReference, api, busAddress);
}

bool CDPV1ClientSocket::Read(CGUID invokeId, CGUID communicationReference, BYTE slot, BYTE index)
{
    return QueueRequest(T_SOCKET_REQUEST::Read, invokeId, communicationReference, slot, index);
}

bool CDPV1ClientSocket::Write(CGUID invokeId, CGUID communicationReference, BYTE slot, BYTE index, BSTR data)
{
    try {
        BYTE bytes[CBSTRConverter::MaxBytes];
        BYTE count = sizeof(bytes);
        const CComBSTR text(static_cast<int>(SysStringLen(data)), data);
        if (!CBSTRConverter().BSTRToByteArray(text, bytes, count) || count == 0)
            return false;
        if (IsServicebus(index))
            return QueueRequest(T_SOCKET_REQUEST::Write, invokeId, communicationReference, slot, index, bytes, count);
        const ZV7EthernetHARTData frame(bytes, count, slot, index);
        return QueueRequest(T_SOCKET_REQUEST::Write, invokeId, communicationReference, slot, index, frame.GetFrame(),
                            frame.GetFrameLength());
    } catch (...) {
        return false;
    }
}

bool CDPV1ClientSocket::Abort(CGUID communicationReference)
{
    return QueueRequest(T_SOCKET_REQUEST::Close, CGUID(), communicationReference, 0, 0);
}

// ------------------------------------------------------------------ worker

bool CDPV1ClientSocket::QueueRequest(LONG kind, const CGUID& invokeId, const CGUID& communicationReference, BYTE first,
                                     BYTE second, const BYTE* data, unsigned int length)
{
    // Data that does not fit the request would go out cut short: refused.
    if (data != nullptr && length > sizeof(T_SOCKET_REQUEST::data))
        return false;
    try {
        T_SOCKET_REQUEST request(kind, invokeId, communicationReference);
        // Connect and disconnect carry api and bus address, read and write slot and index.
        const bool connection = kind == T_SOCKET_REQUEST::Connect || kind == T_SOCKET_REQUEST::Disconnect;
        (connection ? request.api : request.slot) = first;
        (connection ? request.busAddress : request.index) = second;
        if (data != nullptr) {
            std::memcpy(request.data, data, length);
            request.length = static_cast<LONG>(length);
        }
        QueueRequest(std::move(request));
        return true;
    } catch (...) {
        return false;
    }
}

void CDPV1ClientSocket::QueueRequest(T_SOCKET_REQUEST&& request)
{
    std::unique_lock<std::mutex> lock(m_queueLock);
    if (IsStopping())
        return;
    if (!m_workerRunning) {
        // A worker that ended on its idle time-out is gone or about to be:
        // it takes the queue lock no more, so the wait is short.
        if (m_worker.IsRunning()) {
            m_worker.Wait();
            m_worker.Close();
        }
        const Corvel::Delegate1<CDPV1ClientSocket, void, void*> work(this, &CDPV1ClientSocket::WorkerThread);
        if (m_worker.Start(work, nullptr)) {
            m_workerRunning = true;
            m_threadCounter.Increment();
        }
    }
    // Without a worker the request waits for the next one to start.
    m_queue.push_back(std::move(request));
    m_queueLength.store(m_queue.size(), std::memory_order_release);
    // A busy worker finds the request when it looks at the queue again.
    const bool wake = m_workerWaiting;
    lock.unlock();
    if (wake)
        m_queueReady.notify_one();
}

bool CDPV1ClientSocket::NextRequest(T_SOCKET_REQUEST& request)
{
    std::lock_guard<std::mutex> lock(m_queueLock);
    if (IsStopping() || m_queue.empty())
        return false;
    request = std::move(m_queue.front());
    m_queue.pop_front();
    m_queueLength.store(m_queue.size(), std::memory_order_release);
    return true;
}

void CDPV1ClientSocket::AwaitFollowUp() const
{
    // A caller mostly answers a result with its next request within
    // microseconds: the service bus reads the answer right after its write
    // went out, the request queues send their next telegram from an answer.
    // Such a request is served by the worker that is still awake, without
    // a new wake-up and its pause.
    LookAWhile(FollowUpWaitUs, [this] { return m_queueLength.load(std::memory_order_acquire) != 0 || IsStopping(); });
}

bool CDPV1ClientSocket::IsWorkerAsleep()
{
    std::lock_guard<std::mutex> lock(m_queueLock);
    return m_workerWaiting;
}

bool CDPV1ClientSocket::WaitForWork(bool& slept)
{
    AwaitFollowUp();
    std::unique_lock<std::mutex> lock(m_queueLock);
    slept = false;
    if (IsStopping())
        return false;
    if (!m_queue.empty())
        return true;
    slept = true;
    m_workerWaiting = true;
    const bool woken = m_queueReady.wait_for(lock, std::chrono::milliseconds(m_times.workerIdleMs),
                                             [this] { return IsStopping() || !m_queue.empty(); });
    m_workerWaiting = false;
    if (IsStopping())
        return false;
    // Idle for the whole time: the worker ends, under the lock, so that the
    // next request starts a new one.
    if (!woken)
        m_workerRunning = false;
    return woken;
}

void CDPV1ClientSocket::WorkerThread(void*)
{
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    try {
        T_SOCKET_REQUEST request;
        // A new worker was started by a request: that is its wake-up.
        bool slept = true;
        while (slept || WaitForWork(slept)) {
            if (slept && m_times.wakeDelayMs > 0) {
                m_wakePauses.fetch_add(1, std::memory_order_relaxed);
                zv7::win::AddToProcessCounter(WakePauseCounter);
                Sleep(m_times.wakeDelayMs);
            }
            slept = false;
            while (NextRequest(request))
                Handle(request);
            if (IsStopping())
                break;
        }
    } catch (...) {
        std::lock_guard<std::mutex> lock(m_queueLock);
        m_workerRunning = false;
    }
    CoUninitialize();
    m_threadCounter.Decrement();
}

void CDPV1ClientSocket::Handle(const T_SOCKET_REQUEST& request)
{
    try {
        switch (request.kind) {
        case T_SOCKET_REQUEST::Connect: OnConnect(request); break;
        case T_SOCKET_REQUEST::Disconnect: OnDisconnect(request); break;
        case T_SOCKET_REQUEST::Write: OnWrite(request); break;
        case T_SOCKET_REQUEST::Read: OnRead(request); break;
        case T_SOCKET_REQUEST::Close: OnAbort(request); break;
        default: break;
        }
    } catch (...) {
    }
}

// ---------------------------------------------------------------- handlers

CommunicationErrorElement CDPV1ClientSocket::ErrorElement(LONG communicationError)
{
    return CommunicationErrorElement(communicationError);
}

void CDPV1ClientSocket::OnConnect(const T_SOCKET_REQUEST& request)
{
    const T_DPV1_CONNECT_PARAM notPresent;
    // Connected already: the caller gets the connection it has, so that no
    // connect stays unanswered.
    if (m_connected == 0) {
        const bool connected =
            ConnectSocket(m_servicebusPort, m_servicebusSocket) && ConnectSocket(m_hartPort, m_hartSocket);
        if (!connected) {
            CloseSockets();
            m_events->OnConnectResponse(request.invokeId, DPV1_RESPONSE_CONNECT, ErrorRefused, m_communicationReference,
                                        request.api, request.busAddress, notPresent, notPresent,
                                        ErrorElement(CommunicationDtmSpecific));
            return;
        }
        m_communicationReference.Generate();
        m_connected = 1;
    }
    m_events->OnConnectResponse(request.invokeId, DPV1_RESPONSE_CONNECT, 0, m_communicationReference, request.api,
                                request.busAddress, notPresent, notPresent, ErrorElement(CommunicationDtmSpecific));
}

void CDPV1ClientSocket::OnDisconnect(const T_SOCKET_REQUEST& request)
{
    // A disconnect of the connection that is already gone (after an abort)
    // succeeds as well; one naming another connection is refused.
    const bool current = request.communicationReference == m_communicationReference;
    if (current)
        CloseSockets();
    m_events->OnDisconnectResponse(request.invokeId, DPV1_RESPONSE_DISCONNECT, request.communicationReference,
                                   request.api, request.busAddress, current ? 0 : ErrorRefused,
                                   ErrorElement(CommunicationDtmSpecific));
}

bool CDPV1ClientSocket::RefuseTransaction(const T_SOCKET_REQUEST& request)
{
    if (m_connected == 0) {
        m_events->OnTransactionError(request.invokeId, ErrorElement(CommunicationNoConnection));
        return true;
    }
    if (request.communicationReference != m_communicationReference) {
        m_events->OnTransactionError(request.invokeId, ErrorElement(CommunicationInvalidReference));
        return true;
    }
    return false;
}

void CDPV1ClientSocket::FailTransaction(const T_SOCKET_REQUEST& request)
{
    CloseSockets();
    // The loss first: a receiver that answers the failed transaction with
    // its next request then sends it over a new connection, not the lost one.
    m_events->OnAbort(request.communicationReference);
    m_events->OnTransactionError(request.invokeId, ErrorElement(CommunicationDtmSpecific));
}

void CDPV1ClientSocket::OnWrite(const T_SOCKET_REQUEST& request)
{
    if (RefuseTransaction(request))
        return;
    const bool sent = IsServicebus(request.index) ? Send(request, m_servicebusPort, m_servicebusSocket)
                                                  : Send(request, m_hartPort, m_hartSocket);
    if (!sent) {
        FailTransaction(request);
        return;
    }
    if (IsServicebus(request.index))
        zv7::win::AddToProcessCounter(TelegramCounter);
    m_events->OnWriteResponse(request.invokeId, DPV1_RESPONSE_WRITE, request.communicationReference, request.slot,
                              request.index, 0);
}

void CDPV1ClientSocket::OnRead(const T_SOCKET_REQUEST& request)
{
    if (RefuseTransaction(request))
        return;
    CComBSTR data;
    const bool received = IsServicebus(request.index) ? ReceiveServicebus(data) : ReceiveHart(data);
    if (!received) {
        FailTransaction(request);
        return;
    }
    m_events->OnReadResponse(request.invokeId, DPV1_RESPONSE_READ, request.communicationReference, request.slot,
                             request.index, 0, data);
}

void CDPV1ClientSocket::OnAbort(const T_SOCKET_REQUEST& request)
{
    // An abort of a connection that was already replaced leaves the new one alone.
    if (request.communicationReference != m_communicationReference)
        return;
    CloseSockets();
}

// ----------------------------------------------------------------- sockets

bool CDPV1ClientSocket::ConnectSocket(LONG port, zv7::net::CTcpSocket& socket)
{
    CCriticalSectionLock lock(&m_socketLock);
    const DWORD address = m_stationAddress != nullptr ? *m_stationAddress : 0;
    std::snprintf(m_addressText, sizeof(m_addressText), "%i.%i.%i.%i", static_cast<int>((address >> 24) & 0xFF),
                  static_cast<int>((address >> 16) & 0xFF), static_cast<int>((address >> 8) & 0xFF),
                  static_cast<int>(address & 0xFF));
    socket.Close();
    if (port < 1 || port > 65535)
        return false;
    return socket.Connect(m_addressText, static_cast<std::uint16_t>(port), m_times.connectMs) == 0;
}

bool CDPV1ClientSocket::CheckConnection(LONG port, zv7::net::CTcpSocket& socket)
{
    const int readable = socket.IsValid() ? socket.WaitReadable(0) : SOCKET_ERROR;
    if (readable == 0)
        return true;
    // Readable before anything was asked: the station closed the connection,
    // or sent bytes nobody waits for. Stale bytes are dropped; a closed
    // connection is opened again on the same port.
    bool closed = readable < 0 || socket.IsPeerClosed();
    while (!closed && socket.WaitReadable(0) == 1) {
        BYTE stale[ReceiveBufferSize];
        closed = socket.Receive(stale, sizeof(stale)) <= 0;
    }
    if (!closed)
        return true;
    CloseSocket(socket);
    return ConnectSocket(port, socket);
}

void CDPV1ClientSocket::CloseSocket(zv7::net::CTcpSocket& socket)
{
    CCriticalSectionLock lock(&m_socketLock);
    if (socket.IsValid()) {
        socket.Shutdown(SD_BOTH);
        socket.Close();
    }
}

void CDPV1ClientSocket::CloseSockets()
{
    CloseSocket(m_hartSocket);
    CloseSocket(m_servicebusSocket);
    m_connected = 0;
}

bool CDPV1ClientSocket::Send(const T_SOCKET_REQUEST& request, LONG port, zv7::net::CTcpSocket& socket)
{
    if (!CheckConnection(port, socket))
        return false;
    // The socket does not block: a telegram normally leaves with the first
    // send; what a full send buffer holds back waits within the send limit.
    const std::size_t length = static_cast<std::size_t>(request.length);
    const int sent = socket.Send(request.data, length);
    if (sent == SOCKET_ERROR && socket.LastError() != WSAEWOULDBLOCK)
        return false;
    const std::size_t done = sent > 0 ? static_cast<std::size_t>(sent) : 0;
    return done == length || socket.SendAll(request.data + done, length - done, m_times.sendMs) == 0;
}

bool CDPV1ClientSocket::ReceiveServicebus(CComBSTR& data)
{
    const DWORD start = GetTickCount();
    BYTE answer[ReceiveBufferSize];
    unsigned int count = 0;
    // Up to the length byte first; then the rest of what it announces.
    unsigned int wanted = 3;
    while (count < wanted) {
        const int received = ReceiveArrived(m_servicebusSocket, answer + count, wanted - count,
                                            Remaining(start, m_times.receiveMs), FollowUpWaitUs);
        if (received < 0)
            return false;
        if (received == 0) {
            // Closed by the station before it answered: an empty answer; the
            // next send opens the connection again. Closed inside an answer:
            // the answer is lost.
            if (count != 0)
                return false;
            data.Empty();
            return true;
        }
        count += static_cast<unsigned int>(received);
        if (count == 1 && answer[0] == Acknowledgement)
            break;
        if (count >= 3)
            wanted = 3u + answer[2];
        if (wanted > CBSTRConverter::MaxBytes)
            return false;  // longer than any answer record holds
    }
    CComBSTR text;
    if (!CBSTRConverter().ByteArrayToBSTR(answer, static_cast<BYTE>(count), text))
        return false;
    data = text;
    return true;
}

bool CDPV1ClientSocket::ReceiveHart(CComBSTR& data)
{
    const DWORD start = GetTickCount();
    BYTE reply[ReceiveBufferSize];
    unsigned int count = 0;
    for (;;) {
        const unsigned int length = HartReplyLength(reply, count);
        if (length > CBSTRConverter::MaxBytes)
            return false;
        if (length != 0 && count >= length)
            break;
        const bool headerOnly = count > 0 && count <= HartReplyHeaderLength;
        DWORD wait = Remaining(start, m_times.receiveMs);
        if (headerOnly)
            wait = std::min(wait, m_times.hartShortReplyMs);
        const unsigned int wanted = length != 0 ? length : HartBytesToTell(reply, count);
        const int received = ReceiveArrived(m_hartSocket, reply + count, wanted - count, wait, FollowUpWaitUs);
        if (received == NothingArrived && headerOnly && wait > 0)
            break;  // the header alone: the module's error
        if (received <= 0)
            return false;
        count += static_cast<unsigned int>(received);
    }
    if (count <= HartReplyHeaderLength) {
        data = HartShortReplyText;
        return true;
    }
    CComBSTR text;
    if (!CBSTRConverter().ByteArrayToBSTR(reply + HartReplyHeaderLength,
                                          static_cast<BYTE>(count - HartReplyHeaderLength), text))
        return false;
    data = HartReplyPrefix;
    data.Append(text.m_str);
    return true;
}
