// Socket error codes with the platform's (Windows Sockets) numbers and
// names, the mapping from the C library's errno, and the start-up calls
// that the system's code makes. The sockets themselves are CTcpSocket and
// CTcpListener.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win/WinTypes.h"

constexpr int SOCKET_ERROR = -1;

constexpr int WSAEINTR = 10004;
constexpr int WSAEBADF = 10009;
constexpr int WSAEACCES = 10013;
constexpr int WSAEFAULT = 10014;
constexpr int WSAEINVAL = 10022;
constexpr int WSAEMFILE = 10024;
constexpr int WSAEWOULDBLOCK = 10035;
constexpr int WSAEINPROGRESS = 10036;
constexpr int WSAEALREADY = 10037;
constexpr int WSAENOTSOCK = 10038;
constexpr int WSAEDESTADDRREQ = 10039;
constexpr int WSAEMSGSIZE = 10040;
constexpr int WSAEPROTOTYPE = 10041;
constexpr int WSAENOPROTOOPT = 10042;
constexpr int WSAEPROTONOSUPPORT = 10043;
constexpr int WSAEOPNOTSUPP = 10045;
constexpr int WSAEAFNOSUPPORT = 10047;
constexpr int WSAEADDRINUSE = 10048;
constexpr int WSAEADDRNOTAVAIL = 10049;
constexpr int WSAENETDOWN = 10050;
constexpr int WSAENETUNREACH = 10051;
constexpr int WSAENETRESET = 10052;
constexpr int WSAECONNABORTED = 10053;
constexpr int WSAECONNRESET = 10054;
constexpr int WSAENOBUFS = 10055;
constexpr int WSAEISCONN = 10056;
constexpr int WSAENOTCONN = 10057;
constexpr int WSAESHUTDOWN = 10058;
constexpr int WSAETIMEDOUT = 10060;
constexpr int WSAECONNREFUSED = 10061;
constexpr int WSAEHOSTDOWN = 10064;
constexpr int WSAEHOSTUNREACH = 10065;
constexpr int WSAEDISCON = 10101;
constexpr int WSANOTINITIALISED = 10093;

constexpr int SD_RECEIVE = 0;
constexpr int SD_SEND = 1;
constexpr int SD_BOTH = 2;

struct WSADATA {
    WORD wVersion;
    WORD wHighVersion;
};
using LPWSADATA = WSADATA*;

constexpr WORD MAKEWORD(BYTE low, BYTE high)
{
    return static_cast<WORD>(low | (high << 8));
}

// Nothing to start on this platform: both give 0 and keep a count only.
int WSAStartup(WORD version, LPWSADATA data);
int WSACleanup();
// The calling thread's last socket error, as the socket calls leave it.
int WSAGetLastError();
void WSASetLastError(int error);

namespace zv7::net {

// The Windows Sockets code for an errno value (ECONNREFUSED gives
// WSAECONNREFUSED, EAGAIN and EWOULDBLOCK give WSAEWOULDBLOCK, ...);
// 0 gives 0; unknown values give 10000 + errno, so that no failure reads
// as success.
int ErrnoToWsaError(int error);
// "WSAECONNREFUSED" and so on, for log lines and test messages; "0" for 0
// and the number for unknown codes.
std::string WsaErrorName(int error);
// The system's words for a socket code, for messages a user reads:
// "address already in use"; "error N" for a code the system has no words for.
std::string WsaErrorText(int error);

// Dotted IPv4 text to the address as a 32-bit number, most significant
// byte first ("192.168.0.1" gives 0xC0A80001); false for other texts.
bool ParseIPv4(const char* text, std::uint32_t* address);
std::string FormatIPv4(std::uint32_t address);

}  // namespace zv7::net
