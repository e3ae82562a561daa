/*
 * Two accept threads, one per listener, put new sockets into a shared connection list and give
 * each connection a thread that cuts requests out of the byte stream, gets answers from the
 * engines and sends them with the planned faults applied. The list and the open and accepted
 * counts are guarded by m_lock, while the stop flag is read atomically without it. Start opens
 * both ports before any thread runs. Stop ends the accept threads first and the connection threads
 * after them, so the list can no longer grow while it is emptied.
 */
#include "sim/CStationServer.h"

#include <algorithm>
#include <string>

#include "common/helperclass/CCriticalSectionLock.h"
#include "common/helperclass/Delegate.h"
#include "platform/net/Winsock.h"
#include "platform/win/Synch.h"

namespace zv7sim {

CStationServer::CStationServer(CServicebusEngine& servicebus, CHartEngine& hart, CFaultPlan& faults, IExchangeLog& log)
    : m_servicebus(servicebus), m_hart(hart), m_faults(faults), m_log(log)
{
    // The channel doubles as the index into m_listeners, m_accepted and m_open, so this order must
    // match the enum's values.
    m_listeners[0].channel = E_SIM_CHANNEL::Servicebus;
    m_listeners[1].channel = E_SIM_CHANNEL::Hart;
}

CStationServer::~CStationServer()
{
    Stop();
}

const char* CStationServer::ChannelName(E_SIM_CHANNEL channel)
{
    return channel == E_SIM_CHANNEL::Servicebus ? "service-bus" : "HART";
}

int CStationServer::Start(WORD servicebusPort, WORD hartPort)
{
    if (m_started)
        return WSAEINVAL;
    const WORD ports[2] = {servicebusPort, hartPort};
    for (int i = 0; i < 2; ++i) {
        const int result = m_listeners[i].socket.Listen(ports[i]);
        if (result != 0) {
            m_listeners[0].socket.Close();
            m_listeners[1].socket.Close();
            return result;
        }
    }
    // Cleared before the threads start; with the flag still set from an earlier Stop they would
    // leave their loops at once.
    InterlockedExchange(&m_stopping, 0);
    m_started = true;
    const Corvel::Delegate1<CStationServer, void, void*> work(this, &CStationServer::AcceptThread);
    for (Listener& listener : m_listeners)
        listener.thread.Start(work, &listener);
    return 0;
}

void CStationServer::Stop()
{
    if (!m_started)
        return;
    InterlockedExchange(&m_stopping, 1);
    for (Listener& listener : m_listeners) {
        if (listener.thread.IsRunning()) {
            listener.thread.Wait();
            listener.thread.Close();
        }
        listener.socket.Close();
    }
    // No new connection comes now; each ends within one poll.
    std::list<std::unique_ptr<Connection>> connections;
    {
        // The list is only swapped out under the lock. Waiting for the threads while holding it
        // would deadlock, because a connection thread takes m_lock to lower the open count before
        // it ends.
        CCriticalSectionLock lock(&m_lock);
        connections.swap(m_connections);
    }
    for (auto& connection : connections) {
        connection->thread.Wait();
        connection->thread.Close();
    }
    m_started = false;
}

WORD CStationServer::GetPort(E_SIM_CHANNEL channel) const
{
    return m_listeners[static_cast<int>(channel)].socket.Port();
}

unsigned int CStationServer::GetAcceptedCount(E_SIM_CHANNEL channel)
{
    CCriticalSectionLock lock(&m_lock);
    return m_accepted[static_cast<int>(channel)];
}

unsigned int CStationServer::GetOpenCount(E_SIM_CHANNEL channel)
{
    CCriticalSectionLock lock(&m_lock);
    return m_open[static_cast<int>(channel)];
}

bool CStationServer::IsStopping() const
{
    return __atomic_load_n(&m_stopping, __ATOMIC_SEQ_CST) != 0;
}

bool CStationServer::Pause(DWORD milliseconds)
{
    // Sleeps at most PollMs at a time so that a long delay notices a stop: 120 ms become steps of
    // 50, 50 and 20. With 0 it doesn't sleep and just reports whether the server still runs.
    while (milliseconds > 0 && !IsStopping()) {
        const DWORD step = std::min(milliseconds, PollMs);
        Sleep(step);
        milliseconds -= step;
    }
    return !IsStopping();
}

void CStationServer::ReapEndedConnections()
{
    CCriticalSectionLock lock(&m_lock);
    for (auto it = m_connections.begin(); it != m_connections.end();) {
        // A set flag means the thread has finished its last use of m_lock, so waiting for it here
        // with the lock held cannot deadlock. After the wait nothing uses the object and it may be
        // destroyed.
        if (__atomic_load_n(&(*it)->ended, __ATOMIC_SEQ_CST) != 0) {
            (*it)->thread.Wait();
            it = m_connections.erase(it);
        } else {
            ++it;
        }
    }
}

void CStationServer::AcceptThread(void* argument)
{
    Listener& listener = *static_cast<Listener*>(argument);
    const int index = static_cast<int>(listener.channel);
    const Corvel::Delegate1<CStationServer, void, void*> work(this, &CStationServer::ConnectionThread);
    while (!IsStopping()) {
        auto connection = std::make_unique<Connection>();
        const int result = listener.socket.Accept(&connection->socket, PollMs);
        // Runs after timeouts too, so ended connections are released even when no new client
        // arrives.
        ReapEndedConnections();
        if (result == WSAETIMEDOUT)
            continue;
        if (result != 0) {
            // A listener that fails keeps failing; do not spin on it.
            Pause(PollMs);
            continue;
        }
        // Small answers and split segments leave at once.
        connection->socket.SetNoDelay(true);
        connection->channel = listener.channel;
        // Held until the thread is started: the new connection thread needs this lock before it
        // can note its closing, so "opened" comes before "closed" in the log and the open count is
        // raised before it is lowered.
        CCriticalSectionLock lock(&m_lock);
        connection->number = ++m_accepted[index];
        ++m_open[index];
        m_log.Note(std::string(ChannelName(listener.channel)) + " connection " + std::to_string(connection->number) +
                   " opened");
        // The move below empties the unique_ptr, but the object stays where it is on the heap, so
        // this pointer remains valid as the thread's argument.
        Connection* started = connection.get();
        m_connections.push_back(std::move(connection));
        if (!started->thread.Start(work, started)) {
            // The lock is still held, so the last element is the one just added. Its number stays
            // used in the accepted count.
            m_connections.pop_back();
            --m_open[index];
        }
    }
}

void CStationServer::ConnectionThread(void* argument)
{
    Connection& connection = *static_cast<Connection*>(argument);
    Serve(connection);
    connection.socket.Shutdown(SD_BOTH);
    connection.socket.Close();
    {
        CCriticalSectionLock lock(&m_lock);
        --m_open[static_cast<int>(connection.channel)];
    }
    m_log.Note(std::string(ChannelName(connection.channel)) + " connection " + std::to_string(connection.number) +
               " closed");
    // Must stay the last statement: once the flag is set, an accept thread may wait for this
    // thread and destroy the connection.
    __atomic_store_n(&connection.ended, 1, __ATOMIC_SEQ_CST);
}

std::vector<BYTE> CStationServer::AnswerOf(E_SIM_CHANNEL channel, const std::vector<BYTE>& request,
                                           const T_SIM_FAULTS& faults)
{
    if (channel == E_SIM_CHANNEL::Hart)
        return m_hart.Answer(request);
    // A negative errorCode means no planned error, and a negative errorFunctionCode matches every
    // telegram. The HART channel has returned above, so planned errors don't reach it.
    if (faults.errorCode >= 0 &&
        (faults.errorFunctionCode < 0 || faults.errorFunctionCode == CServicebusEngine::FunctionCodeOf(request)))
        return CServicebusEngine::ErrorAnswer(request, static_cast<BYTE>(faults.errorCode));
    return m_servicebus.Answer(request);
}

void CStationServer::Serve(Connection& connection)
{
    const E_SIM_CHANNEL channel = connection.channel;
    std::vector<BYTE> received;
    unsigned int answers = 0;
    while (!IsStopping()) {
        const int ready = connection.socket.WaitReadable(PollMs);
        if (ready == 0)
            continue;
        BYTE chunk[ReceiveChunk];
        const int count = ready < 0 ? SOCKET_ERROR : connection.socket.Receive(chunk, sizeof(chunk));
        if (count <= 0)
            return;  // the DTM closed the connection, or it broke
        received.insert(received.end(), chunk, chunk + count);

        // One receive may bring several requests or only part of one. Complete ones are answered
        // in order; a length of 0 or one beyond the buffer leaves the bytes for the next receive.
        for (;;) {
            const std::size_t length = channel == E_SIM_CHANNEL::Servicebus
                                           ? CServicebusEngine::TelegramLength(received.data(), received.size())
                                           : CHartEngine::FrameLength(received.data(), received.size());
            if (length == 0 || length > received.size())
                break;
            const std::vector<BYTE> request(received.begin(), received.begin() + static_cast<std::ptrdiff_t>(length));
            received.erase(received.begin(), received.begin() + static_cast<std::ptrdiff_t>(length));
            m_log.Exchange(channel, true, request.data(), request.size());

            // Read anew for each request, so a changed plan takes effect from the next request on
            // an open connection.
            const T_SIM_FAULTS faults = m_faults.Get(channel);
            // The request is already logged and removed from the buffer, but it gets no answer and
            // doesn't count towards closeAfter.
            if (faults.silent)
                continue;
            std::vector<BYTE> answer = AnswerOf(channel, request, faults);
            if (!Pause(faults.delayMs))
                return;
            // Inverts one byte, so 05 goes out as FA. An offset past the end leaves the answer as
            // it is, and the log shows the altered bytes.
            if (faults.corruptOffset >= 0 && static_cast<std::size_t>(faults.corruptOffset) < answer.size())
                answer[static_cast<std::size_t>(faults.corruptOffset)] ^= 0xFF;
            // Logged before it leaves, so whoever holds the answer finds it in the log.
            m_log.Exchange(channel, false, answer.data(), answer.size());
            if (!SendAnswer(connection, answer, faults.splitSize))
                return;
            // The counter moves only while closeAfter is set: switched to 3 after five answers, it
            // still lets three more out.
            if (faults.closeAfter != 0 && ++answers >= faults.closeAfter) {
                m_log.Note(std::string(ChannelName(channel)) + " connection " + std::to_string(connection.number) +
                           " closed by the station after " + std::to_string(answers) + " answers");
                return;
            }
        }
    }
}

bool CStationServer::SendAnswer(Connection& connection, const std::vector<BYTE>& answer, unsigned int splitSize)
{
    // With 10 bytes and a splitSize of 4 the segments are 4, 4 and 2 bytes. For an empty answer
    // the step may be 0, but the loop body is not entered.
    const std::size_t segment = splitSize == 0 ? answer.size() : splitSize;
    for (std::size_t sent = 0; sent < answer.size(); sent += segment) {
        if (sent > 0 && !Pause(SplitPauseMs))
            return false;
        const std::size_t length = std::min(segment, answer.size() - sent);
        if (connection.socket.SendAll(answer.data() + sent, length, SendTimeoutMs) != 0)
            return false;
    }
    return true;
}

}  // namespace zv7sim
