/*
 * Gives tick counts from the steady clock and converts between Unix time, SYSTEMTIME and FILETIME.
 * Calendar times come from splitting Unix seconds with localtime_r or gmtime_r and copying the
 * parts in Fill. Both ways of making a FILETIME end in UnixTimeToFileTime, which moves the origin
 * from 1970 to 1601.
 */
#include "platform/win/Time.h"

#include <chrono>
#include <ctime>

namespace {

// 100 ns intervals between 1601-01-01 and 1970-01-01.
constexpr ULONGLONG kUnixEpochAsFileTime = 116444736000000000ULL;

// tm counts years from 1900 and months from 0: tm_year 124 with tm_mon 0 becomes year 2024, month
// 1. Weekdays start at Sunday = 0 and are copied as they are.
void Fill(const std::tm& parts, long milliseconds, LPSYSTEMTIME time)
{
    time->wYear = static_cast<WORD>(parts.tm_year + 1900);
    time->wMonth = static_cast<WORD>(parts.tm_mon + 1);
    time->wDayOfWeek = static_cast<WORD>(parts.tm_wday);
    time->wDay = static_cast<WORD>(parts.tm_mday);
    time->wHour = static_cast<WORD>(parts.tm_hour);
    time->wMinute = static_cast<WORD>(parts.tm_min);
    time->wSecond = static_cast<WORD>(parts.tm_sec);
    time->wMilliseconds = static_cast<WORD>(milliseconds);
}

// The calendar time of now, local or UTC.
void FillNow(LPSYSTEMTIME time, bool local)
{
    std::timespec now{};
    std::timespec_get(&now, TIME_UTC);
    std::tm parts{};
    if (local) {
        localtime_r(&now.tv_sec, &parts);
    } else {
        gmtime_r(&now.tv_sec, &parts);
    }
    Fill(parts, now.tv_nsec / 1000000, time);
}

}  // namespace

ULONGLONG GetTickCount64()
{
    // The steady clock's starting point is unspecified, so only differences between counts have a
    // meaning.
    return static_cast<ULONGLONG>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

DWORD GetTickCount()
{
    // Keeps the low 32 bits. Unsigned subtraction still works across one wrap: 5 - 0xFFFFFFFB
    // gives 10.
    return static_cast<DWORD>(GetTickCount64());
}

void GetLocalTime(LPSYSTEMTIME time)
{
    FillNow(time, true);
}

void GetSystemTime(LPSYSTEMTIME time)
{
    FillNow(time, false);
}

void GetSystemTimeAsFileTime(LPFILETIME time)
{
    std::timespec now{};
    std::timespec_get(&now, TIME_UTC);
    *time = zv7::win::UnixTimeToFileTime(now.tv_sec, now.tv_nsec);
}

BOOL FileTimeToSystemTime(const FILETIME* fileTime, LPSYSTEMTIME systemTime)
{
    if (fileTime == nullptr || systemTime == nullptr) {
        return FALSE;
    }
    const ULONGLONG ticks = (static_cast<ULONGLONG>(fileTime->dwHighDateTime) << 32) | fileTime->dwLowDateTime;
    // Such a value would turn negative in the signed arithmetic below.
    if (ticks >= 0x8000000000000000ULL) {
        return FALSE;
    }
    const long long sinceUnix = static_cast<long long>(ticks) - static_cast<long long>(kUnixEpochAsFileTime);
    long long seconds = sinceUnix / 10000000;
    long long rest = sinceUnix % 10000000;
    // Division rounds towards zero, so times before 1970 need a borrow: -1 tick gives 0 seconds
    // and rest -1, which becomes -1 second and rest 9999999, or 999 ms.
    if (rest < 0) {
        rest += 10000000;
        --seconds;
    }
    std::time_t value = static_cast<std::time_t>(seconds);
    std::tm parts{};
    if (gmtime_r(&value, &parts) == nullptr) {
        return FALSE;
    }
    Fill(parts, static_cast<long>(rest / 10000), systemTime);
    return TRUE;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, LPFILETIME fileTime)
{
    // wDayOfWeek is neither checked nor used. Years start at 1601 because FILETIME does.
    if (systemTime == nullptr || fileTime == nullptr || systemTime->wMonth < 1 || systemTime->wMonth > 12 ||
        systemTime->wDay < 1 || systemTime->wDay > 31 || systemTime->wHour > 23 || systemTime->wMinute > 59 ||
        systemTime->wSecond > 59 || systemTime->wMilliseconds > 999 || systemTime->wYear < 1601) {
        return FALSE;
    }
    std::tm parts{};
    parts.tm_year = systemTime->wYear - 1900;
    parts.tm_mon = systemTime->wMonth - 1;
    parts.tm_mday = systemTime->wDay;
    parts.tm_hour = systemTime->wHour;
    parts.tm_min = systemTime->wMinute;
    parts.tm_sec = systemTime->wSecond;
    // timegm reads the parts as UTC, where mktime would apply the local time zone.
    const std::time_t seconds = timegm(&parts);
    *fileTime = zv7::win::UnixTimeToFileTime(seconds, systemTime->wMilliseconds * 1000000L);
    return TRUE;
}

namespace zv7::win {
FILETIME UnixTimeToFileTime(long long seconds, long nanoseconds)
{
    // Before 1970 the signed sum is negative; its unsigned form wraps back in the addition, so -1
    // second gives 116444735990000000. Remainders below 100 ns are dropped.
    const ULONGLONG ticks = static_cast<ULONGLONG>(seconds * 10000000LL + nanoseconds / 100) + kUnixEpochAsFileTime;
    return FILETIME{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
}
}  // namespace zv7::win
