/*
 * Wraps one IPv4 TCP descriptor in calls that answer with Winsock-style codes. PollDescriptor
 * waits against a deadline, Transfer runs a single send or receive, and TransferAll repeats wait
 * and transfer until a whole block has moved. Connection and whole-block calls return 0 or the
 * code, while waits and single transfers return a count or SOCKET_ERROR and leave the code in
 * m_lastError. The object owns the descriptor, -1 means none, and moving hands it over.
 */
#include "platform/net/CTcpSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <utility>

namespace zv7::net {

namespace {

using Clock = std::chrono::steady_clock;

sockaddr_in MakeAddress(std::uint32_t address, std::uint16_t port)
{
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    target.sin_addr.s_addr = htonl(address);
    return target;
}

// Rounded up: 0.4 ms left gives 1, so poll neither returns early nor spins on zero waits; past the
// deadline the result is 0.
int RemainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

}  // namespace

CTcpSocket::~CTcpSocket()
{
    Close();
}

// The source is left with -1, so its destructor does not close the descriptor that now belongs
// here.
CTcpSocket::CTcpSocket(CTcpSocket&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_lastError(other.m_lastError)
{
}

CTcpSocket& CTcpSocket::operator=(CTcpSocket&& other) noexcept
{
    if (this != &other) {
        Close();
        m_fd = std::exchange(other.m_fd, -1);
        m_lastError = other.m_lastError;
    }
    return *this;
}

int CTcpSocket::Fail(int error)
{
    m_lastError = error;
    WSASetLastError(error);
    return error;
}

int CTcpSocket::Create()
{
    Close();
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    return m_fd < 0 ? Fail(ErrnoToWsaError(errno)) : 0;
}

int CTcpSocket::SetNonBlocking(bool nonBlocking)
{
    if (m_fd < 0) {
        return Fail(WSAENOTSOCK);
    }
    const int flags = ::fcntl(m_fd, F_GETFL, 0);
    if (flags < 0) {
        return Fail(ErrnoToWsaError(errno));
    }
    const int wanted = nonBlocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return ::fcntl(m_fd, F_SETFL, wanted) < 0 ? Fail(ErrnoToWsaError(errno)) : 0;
}

int CTcpSocket::SetNoDelay(bool noDelay)
{
    const int value = noDelay ? 1 : 0;
    return ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &value, sizeof value) < 0 ? Fail(ErrnoToWsaError(errno)) : 0;
}

// Works in the mode the socket is in. On a non-blocking one WSAEWOULDBLOCK means the connect is
// under way: wait with WaitWritable, then read the outcome with GetPendingError, as Connect does.
int CTcpSocket::StartConnect(std::uint32_t address, std::uint16_t port)
{
    if (m_fd < 0) {
        if (const int error = Create(); error != 0) {
            return error;
        }
    }
    const sockaddr_in target = MakeAddress(address, port);
    if (::connect(m_fd, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0) {
        return 0;
    }
    if (errno == EINPROGRESS || errno == EAGAIN) {
        return Fail(WSAEWOULDBLOCK);
    }
    return Fail(ErrnoToWsaError(errno));
}

int CTcpSocket::StartConnect(const char* dottedAddress, std::uint16_t port)
{
    std::uint32_t address = 0;
    if (!ParseIPv4(dottedAddress, &address)) {
        return Fail(WSAEINVAL);
    }
    return StartConnect(address, port);
}

// Bounds the connect by starting it in non-blocking mode and waiting for writability. The socket
// stays non-blocking afterwards, so a later Send or Receive can answer WSAEWOULDBLOCK. After a
// timeout the descriptor remains open.
int CTcpSocket::Connect(std::uint32_t address, std::uint16_t port, DWORD timeoutMs)
{
    if (m_fd < 0) {
        if (const int error = Create(); error != 0) {
            return error;
        }
    }
    if (const int error = SetNonBlocking(true); error != 0) {
        return error;
    }
    const int started = StartConnect(address, port);
    if (started == 0) {
        return 0;
    }
    if (started != WSAEWOULDBLOCK) {
        return started;
    }
    const int ready = WaitWritable(timeoutMs);
    if (ready == SOCKET_ERROR) {
        return m_lastError;
    }
    if (ready == 0) {
        return Fail(WSAETIMEDOUT);
    }
    // A refused connect also makes the socket writable, so only the pending error tells success
    // from failure.
    return GetPendingError();
}

int CTcpSocket::Connect(const char* dottedAddress, std::uint16_t port, DWORD timeoutMs)
{
    std::uint32_t address = 0;
    if (!ParseIPv4(dottedAddress, &address)) {
        return Fail(WSAEINVAL);
    }
    return Connect(address, port, timeoutMs);
}

// Reading SO_ERROR also clears it in the system, so a second call can return 0 after a failure.
int CTcpSocket::GetPendingError()
{
    if (m_fd < 0) {
        return Fail(WSAENOTSOCK);
    }
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &length) < 0) {
        return Fail(ErrnoToWsaError(errno));
    }
    return error == 0 ? 0 : Fail(ErrnoToWsaError(error));
}

// Returns 1 when ready, 0 on timeout and a negated errno on failure. Error and hang-up conditions
// count as ready, so the following socket call reports them. An interrupted poll is repeated with
// the time left, not the full timeout.
int CTcpSocket::PollDescriptor(int fd, short events, DWORD timeoutMs)
{
    const bool unlimited = timeoutMs == INFINITE;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(unlimited ? 0 : timeoutMs);
    for (;;) {
        pollfd entry{fd, events, 0};
        const int result = ::poll(&entry, 1, unlimited ? -1 : RemainingMs(deadline));
        if (result > 0) {
            return (entry.revents & POLLNVAL) != 0 ? -EBADF : 1;
        }
        if (result == 0) {
            return 0;
        }
        if (errno != EINTR) {
            return -errno;
        }
    }
}

