// The UNIX domain socket underneath the local-server call channel, and the
// kinds of its messages. Private to the layer.
#pragma once

#include "platform/com/HResult.h"

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zv7::com::detail {

// Every message: kind (8 bits), call id (32 bits), then the kind's body.
// A reply carries the call id of its request and the result (32 bits)
// before its body. Call id 0 asks for no reply.
enum WireKind : std::uint8_t {
    WIRE_GET_CLASS = 1,  // clsid                          -> result
    WIRE_CREATE_INSTANCE = 2,  // clsid, iid                     -> result, object id
    WIRE_LOCK_SERVER = 3,  // clsid, lock (8 bits)           -> result
    WIRE_CALL = 4,  // object id, iid, method, args   -> result, out-arguments
    WIRE_RELEASE = 5,  // object id                      (no reply)
    WIRE_REPLY = 0x80,
    // A reply whose call failed for a reason the server names: the reason
    // (text) after the result, then the body.
    WIRE_REPLY_WITH_REASON = 0x81,
};

enum class FrameResult {
    Ok,
    Closed,
    TooLarge,
    TimedOut
};

// The reason set for the call served on this thread, taken (cleared).
std::string TakeCallFailure();
// Keeps a reason as the process's last local-server failure.
void NoteLocalServerFailure(const std::string& reason);

// Answers from ConnectLocalSocket besides a socket.
constexpr int ConnectRefused = -1;  // nothing listens there
constexpr int ConnectBusy = -2;  // a server takes no connection within the limit

// A connected socket, or ConnectRefused / ConnectBusy. With a limit (ms,
// 0: none) the connect, and every later send on the socket, ends after it.
int ConnectLocalSocket(const std::string& path, DWORD limitMs = 0);
// Binds and listens; a socket file that no server answers any more is
// replaced. -1 when another server listens there or the bind fails.
// *inode receives the socket file's identity for RemoveLocalSocketFile.
int ListenLocalSocket(const std::string& path, std::uint64_t* inode);
// Removes the socket file only when it is still the one this server bound.
void RemoveLocalSocketFile(const std::string& path, std::uint64_t inode);
int AcceptLocalSocket(int listenFd);
bool PeerCredentials(int fd, std::uint32_t* uid, std::uint32_t* pid);
// Whole frames only; false when the peer has gone (or a send limit of the
// socket ran out).
bool SendFrame(int fd, const std::vector<std::uint8_t>& payload);
// One frame whose payload is the head followed by the body, sent with one
// call and without copying them together.
bool SendFrame(int fd, std::span<const std::uint8_t> head, std::span<const std::uint8_t> body);
// Waits for a frame as long as the peer stays silent; once its first byte
// has come, the rest must follow within frameLimitMs (0: no limit). The
// payload grows only as its bytes arrive, so a length that announces more
// than is ever sent holds no more memory than was sent.
FrameResult ReceiveFrame(int fd, std::vector<std::uint8_t>& payload, std::uint32_t maxBytes, DWORD frameLimitMs = 0);

// Reads the frames of one socket through a buffer of its own, so that a
// small frame costs one read however its bytes come: the length and the
// payload arrive with one call, and bytes of the next frame wait in the
// buffer for it. Frames as ReceiveFrame; one reader at a time.
class CFrameReceiver {
public:
    // As ReceiveFrame. With waitUntil, TimedOut also when the frame has not
    // come whole by then. firstWaitBySocket: the socket's receive limit
    // (SetReceiveLimit) ends the wait for the first byte no later than
    // waitUntil allows, so that the wait costs no call besides the read.
    FrameResult Receive(int fd, std::vector<std::uint8_t>& payload, std::uint32_t maxBytes, DWORD frameLimitMs = 0,
                        const std::chrono::steady_clock::time_point* waitUntil = nullptr,
                        bool firstWaitBySocket = false);

private:
    // Reads more into the buffer after what it holds; <0 timed out, 0 closed.
    long Fill(int fd, const std::chrono::steady_clock::time_point* deadline);

    std::vector<std::uint8_t> m_buffer;
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
};

// How long a read on the socket waits at most (a read past it times out).
void SetReceiveLimit(int fd, DWORD limitMs);
// True when the peer has closed its end (or the socket failed), seen
// without waiting and without taking any byte.
bool PeerHasGone(int fd);
// Wakes a thread blocked on the socket (its reads see the end) and, for a
// listening socket, one blocked in accept.
void ShutdownSocket(int fd);
void CloseSocket(int fd);

}  // namespace zv7::com::detail
