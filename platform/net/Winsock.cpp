/*
 * Translates errno values into Windows Sockets codes and codes into names or words, converts IPv4
 * addresses between text and number, and keeps each thread's last socket error. ErrnoToWsaError is
 * the one table from errno to code, and WsaErrorText searches it backwards instead of holding a
 * second one. WsaErrorName has its own list, so a new code must be added there too. The start-up
 * count is shared by the whole process, while the last error is separate for each thread.
 */
#include "platform/net/Winsock.h"

#include <arpa/inet.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace {
// One value per thread, so a failure on one thread can't overwrite the code another is about to
// read.
thread_local int t_lastError = 0;
std::atomic<int> g_startups{0};
}  // namespace

int WSAStartup(WORD version, LPWSADATA data)
{
    // A null data is allowed. The requested version is echoed without negotiation, and the highest
    // version is 2.2, stored as 0x0202.
    if (data != nullptr) {
        data->wVersion = version;
        data->wHighVersion = MAKEWORD(2, 2);
    }
    ++g_startups;
    return 0;
}

int WSACleanup()
{
    // fetch_sub gives the count before the subtraction. At 0 the call fails, and the increment
    // takes the count from -1 back to 0, so a surplus cleanup doesn't cancel a later start-up.
    if (g_startups.fetch_sub(1) <= 0) {
        ++g_startups;
        WSASetLastError(WSANOTINITIALISED);
        return SOCKET_ERROR;
    }
    return 0;
}

int WSAGetLastError()
{
    return t_lastError;
}

void WSASetLastError(int error)
{
    t_lastError = error;
}

