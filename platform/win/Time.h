// Clocks: a monotonic tick count and the local and UTC calendar time with
// milliseconds.
#pragma once

#include "platform/win/WinTypes.h"

// Milliseconds of a monotonic clock; GetTickCount wraps after 49.7 days.
DWORD GetTickCount();
ULONGLONG GetTickCount64();

void GetLocalTime(LPSYSTEMTIME time);
void GetSystemTime(LPSYSTEMTIME time);
void GetSystemTimeAsFileTime(LPFILETIME time);
BOOL FileTimeToSystemTime(const FILETIME* fileTime, LPSYSTEMTIME systemTime);
BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, LPFILETIME fileTime);

namespace zv7::win {
// Seconds and nanoseconds since 1970 (UTC) as a FILETIME.
FILETIME UnixTimeToFileTime(long long seconds, long nanoseconds);
}  // namespace zv7::win
