#include "platform/com/CLocalServerConnection.h"

#include "platform/com/CWireReader.h"
#include "platform/com/LocalServer.h"
#include "platform/com/LocalSocket.h"
#include "platform/com/Utf8.h"

#include <string>

namespace zv7::com {

CLocalServerConnection::CLocalServerConnection(int fd, DWORD replyLimitMs) : m_fd(fd), m_replyLimitMs(replyLimitMs)
{
    std::uint32_t uid = 0;
    detail::PeerCredentials(fd, &uid, &m_serverPid);
    detail::SetReceiveLimit(fd, replyLimitMs);
}

CLocalServerConnection::~CLocalServerConnection()
{
    // Every call holds the channel: none waits any more.
    detail::CloseSocket(m_fd);
}

bool CLocalServerConnection::IsBroken() const
{
    std::lock_guard lock(m_mutex);
    // Nobody reads while no call waits: a server that has gone is seen here,
    // so that the next activation connects afresh.
    if (!m_broken && !m_reading && m_pending.empty() && detail::PeerHasGone(m_fd))
        m_broken = true;
    return m_broken;
}

bool CLocalServerConnection::Send(std::uint8_t kind, std::uint32_t callId, const CWireWriter& body)
{
    const std::uint8_t head[5] = {kind, static_cast<std::uint8_t>(callId), static_cast<std::uint8_t>(callId >> 8),
                                  static_cast<std::uint8_t>(callId >> 16), static_cast<std::uint8_t>(callId >> 24)};
    std::lock_guard lock(m_writeMutex);
    return detail::SendFrame(m_fd, head, body.Bytes());
}

HRESULT CLocalServerConnection::Request(std::uint8_t kind, const CWireWriter& body, std::vector<std::uint8_t>* reply,
                                        DWORD limitMs)
{
    if (body.Bytes().size() + 5 > LocalServerMaxFrameBytes)
        return RPC_E_INVALID_DATA;
    Pending pending;
    std::uint32_t callId;
    {
        std::lock_guard lock(m_mutex);
        if (m_broken)
            return RPC_E_DISCONNECTED;
        callId = m_nextCallId++;
        if (m_nextCallId == 0)
            m_nextCallId = 1;
        m_pending[callId] = &pending;
    }
    bool sent = false;
    try {
        sent = Send(kind, callId, body);
    } catch (...) {
        // `pending` lives on this stack: it must leave the table before the
        // exception does.
        std::lock_guard lock(m_mutex);
        m_pending.erase(callId);
        throw;
    }
    if (!sent)
        Break();
    const DWORD waitMs = limitMs > 0 && limitMs < m_replyLimitMs ? limitMs : m_replyLimitMs;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    std::unique_lock lock(m_mutex);
    bool first = true;
    while (!pending.done) {
        // The first caller that finds nobody reading reads for all; the
        // others wait until their reply is handed over or the reader's role
        // is free again.
        // A call with the whole reply limit that reads first lets the socket's
        // limit end its wait.
        const bool inTime = m_reading ? m_replied.wait_until(lock, deadline) == std::cv_status::no_timeout
                                      : ReadOneReply(lock, deadline, waitMs == m_replyLimitMs && first);
        first = false;
        if (!inTime && !pending.done) {
            // The server holds the call past the limit: the caller gets its
            // answer, and the channel goes, so that no later call waits on it.
            m_pending.erase(callId);
            lock.unlock();
            Break();
            return RPC_E_TIMEOUT;
        }
    }
    if (reply)
        *reply = std::move(pending.body);
    return pending.result;
}

bool CLocalServerConnection::ReadOneReply(std::unique_lock<std::mutex>& lock,
                                          std::chrono::steady_clock::time_point deadline, bool waitBySocket)
{
    m_reading = true;
    lock.unlock();
    const detail::FrameResult result =
        m_receiver.Receive(m_fd, m_frame, LocalServerMaxFrameBytes, 0, &deadline, waitBySocket);
    lock.lock();
    m_reading = false;
    // Wakes the caller whose reply came, and lets another waiting caller
    // read on.
    m_replied.notify_all();
    if (result == detail::FrameResult::TimedOut)
        return false;
    CWireReader reader(m_frame.data(), m_frame.size());
    std::uint8_t kind = 0;
    std::uint32_t callId = 0;
    std::int32_t answer = 0;
    std::wstring reason;
    if (result != detail::FrameResult::Ok || !reader.ReadU8(kind) ||
        (kind != detail::WIRE_REPLY && kind != detail::WIRE_REPLY_WITH_REASON) || !reader.ReadU32(callId) ||
        !reader.ReadI32(answer) || (kind == detail::WIRE_REPLY_WITH_REASON && !reader.ReadText(reason))) {
        // The server has gone (or sent what no server sends).
        FailAllLocked();
        lock.unlock();
        detail::ShutdownSocket(m_fd);
        lock.lock();
        return true;
    }
    if (!reason.empty())
        detail::NoteLocalServerFailure(WideToUtf8(reason));
    auto it = m_pending.find(callId);
    if (it != m_pending.end()) {
        const std::size_t used = m_frame.size() - reader.Remaining();
        it->second->body.assign(m_frame.begin() + static_cast<std::ptrdiff_t>(used), m_frame.end());
        it->second->result = answer;
        it->second->done = true;
        m_pending.erase(it);
    }
    return true;
}

void CLocalServerConnection::Post(std::uint8_t kind, const CWireWriter& body)
{
    if (!IsBroken() && !Send(kind, 0, body))
        Break();
}

void CLocalServerConnection::FailAllLocked()
{
    m_broken = true;
    for (auto& [id, pending] : m_pending) {
        pending->result = RPC_E_DISCONNECTED;
        pending->done = true;
    }
    m_pending.clear();
    m_replied.notify_all();
}

void CLocalServerConnection::Break()
{
    // Answers every waiting call, and ends a read in progress.
    {
        std::lock_guard lock(m_mutex);
        FailAllLocked();
    }
    detail::ShutdownSocket(m_fd);
}

}  // namespace zv7::com
