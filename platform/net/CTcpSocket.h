// One TCP connection end (IPv4) over the platform's sockets: the client
// side that the station transport opens, or an accepted connection of
// CTcpListener. Every failing call gives a Windows Sockets code
// (platform/net/Winsock.h) and also leaves it in WSAGetLastError and
// LastError(). Sending never raises SIGPIPE. Not copied; moved.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/net/Winsock.h"
#include "platform/win/WinTypes.h"

namespace zv7::net {

class CTcpSocket {
public:
    CTcpSocket() = default;
    ~CTcpSocket();
    CTcpSocket(CTcpSocket&& other) noexcept;
    CTcpSocket& operator=(CTcpSocket&& other) noexcept;
    CTcpSocket(const CTcpSocket&) = delete;
    CTcpSocket& operator=(const CTcpSocket&) = delete;

    // A new stream socket; a socket held before is closed first. 0 or code.
    int Create();
    bool IsValid() const { return m_fd >= 0; }

    // 0 or code.
    int SetNonBlocking(bool nonBlocking);
    int SetNoDelay(bool noDelay);

    // Starts connecting to the address (most significant byte first, as
    // ParseIPv4 gives it) or dotted text: 0 when connected at once,
    // WSAEWOULDBLOCK while a non-blocking connect is under way, else the
    // code. Creates the socket when none is held.
    int StartConnect(std::uint32_t address, std::uint16_t port);
    int StartConnect(const char* dottedAddress, std::uint16_t port);
    // The whole connect with a time-out: creates the socket when none is
    // held, switches it to non-blocking (it stays so), starts the connect,
    // waits until it is writable and reads the result with SO_ERROR. 0,
    // WSAETIMEDOUT, WSAECONNREFUSED, ...
    int Connect(std::uint32_t address, std::uint16_t port, DWORD timeoutMs);
    int Connect(const char* dottedAddress, std::uint16_t port, DWORD timeoutMs);
    // The pending error of the socket (SO_ERROR), cleared by reading: the
    // result of a non-blocking connect once the socket is writable.
    int GetPendingError();

    // 1 when ready, 0 when the time ran out, SOCKET_ERROR on failure. As with
    // select, a socket with an error or a closed peer counts as readable and
    // writable. INFINITE waits without limit.
    int WaitReadable(DWORD timeoutMs);
    int WaitWritable(DWORD timeoutMs);

    // One send call: the bytes taken (maybe fewer than length) or
    // SOCKET_ERROR (WSAEWOULDBLOCK when a non-blocking socket is full).
    int Send(const void* data, std::size_t length);
    // Sends every byte, continuing after partial sends, within timeoutMs for
    // the whole transfer. 0 or code (WSAETIMEDOUT).
    int SendAll(const void* data, std::size_t length, DWORD timeoutMs);
    // One receive call: the bytes received, 0 when the peer has closed, or
    // SOCKET_ERROR.
    int Receive(void* buffer, std::size_t size);
    // Receives exactly length bytes within timeoutMs for the whole transfer.
    // 0 or code: WSAETIMEDOUT, WSAEDISCON when the peer closed first.
    int ReceiveExact(void* buffer, std::size_t length, DWORD timeoutMs);
    // Copies waiting bytes without taking them: count, 0 for a closed peer,
    // SOCKET_ERROR (WSAEWOULDBLOCK when nothing waits).
    int Peek(void* buffer, std::size_t size);
    // True when the peer has closed or reset the connection; waiting bytes
    // are left in place.
    bool IsPeerClosed();

    // SD_RECEIVE, SD_SEND or SD_BOTH. 0 or code.
    int Shutdown(int how);
    void Close();

    // Ports in host order; 0 when unknown.
    std::uint16_t LocalPort() const;
    std::uint16_t PeerPort() const;
    int LastError() const { return m_lastError; }

private:
    friend class CTcpListener;
    explicit CTcpSocket(int fd) : m_fd(fd) { }
    int Fail(int error);
    int Wait(short events, DWORD timeoutMs);
    // One send, receive or peek call, repeated when a signal interrupts it.
    template <typename Call>
    int Transfer(Call call);
    // Waits and transfers until length bytes are done.
    template <typename Step>
    int TransferAll(std::size_t length, short events, DWORD timeoutMs, Step step);

    // Shared with CTcpListener: 1 ready, 0 time-out, or -errno.
    static int PollDescriptor(int fd, short events, DWORD timeoutMs);
    static std::uint16_t PortOfDescriptor(int fd, bool peer);

    int m_fd = -1;
    int m_lastError = 0;
};

}  // namespace zv7::net
