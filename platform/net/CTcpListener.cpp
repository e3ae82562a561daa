#include "platform/net/CTcpListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace zv7::net {

CTcpListener::~CTcpListener() { Close(); }

int CTcpListener::Fail(int error) {
  m_lastError = error;
  WSASetLastError(error);
  return error;
}

int CTcpListener::Listen(std::uint16_t port, int backlog, const char* dottedAddress) {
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
    const int error = ErrnoToWsaError(errno);
    Close();
    return Fail(error);
  }
  return 0;
}

std::uint16_t CTcpListener::Port() const {
  sockaddr_in local{};
  socklen_t length = sizeof local;
  if (m_fd < 0 || ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&local), &length) < 0) {
    return 0;
  }
  return ntohs(local.sin_port);
}

int CTcpListener::Accept(CTcpSocket* connection, DWORD timeoutMs) {
  if (m_fd < 0 || connection == nullptr) {
    return Fail(m_fd < 0 ? WSAENOTSOCK : WSAEFAULT);
  }
  using Clock = std::chrono::steady_clock;
  const bool unlimited = timeoutMs == INFINITE;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(unlimited ? 0 : timeoutMs);
  for (;;) {
    int waitMs = -1;
    if (!unlimited) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      waitMs = left < 0 ? 0 : static_cast<int>(left);
    }
    pollfd entry{m_fd, POLLIN, 0};
    const int ready = ::poll(&entry, 1, waitMs);
    if (ready < 0) {
      if (errno == EINTR) {
        continue;
      }
      return Fail(ErrnoToWsaError(errno));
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
    CTcpSocket accepted(fd);
    accepted.SetNonBlocking(false);
    *connection = std::move(accepted);
    return 0;
  }
}

void CTcpListener::Close() {
  if (m_fd >= 0) {
    ::close(m_fd);
    m_fd = -1;
  }
}

}  // namespace zv7::net
