#include "platform/com/LocalSocket.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zv7::com::detail {

namespace {

bool MakeAddress(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

bool WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool ReadAll(int fd, std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::recv(fd, data, size, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

int ConnectLocalSocket(const std::string& path) {
    sockaddr_un address;
    if (!MakeAddress(path, address)) return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int rc;
    do {
        rc = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    } while (rc < 0 && errno == EINTR);
    if (rc < 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int ListenLocalSocket(const std::string& path, std::uint64_t* inode) {
    sockaddr_un address;
    if (!MakeAddress(path, address)) return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0) {
        // A file left by a server that ended is replaced; a living server keeps it.
        const int probe = errno == EADDRINUSE ? ConnectLocalSocket(path) : -2;
        if (probe >= 0) ::close(probe);
        if (probe != -1 || ::unlink(path.c_str()) < 0 ||
            ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0) {
            ::close(fd);
            return -1;
        }
    }
    struct stat info;
    if (::listen(fd, 64) < 0 || ::stat(path.c_str(), &info) < 0) {
        ::close(fd);
        return -1;
    }
    *inode = static_cast<std::uint64_t>(info.st_ino);
    return fd;
}

void RemoveLocalSocketFile(const std::string& path, std::uint64_t inode) {
    struct stat info;
    if (::stat(path.c_str(), &info) == 0 && static_cast<std::uint64_t>(info.st_ino) == inode) ::unlink(path.c_str());
}

int AcceptLocalSocket(int listenFd) {
    for (;;) {
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0 || errno != EINTR) return fd;
    }
}

bool PeerCredentials(int fd, std::uint32_t* uid, std::uint32_t* pid) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) < 0) return false;
    *uid = credentials.uid;
    *pid = static_cast<std::uint32_t>(credentials.pid);
    return true;
}

bool SendFrame(int fd, const std::vector<std::uint8_t>& payload) {
    std::vector<std::uint8_t> frame(4 + payload.size());
    const auto size = static_cast<std::uint32_t>(payload.size());
    for (int i = 0; i < 4; ++i) frame[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(size >> (8 * i));
    if (!payload.empty()) std::memcpy(frame.data() + 4, payload.data(), payload.size());
    return WriteAll(fd, frame.data(), frame.size());
}

FrameResult ReceiveFrame(int fd, std::vector<std::uint8_t>& payload, std::uint32_t maxBytes) {
    std::uint8_t head[4];
    if (!ReadAll(fd, head, sizeof head)) return FrameResult::Closed;
    const std::uint32_t size = static_cast<std::uint32_t>(head[0]) | static_cast<std::uint32_t>(head[1]) << 8 |
                               static_cast<std::uint32_t>(head[2]) << 16 | static_cast<std::uint32_t>(head[3]) << 24;
    if (size > maxBytes) return FrameResult::TooLarge;
    payload.resize(size);
    return size == 0 || ReadAll(fd, payload.data(), size) ? FrameResult::Ok : FrameResult::Closed;
}

void ShutdownSocket(int fd) {
    if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
}

void CloseSocket(int fd) {
    if (fd >= 0) ::close(fd);
}

}  // namespace zv7::com::detail
