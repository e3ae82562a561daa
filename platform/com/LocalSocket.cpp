/*
 * Carries length-prefixed frames over UNIX domain stream sockets, and opens, probes and closes
 * those sockets. A descriptor comes from ConnectLocalSocket on one side, or from ListenLocalSocket
 * and then AcceptLocalSocket on the other; frames then go out through either SendFrame and come in
 * through ReceiveFrame or a CFrameReceiver. All reading ends in ReadSome, whose count, 0 or -1
 * becomes Ok, Closed or TimedOut further up. After a send fails, or a receive fails inside a
 * payload, the stream no longer stands at a frame boundary, so the connection cannot carry further
 * frames. Nothing here locks, so senders sharing a descriptor have to take turns.
 */
#include "platform/com/LocalSocket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace zv7::com::detail {

namespace {

// How long a server that finds the socket file of another waits for it to
// take a connection before it takes the other as alive.
constexpr DWORD ProbeLimitMs = 2000;

bool MakeAddress(const std::string& path, sockaddr_un& address)
{
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // The terminating null has to fit too: with the 108 bytes Linux gives sun_path, the longest
    // usable path has 107 characters.
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// A stream socket may take only part of the data, so this goes on until all is sent. MSG_NOSIGNAL
// makes a vanished peer an error return; a plain send would raise SIGPIPE, which by default ends
// the process. False can mean that part of the data has already gone out.
bool WriteAll(int fd, const std::uint8_t* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

using Clock = std::chrono::steady_clock;

// The bytes a frame's payload grows by at most before they have arrived.
constexpr std::size_t ReceiveStep = 64 * 1024;

enum class ReadResult {
    Ok,
    Closed,
    TimedOut
};

// Reads up to size bytes (at least one) once the socket has them, waiting
// until the deadline when there is one (else as long as the socket's own
// receive limit lets it). The count read, 0 when the peer has gone, -1 when
// the deadline or the limit passed.
ssize_t ReadSome(int fd, std::uint8_t* data, std::size_t size, const Clock::time_point* deadline)
{
    for (;;) {
        if (deadline) {
            // Rounded up, so that 0.4 ms left waits 1 ms; rounded down it would count as expired
            // too early.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
            if (left <= 0)
                return -1;
            pollfd entry{fd, POLLIN, 0};
            // The cap keeps the value within poll's int. A longer wait just comes round again with
            // the time left computed anew.
            const int ready = ::poll(&entry, 1, static_cast<int>(std::min<long long>(left, 60000)));
            if (ready < 0 && errno != EINTR)
                return 0;
            if (ready <= 0)
                continue;
        }
        const ssize_t n = ::recv(fd, data, size, 0);
        if (n < 0 && errno == EINTR)
            continue;
        // The socket's own receive limit (SetReceiveLimit) ran out.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return -1;
        // A failed receive counts as a peer that has gone. A size of 0 would also give 0 here and
        // look like a closed connection, hence the demand for at least one byte.
        return n < 0 ? 0 : n;
    }
}

// The deadline is a fixed point in time shared by all the reads, so a peer that trickles single
// bytes does not extend it.
ReadResult ReadAll(int fd, std::uint8_t* data, std::size_t size, const Clock::time_point* deadline)
{
    while (size > 0) {
        const ssize_t n = ReadSome(fd, data, size, deadline);
        if (n < 0)
            return ReadResult::TimedOut;
        if (n == 0)
            return ReadResult::Closed;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return ReadResult::Ok;
}

// For failed reads only: Ok would come out as Closed.
FrameResult ToFrameResult(ReadResult result)
{
    return result == ReadResult::TimedOut ? FrameResult::TimedOut : FrameResult::Closed;
}

}  // namespace

// Answers a descriptor the caller must close, or one of two negative codes: ConnectBusy when the
// attempt ran out of time, ConnectRefused for any other failure. A limitMs of 0 leaves the wait
// unbounded.
int ConnectLocalSocket(const std::string& path, DWORD limitMs)
{
    sockaddr_un address;
    if (!MakeAddress(path, address))
        return ConnectRefused;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return ConnectRefused;
    if (limitMs > 0) {
        // A server that has stopped leaves its queue of connections full, so
        // that a connect would wait for ever; the send limit bounds it.
        timeval limit{static_cast<time_t>(limitMs / 1000), static_cast<suseconds_t>((limitMs % 1000) * 1000)};
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    }
    int rc;
    do {
        rc = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    } while (rc < 0 && errno == EINTR);
    if (rc < 0) {
        // Kept before close, which may overwrite errno.
        const int error = errno;
        ::close(fd);
        return error == EAGAIN || error == EWOULDBLOCK || error == EINPROGRESS ? ConnectBusy : ConnectRefused;
    }
    return fd;
}

int ListenLocalSocket(const std::string& path, std::uint64_t* inode)
{
    sockaddr_un address;
    if (!MakeAddress(path, address))
        return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0) {
        // A file left by a server that ended is replaced; a living server keeps it.
        // A server that answers no connection within the probe's limit is alive but stopped.
        const int probe = errno == EADDRINUSE ? ConnectLocalSocket(path, ProbeLimitMs) : ConnectBusy;
        if (probe >= 0)
            ::close(probe);
        // Only a refused probe lets the file be unlinked and the bind tried again. A bind that
        // failed for another reason than an address in use was given ConnectBusy above, so it ends
        // here too without touching the file.
        if (probe != ConnectRefused || ::unlink(path.c_str()) < 0 ||
            ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0) {
            ::close(fd);
            return -1;
        }
    }
    struct stat info;
    // The inode is read once the socket is bound; RemoveLocalSocketFile later needs it to
    // recognise this file.
    if (::listen(fd, 64) < 0 || ::stat(path.c_str(), &info) < 0) {
        ::close(fd);
        return -1;
    }
    *inode = static_cast<std::uint64_t>(info.st_ino);
    return fd;
}

// A server that is ending may find that another has put its own socket file at the same path; a
// file with a different inode is left in place.
void RemoveLocalSocketFile(const std::string& path, std::uint64_t inode)
{
    struct stat info;
    if (::stat(path.c_str(), &info) == 0 && static_cast<std::uint64_t>(info.st_ino) == inode)
        ::unlink(path.c_str());
}

int AcceptLocalSocket(int listenFd)
{
    for (;;) {
        // The close-on-exec flag is not inherited from the listening socket, so it is asked for
        // again here; otherwise a program started later would hold the connection open.
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0 || errno != EINTR)
            return fd;
    }
}

// The kernel supplies these values, not anything the peer sends. On failure both outputs stay
// untouched.
bool PeerCredentials(int fd, std::uint32_t* uid, std::uint32_t* pid)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) < 0)
        return false;
    *uid = credentials.uid;
    *pid = static_cast<std::uint32_t>(credentials.pid);
    return true;
}