std::uint16_t CTcpSocket::PortOfDescriptor(int fd, bool peer)
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    auto* generic = reinterpret_cast<sockaddr*>(&address);
    if (fd < 0 || (peer ? ::getpeername(fd, generic, &length) : ::getsockname(fd, generic, &length)) < 0) {
        return 0;
    }
    return ntohs(address.sin_port);
}

int CTcpSocket::Wait(short events, DWORD timeoutMs)
{
    if (m_fd < 0) {
        Fail(WSAENOTSOCK);
        return SOCKET_ERROR;
    }
    const int result = PollDescriptor(m_fd, events, timeoutMs);
    if (result < 0) {
        Fail(result == -EBADF ? WSAENOTSOCK : ErrnoToWsaError(-result));
        return SOCKET_ERROR;
    }
    return result;
}

// Runs one system call, repeating it while a signal interrupts it before any byte has moved. The
// count may be smaller than the length asked for, so callers that need a whole block go through
// TransferAll.
template <typename Call>
int CTcpSocket::Transfer(Call call)
{
    if (m_fd < 0) {
        Fail(WSAENOTSOCK);
        return SOCKET_ERROR;
    }
    ssize_t count;
    do {
        count = call();
    } while (count < 0 && errno == EINTR);
    if (count < 0) {
        Fail(ErrnoToWsaError(errno));
        return SOCKET_ERROR;
    }
    return static_cast<int>(count);
}

// Step moves bytes from the offset it is given: for 10 bytes, a first count of 4 makes the next
// call start at offset 4 with 6 to go. A length of 0 succeeds without waiting. On failure the
// bytes already moved are not reported.
template <typename Step>
int CTcpSocket::TransferAll(std::size_t length, short events, DWORD timeoutMs, Step step)
{
    // One deadline for the whole transfer: a peer that takes a few bytes now
    // and then never stretches it past the limit.
    const bool unlimited = timeoutMs == INFINITE;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(unlimited ? 0 : timeoutMs);
    std::size_t done = 0;
    while (done < length) {
        const int ready = Wait(events, unlimited ? INFINITE : static_cast<DWORD>(RemainingMs(deadline)));
        if (ready == SOCKET_ERROR) {
            return m_lastError;
        }
        if (ready == 0) {
            return Fail(WSAETIMEDOUT);
        }
        const int count = step(done);
        if (count == SOCKET_ERROR) {
            // Readiness can be gone by the time of the call; wait again under the same deadline.
            if (m_lastError == WSAEWOULDBLOCK) {
                continue;
            }
            return m_lastError;
        }
        // Only a receive takes 0 as the end of the stream; for a send it just means no progress.
        if (count == 0 && events == POLLIN) {
            return Fail(WSAEDISCON);
        }
        done += static_cast<std::size_t>(count);
    }
    return 0;
}

int CTcpSocket::WaitReadable(DWORD timeoutMs)
{
    return Wait(POLLIN, timeoutMs);
}

int CTcpSocket::WaitWritable(DWORD timeoutMs)
{
    return Wait(POLLOUT, timeoutMs);
}

int CTcpSocket::Send(const void* data, std::size_t length)
{
    // MSG_NOSIGNAL turns a write to a closed connection into an error code instead of a SIGPIPE,
    // which by default ends the process.
    return Transfer([&] { return ::send(m_fd, data, length, MSG_NOSIGNAL); });
}

int CTcpSocket::SendAll(const void* data, std::size_t length, DWORD timeoutMs)
{
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    return TransferAll(length, POLLOUT, timeoutMs, [&](std::size_t done) { return Send(bytes + done, length - done); });
}

int CTcpSocket::Receive(void* buffer, std::size_t size)
{
    return Transfer([&] { return ::recv(m_fd, buffer, size, 0); });
}

int CTcpSocket::ReceiveExact(void* buffer, std::size_t length, DWORD timeoutMs)
{
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    return TransferAll(length, POLLIN, timeoutMs,
                       [&](std::size_t done) { return Receive(bytes + done, length - done); });
}

int CTcpSocket::Peek(void* buffer, std::size_t size)
{
    return Transfer([&] { return ::recv(m_fd, buffer, size, MSG_PEEK | MSG_DONTWAIT); });
}

// Checks without waiting. Unread data hides a close: while a byte is still queued, the peek
// returns 1 and the answer is false. It is also false when this object has no descriptor.
bool CTcpSocket::IsPeerClosed()
{
    if (WaitReadable(0) != 1) {
        return false;
    }
    char byte;
    const int peeked = Peek(&byte, 1);
    if (peeked == 0) {
        return true;
    }
    return peeked == SOCKET_ERROR && (m_lastError == WSAECONNRESET || m_lastError == WSAECONNABORTED ||
                                      m_lastError == WSAENOTCONN || m_lastError == WSAETIMEDOUT);
}

int CTcpSocket::Shutdown(int how)
{
    if (m_fd < 0) {
        return Fail(WSAENOTSOCK);
    }
    const int mode = how == SD_RECEIVE ? SHUT_RD : how == SD_SEND ? SHUT_WR : SHUT_RDWR;
    return ::shutdown(m_fd, mode) < 0 ? Fail(ErrnoToWsaError(errno)) : 0;
}

void CTcpSocket::Close()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        // Makes a second call do nothing; otherwise it could close a descriptor number the system
        // has since given out again.
        m_fd = -1;
    }
}

std::uint16_t CTcpSocket::LocalPort() const
{
    return PortOfDescriptor(m_fd, false);
}

std::uint16_t CTcpSocket::PeerPort() const
{
    return PortOfDescriptor(m_fd, true);
}

}  // namespace zv7::net
