// The server side of one local-server class: listens on the class's socket,
// admits only clients of the server's own user, and serves each client's
// messages. Each client has threads of its own, so one client's threads and
// different clients are served at the same time. What a client
// holds (object references, server locks) is dropped when its connection
// closes.
#pragma once

#include "platform/com/Guid.h"
#include "platform/com/HResult.h"

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace zv7::com {

class CLocalServerClient;

class CLocalServerListener {
public:
    // Opens the class's socket; null with *result set when it cannot listen
    // (unsafe runtime folder, or another server process serves the class).
    static std::unique_ptr<CLocalServerListener> Start(REFCLSID clsid, HRESULT* result);
    // Closes the socket and every client connection; waits for their readers.
    ~CLocalServerListener();
    CLocalServerListener(const CLocalServerListener&) = delete;
    CLocalServerListener& operator=(const CLocalServerListener&) = delete;

    // Clients connected now (for tests).
    std::size_t ClientCount() const;

private:
    CLocalServerListener(std::string path, int fd, std::uint64_t inode);
    void AcceptLoop();
    void ReapEndedClients();

    std::string m_path;
    int m_fd;
    std::uint64_t m_inode;
    std::atomic<bool> m_stopping{false};
    mutable std::mutex m_mutex;
    std::list<std::shared_ptr<CLocalServerClient>> m_clients;
    std::thread m_acceptor;
};

}  // namespace zv7::com