// Length and payload are copied into one buffer so that they leave together. The length goes
// lowest byte first: 300 bytes give 2C 01 00 00.
bool SendFrame(int fd, const std::vector<std::uint8_t>& payload)
{
    std::vector<std::uint8_t> frame(4 + payload.size());
    const auto size = static_cast<std::uint32_t>(payload.size());
    for (int i = 0; i < 4; ++i)
        frame[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(size >> (8 * i));
    if (!payload.empty())
        std::memcpy(frame.data() + 4, payload.data(), payload.size());
    return WriteAll(fd, frame.data(), frame.size());
}

// Takes exactly one frame's bytes from the socket and keeps none back. It cannot follow a
// CFrameReceiver on the same descriptor, which may already hold the start of the next frame.
FrameResult ReceiveFrame(int fd, std::vector<std::uint8_t>& payload, std::uint32_t maxBytes, DWORD frameLimitMs)
{
    std::uint8_t head[4];
    // Between frames the peer may stay silent as long as it likes.
    if (ReadSome(fd, head, 1, nullptr) <= 0)
        return FrameResult::Closed;
    // The clock starts only after the first byte, so idle time does not count. A frameLimitMs of 0
    // means no deadline.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(frameLimitMs);
    const Clock::time_point* limit = frameLimitMs > 0 ? &deadline : nullptr;
    if (const ReadResult r = ReadAll(fd, head + 1, sizeof head - 1, limit); r != ReadResult::Ok)
        return ToFrameResult(r);
    const std::uint32_t size = static_cast<std::uint32_t>(head[0]) | static_cast<std::uint32_t>(head[1]) << 8 |
                               static_cast<std::uint32_t>(head[2]) << 16 | static_cast<std::uint32_t>(head[3]) << 24;
    // Checked before any payload memory is reserved. The payload stays unread in the socket, so
    // the next read would take it for a header.
    if (size > maxBytes)
        return FrameResult::TooLarge;
    payload.clear();
    // Memory follows the bytes that arrive, not the length announced: 150000 bytes are asked for
    // in steps of at most 65536, and each short read cuts the size back to what came.
    while (payload.size() < size) {
        const std::size_t done = payload.size();
        payload.resize(done + std::min<std::size_t>(size - done, ReceiveStep));
        const ssize_t n = ReadSome(fd, payload.data() + done, payload.size() - done, limit);
        if (n <= 0) {
            payload.clear();
            return n < 0 ? FrameResult::TimedOut : FrameResult::Closed;
        }
        payload.resize(done + static_cast<std::size_t>(n));
    }
    return FrameResult::Ok;
}

// Sends header, head and body from where they lie, without joining them in a new buffer. The
// const_casts only satisfy iovec; sendmsg does not write to the parts.
bool SendFrame(int fd, std::span<const std::uint8_t> head, std::span<const std::uint8_t> body)
{
    const std::size_t size = head.size() + body.size();
    std::uint8_t length[4];
    for (int i = 0; i < 4; ++i)
        length[i] = static_cast<std::uint8_t>(size >> (8 * i));
    iovec parts[3] = {{length, sizeof length},
                      {const_cast<std::uint8_t*>(head.data()), head.size()},
                      {const_cast<std::uint8_t*>(body.data()), body.size()}};
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = 3;
    ssize_t sent;
    do {
        sent = ::sendmsg(fd, &message, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    if (sent <= 0)
        return false;
    // A full socket took only part: the rest goes as the plain sends do.
    std::size_t done = static_cast<std::size_t>(sent);
    // Skips what was sent and resumes inside the first unfinished part. With a head of 10, a body
    // of 100 and 50 bytes sent, done falls to 46 and then 36, so the body continues at offset 36;
    // later parts start at 0.
    for (const iovec& part : parts) {
        if (done >= part.iov_len) {
            done -= part.iov_len;
            continue;
        }
        if (!WriteAll(fd, static_cast<const std::uint8_t*>(part.iov_base) + done, part.iov_len - done))
            return false;
        done = 0;
    }
    return true;
}

namespace {
// The receiver's buffer: a call's frame and a few more fit.
constexpr std::size_t ReceiverBufferBytes = 16 * 1024;
}  // namespace

// Unread bytes lie between m_begin and m_end. An empty buffer restarts at the front, and one
// filled to its end moves its unread bytes down to make room. The buffer must not be entirely
// unread, or recv would be asked for 0 bytes; Receive calls this with at most 3 bytes left over.
long CFrameReceiver::Fill(int fd, const Clock::time_point* deadline)
{
    if (m_begin == m_end) {
        m_begin = 0;
        m_end = 0;
    } else if (m_end == m_buffer.size()) {
        std::memmove(m_buffer.data(), m_buffer.data() + m_begin, m_end - m_begin);
        m_end -= m_begin;
        m_begin = 0;
    }
    const ssize_t n = ReadSome(fd, m_buffer.data() + m_end, m_buffer.size() - m_end, deadline);
    if (n > 0)
        m_end += static_cast<std::size_t>(n);
    return static_cast<long>(n);
}

// One read may bring several frames; bytes past the current one stay buffered for the next call,
// so a receiver belongs to one connection. A timeout before the header is complete loses nothing,
// but one inside the payload discards what was taken.
FrameResult CFrameReceiver::Receive(int fd, std::vector<std::uint8_t>& payload, std::uint32_t maxBytes,
                                    DWORD frameLimitMs, const Clock::time_point* waitUntil, bool firstWaitBySocket)
{
    if (m_buffer.empty())
        m_buffer.resize(ReceiverBufferBytes);
    // Between frames the peer may stay silent as long as it likes (or until
    // the caller's deadline).
    if (m_begin == m_end) {
        // With firstWaitBySocket the poll is skipped and the limit set by SetReceiveLimit bounds
        // this wait; waitUntil still applies to the rest of the frame.
        const long n = Fill(fd, waitUntil && !firstWaitBySocket ? waitUntil : nullptr);
        if (n <= 0)
            return n < 0 ? FrameResult::TimedOut : FrameResult::Closed;
    }
    const Clock::time_point frameDeadline = Clock::now() + std::chrono::milliseconds(frameLimitMs);
    const Clock::time_point* limit = waitUntil;
    // The earlier deadline wins: with a frame limit of 10 s and waitUntil 3 s away, the frame has
    // 3 s.
    if (frameLimitMs > 0 && (!limit || frameDeadline < *limit))
        limit = &frameDeadline;
    while (m_end - m_begin < 4) {
        const long n = Fill(fd, limit);
        if (n <= 0)
            return n < 0 ? FrameResult::TimedOut : FrameResult::Closed;
    }
    const std::uint8_t* head = m_buffer.data() + m_begin;
    const std::uint32_t size = static_cast<std::uint32_t>(head[0]) | static_cast<std::uint32_t>(head[1]) << 8 |
                               static_cast<std::uint32_t>(head[2]) << 16 | static_cast<std::uint32_t>(head[3]) << 24;
    if (size > maxBytes)
        return FrameResult::TooLarge;
    m_begin += 4;
    // The buffer may hold less than the frame or more. With a size of 100 and 40 bytes buffered,
    // 40 are taken and 60 remain missing.
    const std::size_t first = std::min<std::size_t>(size, m_end - m_begin);
    payload.assign(m_buffer.data() + m_begin, m_buffer.data() + m_begin + first);
    m_begin += first;
    while (payload.size() < size) {
        const std::size_t done = payload.size();
        const std::size_t missing = size - done;
        ssize_t n;
        // The buffer has been emptied by now, so reading past it keeps the bytes in order.
        if (missing >= m_buffer.size()) {
            // A large frame is read straight into its payload, which grows
            // only as its bytes come.
            payload.resize(done + std::min<std::size_t>(missing, ReceiveStep));
            n = ReadSome(fd, payload.data() + done, payload.size() - done, limit);
            payload.resize(done + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
        } else {
            n = Fill(fd, limit);
            if (n > 0) {
                // Fill may also have fetched the start of the next frame, which must stay in the
                // buffer.
                const std::size_t take = std::min<std::size_t>(missing, m_end - m_begin);
                payload.insert(payload.end(), m_buffer.data() + m_begin, m_buffer.data() + m_begin + take);
                m_begin += take;
            }
        }
        if (n <= 0) {
            payload.clear();
            return n < 0 ? FrameResult::TimedOut : FrameResult::Closed;
        }
    }
    return FrameResult::Ok;
}

// Governs reads made without a deadline, which then report a timeout. A limit of 0 lets them wait
// for ever.
void SetReceiveLimit(int fd, DWORD limitMs)
{
    timeval limit{static_cast<time_t>(limitMs / 1000), static_cast<suseconds_t>((limitMs % 1000) * 1000)};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
}

// Looks without waiting and consumes nothing. Waiting data alone does not count as gone, but a
// peer that closed after sending does, even while its last bytes are unread.
bool PeerHasGone(int fd)
{
    pollfd entry{fd, POLLIN | POLLRDHUP, 0};
    if (::poll(&entry, 1, 0) <= 0)
        return false;
    return (entry.revents & (POLLHUP | POLLRDHUP | POLLERR | POLLNVAL)) != 0;
}

// Wakes threads blocked on the socket while the descriptor number stays taken. Closing first could
// let the number be reused under a thread still using it.
void ShutdownSocket(int fd)
{
    if (fd >= 0)
        ::shutdown(fd, SHUT_RDWR);
}

void CloseSocket(int fd)
{
    if (fd >= 0)
        ::close(fd);
}

}  // namespace zv7::com::detail
