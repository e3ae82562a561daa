// A client process's channel to one local server: the calls of all its
// threads go out over one socket, each with a call id. One of the waiting
// callers at a time reads the socket and hands every reply that is not its
// own to the thread that waits for it; when it has its own, the next waiting
// caller reads on. A single caller thus takes its reply off the socket
// itself, with no thread in between. When the server goes away every
// waiting call and every later one answers RPC_E_DISCONNECTED, so that no
// caller hangs on a dead server. A server that stops answering
// (hung or stopped) makes a call answer RPC_E_TIMEOUT after the reply limit;
// the channel is then broken, so that the next activation connects afresh.
#pragma once

#include "platform/com/CWireWriter.h"
#include "platform/com/HResult.h"
#include "platform/com/LocalSocket.h"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace zv7::com {

class CLocalServerConnection {
public:
    // Takes over a connected socket. replyLimitMs: how long a call waits.
    CLocalServerConnection(int fd, DWORD replyLimitMs);
    ~CLocalServerConnection();
    CLocalServerConnection(const CLocalServerConnection&) = delete;
    CLocalServerConnection& operator=(const CLocalServerConnection&) = delete;

    // Sends a message of `kind` with `body` and waits for its reply: the
    // reply's result, its body in *reply. Waits at most the reply limit, or
    // limitMs when that is shorter (0: the reply limit).
    HRESULT Request(std::uint8_t kind, const CWireWriter& body, std::vector<std::uint8_t>* reply, DWORD limitMs = 0);
    // Sends a message that gets no reply.
    void Post(std::uint8_t kind, const CWireWriter& body);

    // Also true once the server has closed its end while no call waited.
    bool IsBroken() const;
    std::uint32_t ServerProcessId() const { return m_serverPid; }

private:
    struct Pending {
        bool done = false;
        HRESULT result = RPC_E_DISCONNECTED;
        std::vector<std::uint8_t> body;
    };

    bool Send(std::uint8_t kind, std::uint32_t callId, const CWireWriter& body);
    // Reads one frame as the channel's reader and hands its reply to the
    // call it answers. Called and returns with m_mutex held through lock.
    // False when the caller's deadline passed first. waitBySocket: the
    // socket's receive limit ends the wait for the first byte.
    bool ReadOneReply(std::unique_lock<std::mutex>& lock, std::chrono::steady_clock::time_point deadline,
                      bool waitBySocket);
    // Every waiting call answers RPC_E_DISCONNECTED; with m_mutex held.
    void FailAllLocked();
    void Break();

    int m_fd;
    DWORD m_replyLimitMs;
    std::uint32_t m_serverPid = 0;
    std::mutex m_writeMutex;
    mutable std::mutex m_mutex;
    std::condition_variable m_replied;
    std::map<std::uint32_t, Pending*> m_pending;
    std::uint32_t m_nextCallId = 1;
    mutable bool m_broken = false;
    // A caller reads the socket now; only it touches the receiver and frame.
    bool m_reading = false;
    detail::CFrameReceiver m_receiver;
    std::vector<std::uint8_t> m_frame;
};

}  // namespace zv7::com
