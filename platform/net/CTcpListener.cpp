/*
 * Opens an IPv4 TCP listening socket and hands out its connections as CTcpSocket objects. Listen
 * must succeed before Accept, which polls the descriptor against a deadline and then takes one
 * connection. Failures pass through Fail, which keeps the Winsock-style code in the object, sets
 * it as the WSA last error and returns it. The object owns its descriptor, with -1 for none, and
 * the destructor closes it.
 */
#include "platform/net/CTcpListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace zv7::net {

CTcpListener::~CTcpListener()
{
    Close();
}

int CTcpListener::Fail(int error)
{
    m_lastError = error;
    WSASetLastError(error);
    return error;
}

int CTcpListener::Listen(std::uint16_t port, int backlog, const char* dottedAddress)
{
    Close();
    std::uint32_t address = 0;
    if (!ParseIPv4(dottedAddress, &address)) {
        return Fail(WSAEINVAL);
    }
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (m_fd < 0) {
        return Fail(ErrnoToWsaError(errno));
    }
    const int reuse = 1;
    ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    local.sin_addr.s_addr = htonl(address);
    if (::bind(m_fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) < 0 || ::listen(m_fd, backlog) < 0) {
        // Read before Close, since closing the descriptor may overwrite errno.
        const int error = ErrnoToWsaError(errno);
        Close();
        return Fail(error);
    }
    return 0;
}

std::uint16_t CTcpListener::Port() const
{
    return CTcpSocket::PortOfDescriptor(m_fd, false);
}

int CTcpListener::Accept(CTcpSocket* connection, DWORD timeoutMs)
{
    if (m_fd < 0 || connection == nullptr) {
        return Fail(m_fd < 0 ? WSAENOTSOCK : WSAEFAULT);
    }
    using Clock = std::chrono::steady_clock;
    const bool unlimited = timeoutMs == INFINITE;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(unlimited ? 0 : timeoutMs);
    for (;;) {
        DWORD left = INFINITE;
        if (!unlimited) {
            // Rounded up, so 0.4 ms left polls for 1 ms instead of giving up early; a passed
            // deadline gives 0, which still makes one check.
            const auto ms = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            left = ms < 0 ? 0 : static_cast<DWORD>(ms);
        }
        const int ready = CTcpSocket::PollDescriptor(m_fd, POLLIN, left);
        if (ready < 0) {
            return Fail(ErrnoToWsaError(-ready));
        }
        if (ready == 0) {
            return Fail(WSAETIMEDOUT);
        }
        const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == ECONNABORTED) {
                continue;  // the peer gave up between poll and accept
            }
            return Fail(ErrnoToWsaError(errno));
        }
        // From here the local object owns the descriptor. The move closes whatever connection the
        // caller's object held, while a failed call leaves that object untouched.
        CTcpSocket accepted(fd);
        accepted.SetNonBlocking(false);
        *connection = std::move(accepted);
        return 0;
    }
}

void CTcpListener::Close()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

}  // namespace zv7::net
