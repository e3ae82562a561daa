// A client process's channel to one local server: the calls of all its
// threads go out over one socket, each with a call id, and a reader thread
// hands every reply to the thread that waits for it. When the server goes
// away every waiting call and every later one answers RPC_E_DISCONNECTED,
// so that no caller hangs on a dead server. A server that stops answering
// (hung or stopped) makes a call answer RPC_E_TIMEOUT after the reply limit;
// the channel is then broken, so that the next activation connects afresh.
#pragma once

#include "platform/com/CWireWriter.h"
#include "platform/com/HResult.h"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace zv7::com {

class CLocalServerConnection {
public:
    // Takes over a connected socket and starts its reader (std::system_error
    // when no thread can start). replyLimitMs: how long a call waits.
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

    bool IsBroken() const;
    std::uint32_t ServerProcessId() const { return m_serverPid; }

private:
    struct Pending {
        bool done = false;
        HRESULT result = RPC_E_DISCONNECTED;
        std::vector<std::uint8_t> body;
    };

    bool Send(std::uint8_t kind, std::uint32_t callId, const CWireWriter& body);
    void ReadLoop();
    void Break();

    int m_fd;
    DWORD m_replyLimitMs;
    std::uint32_t m_serverPid = 0;
    std::mutex m_writeMutex;
    mutable std::mutex m_mutex;
    std::condition_variable m_replied;
    std::map<std::uint32_t, Pending*> m_pending;
    std::uint32_t m_nextCallId = 1;
    bool m_broken = false;
    std::thread m_reader;
};

}  // namespace zv7::com