namespace zv7::net {

int ErrnoToWsaError(int error)
{
    switch (error) {
    case 0: return 0;
    case EINTR: return WSAEINTR;
    case EBADF: return WSAEBADF;
    case EACCES:
    case EPERM: return WSAEACCES;
    case EFAULT: return WSAEFAULT;
    case EINVAL: return WSAEINVAL;
    case EMFILE:
    case ENFILE: return WSAEMFILE;
    case EAGAIN: return WSAEWOULDBLOCK;
#if EWOULDBLOCK != EAGAIN
    // Compiled only where the two numbers differ, since equal ones would be a duplicate case
    // label.
    case EWOULDBLOCK: return WSAEWOULDBLOCK;
#endif
    case EINPROGRESS: return WSAEINPROGRESS;
    case EALREADY: return WSAEALREADY;
    case ENOTSOCK: return WSAENOTSOCK;
    case EDESTADDRREQ: return WSAEDESTADDRREQ;
    case EMSGSIZE: return WSAEMSGSIZE;
    case EPROTOTYPE: return WSAEPROTOTYPE;
    case ENOPROTOOPT: return WSAENOPROTOOPT;
    case EPROTONOSUPPORT: return WSAEPROTONOSUPPORT;
    case EOPNOTSUPP: return WSAEOPNOTSUPP;
    case EAFNOSUPPORT: return WSAEAFNOSUPPORT;
    case EADDRINUSE: return WSAEADDRINUSE;
    case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
    case ENETDOWN: return WSAENETDOWN;
    case ENETUNREACH: return WSAENETUNREACH;
    case ENETRESET: return WSAENETRESET;
    case ECONNABORTED: return WSAECONNABORTED;
    // A send to a connection that is gone can fail with either errno, so callers test for one
    // code.
    case ECONNRESET:
    case EPIPE: return WSAECONNRESET;
    case ENOBUFS:
    case ENOMEM: return WSAENOBUFS;
    case EISCONN: return WSAEISCONN;
    case ENOTCONN: return WSAENOTCONN;
    case ESHUTDOWN: return WSAESHUTDOWN;
    case ETIMEDOUT: return WSAETIMEDOUT;
    case ECONNREFUSED: return WSAECONNREFUSED;
    case EHOSTDOWN: return WSAEHOSTDOWN;
    case EHOSTUNREACH: return WSAEHOSTUNREACH;
    // EDOM, which is 33, becomes 10033.
    default: return 10000 + error;
    }
}

std::string WsaErrorText(int error)
{
    // The socket codes a user meets, by the system's error number of the same failure.
    static constexpr int kNumbers[] = {EINTR,       EBADF,       EACCES,    EINVAL,       EMFILE,     EAGAIN,
                                       EINPROGRESS, EALREADY,    EMSGSIZE,  EAFNOSUPPORT, EADDRINUSE, EADDRNOTAVAIL,
                                       ENETDOWN,    ENETUNREACH, ENETRESET, ECONNABORTED, ECONNRESET, ENOBUFS,
                                       EISCONN,     ENOTCONN,    ETIMEDOUT, ECONNREFUSED, EHOSTDOWN,  EHOSTUNREACH};
    // Several errno values can share a code, so the list holds the one whose words are wanted:
    // EACCES but not EPERM, ECONNRESET but not EPIPE.
    for (const int number : kNumbers) {
        if (ErrnoToWsaError(number) != error)
            continue;
        std::string text = std::strerror(number);
        // Lowers only an ASCII capital at the start, so the text can stand inside a sentence.
        if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z')
            text[0] = static_cast<char>(text[0] - 'A' + 'a');
        return text;
    }
    return "error " + std::to_string(error);
}

std::string WsaErrorName(int error)
{
    switch (error) {
    case 0: return "0";
    case WSAEINTR: return "WSAEINTR";
    case WSAEBADF: return "WSAEBADF";
    case WSAEACCES: return "WSAEACCES";
    case WSAEFAULT: return "WSAEFAULT";
    case WSAEINVAL: return "WSAEINVAL";
    case WSAEMFILE: return "WSAEMFILE";
    case WSAEWOULDBLOCK: return "WSAEWOULDBLOCK";
    case WSAEINPROGRESS: return "WSAEINPROGRESS";
    case WSAEALREADY: return "WSAEALREADY";
    case WSAENOTSOCK: return "WSAENOTSOCK";
    case WSAEDESTADDRREQ: return "WSAEDESTADDRREQ";
    case WSAEMSGSIZE: return "WSAEMSGSIZE";
    case WSAEPROTOTYPE: return "WSAEPROTOTYPE";
    case WSAENOPROTOOPT: return "WSAENOPROTOOPT";
    case WSAEPROTONOSUPPORT: return "WSAEPROTONOSUPPORT";
    case WSAEOPNOTSUPP: return "WSAEOPNOTSUPP";
    case WSAEAFNOSUPPORT: return "WSAEAFNOSUPPORT";
    case WSAEADDRINUSE: return "WSAEADDRINUSE";
    case WSAEADDRNOTAVAIL: return "WSAEADDRNOTAVAIL";
    case WSAENETDOWN: return "WSAENETDOWN";
    case WSAENETUNREACH: return "WSAENETUNREACH";
    case WSAENETRESET: return "WSAENETRESET";
    case WSAECONNABORTED: return "WSAECONNABORTED";
    case WSAECONNRESET: return "WSAECONNRESET";
    case WSAENOBUFS: return "WSAENOBUFS";
    case WSAEISCONN: return "WSAEISCONN";
    case WSAENOTCONN: return "WSAENOTCONN";
    case WSAESHUTDOWN: return "WSAESHUTDOWN";
    case WSAETIMEDOUT: return "WSAETIMEDOUT";
    case WSAECONNREFUSED: return "WSAECONNREFUSED";
    case WSAEHOSTDOWN: return "WSAEHOSTDOWN";
    case WSAEHOSTUNREACH: return "WSAEHOSTUNREACH";
    // This code and the next have no errno in ErrnoToWsaError; they are set directly.
    case WSAEDISCON: return "WSAEDISCON";
    case WSANOTINITIALISED: return "WSANOTINITIALISED";
    default: return std::to_string(error);
    }
}

bool ParseIPv4(const char* text, std::uint32_t* address)
{
    in_addr parsed{};
    // The null tests come first so that inet_pton never gets a null pointer. It wants four decimal
    // parts, and on failure *address keeps its value.
    if (text == nullptr || address == nullptr || ::inet_pton(AF_INET, text, &parsed) != 1) {
        return false;
    }
    *address = ntohl(parsed.s_addr);
    return true;
}

std::string FormatIPv4(std::uint32_t address)
{
    // For 0xC0A80001 the shifts give 192, 168, 0 and 1.
    return std::to_string((address >> 24) & 0xFF) + "." + std::to_string((address >> 16) & 0xFF) + "." +
           std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

}  // namespace zv7::net
