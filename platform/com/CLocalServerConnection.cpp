#include "platform/com/CLocalServerConnection.h"

#include "platform/com/CWireReader.h"
#include "platform/com/LocalServer.h"
#include "platform/com/LocalSocket.h"

namespace zv7::com {

CLocalServerConnection::CLocalServerConnection(int fd, DWORD replyLimitMs) : m_fd(fd), m_replyLimitMs(replyLimitMs) {
    std::uint32_t uid = 0;
    detail::PeerCredentials(fd, &uid, &m_serverPid);
    try {
        m_reader = std::thread([this] { ReadLoop(); });
    } catch (...) {
        detail::CloseSocket(fd);
        throw;
    }
}

CLocalServerConnection::~CLocalServerConnection() {
    detail::ShutdownSocket(m_fd);
    if (m_reader.joinable()) m_reader.join();
    detail::CloseSocket(m_fd);
}

bool CLocalServerConnection::IsBroken() const {
    std::lock_guard lock(m_mutex);
    return m_broken;
}

bool CLocalServerConnection::Send(std::uint8_t kind, std::uint32_t callId, const CWireWriter& body) {
    std::vector<std::uint8_t> payload;
    payload.reserve(5 + body.Bytes().size());
    CWireWriter head;
    head.WriteU8(kind);
    head.WriteU32(callId);
    payload = head.Bytes();
    payload.insert(payload.end(), body.Bytes().begin(), body.Bytes().end());
    std::lock_guard lock(m_writeMutex);
    return detail::SendFrame(m_fd, payload);
}

HRESULT CLocalServerConnection::Request(std::uint8_t kind, const CWireWriter& body, std::vector<std::uint8_t>* reply,
                                        DWORD limitMs) {
    if (body.Bytes().size() + 5 > LocalServerMaxFrameBytes) return RPC_E_INVALID_DATA;
    Pending pending;
    std::uint32_t callId;
    {
        std::lock_guard lock(m_mutex);
        if (m_broken) return RPC_E_DISCONNECTED;
        callId = m_nextCallId++;
        if (m_nextCallId == 0) m_nextCallId = 1;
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
    if (!sent) Break();
    const DWORD waitMs = limitMs > 0 && limitMs < m_replyLimitMs ? limitMs : m_replyLimitMs;
    std::unique_lock lock(m_mutex);
    if (!m_replied.wait_for(lock, std::chrono::milliseconds(waitMs), [&] { return pending.done; })) {
        // The server holds the call past the limit: the caller gets its
        // answer, and the channel goes, so that no later call waits on it.
        m_pending.erase(callId);
        lock.unlock();
        Break();
        return RPC_E_TIMEOUT;
    }
    if (reply) *reply = std::move(pending.body);
    return pending.result;
}

void CLocalServerConnection::Post(std::uint8_t kind, const CWireWriter& body) {
    if (!IsBroken() && !Send(kind, 0, body)) Break();
}

void CLocalServerConnection::Break() {
    // Ends the reader too, which answers every waiting call.
    {
        std::lock_guard lock(m_mutex);
        m_broken = true;
    }
    detail::ShutdownSocket(m_fd);
}

void CLocalServerConnection::ReadLoop() {
    std::vector<std::uint8_t> frame;
    while (detail::ReceiveFrame(m_fd, frame, LocalServerMaxFrameBytes) == detail::FrameResult::Ok) {
        CWireReader reader(frame.data(), frame.size());
        std::uint8_t kind = 0;
        std::uint32_t callId = 0;
        std::int32_t result = 0;
        if (!reader.ReadU8(kind) || kind != detail::WIRE_REPLY || !reader.ReadU32(callId) || !reader.ReadI32(result))
            break;
        std::lock_guard lock(m_mutex);
        auto it = m_pending.find(callId);
        if (it == m_pending.end()) continue;
        const std::size_t used = frame.size() - reader.Remaining();
        it->second->body.assign(frame.begin() + static_cast<std::ptrdiff_t>(used), frame.end());
        it->second->result = result;
        it->second->done = true;
        m_pending.erase(it);
        m_replied.notify_all();
    }
    std::lock_guard lock(m_mutex);
    m_broken = true;
    for (auto& [id, pending] : m_pending) {
        pending->result = RPC_E_DISCONNECTED;
        pending->done = true;
    }
    m_pending.clear();
    m_replied.notify_all();
}

}  // namespace zv7::com
