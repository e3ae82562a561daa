// A listening TCP socket for the station simulator and for tests: bound to
// one address (loopback unless told otherwise) and a port (0: a free port
// chosen by the system), handing out accepted connections as CTcpSocket.
#pragma once

#include <cstdint>

#include "platform/net/CTcpSocket.h"
#include "platform/win/WinTypes.h"

namespace zv7::net {

class CTcpListener {
public:
    CTcpListener() = default;
    ~CTcpListener();
    CTcpListener(const CTcpListener&) = delete;
    CTcpListener& operator=(const CTcpListener&) = delete;

    // Binds (with address reuse) and listens. 0 or code (WSAEADDRINUSE, ...).
    int Listen(std::uint16_t port = 0, int backlog = 16, const char* dottedAddress = "127.0.0.1");
    // The bound port in host order; 0 when not listening.
    std::uint16_t Port() const;
    bool IsListening() const { return m_fd >= 0; }
    // Waits at most timeoutMs (INFINITE: no limit) for a connection. 0 with
    // the new connection (blocking mode) in *connection, WSAETIMEDOUT, or
    // another code.
    int Accept(CTcpSocket* connection, DWORD timeoutMs);
    void Close();
    int LastError() const { return m_lastError; }

private:
    int Fail(int error);

    int m_fd = -1;
    int m_lastError = 0;
};

}  // namespace zv7::net
