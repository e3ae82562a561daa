// The calling thread's last error code, as the platform's calls leave it.
#pragma once

#include "platform/win/WinTypes.h"

DWORD GetLastError();
void SetLastError(DWORD code);

namespace zv7::win {
// The platform code for a C library errno value (ENOENT gives
// ERROR_FILE_NOT_FOUND, ...); unknown values give ERROR_NOT_SUPPORTED.
DWORD ErrnoToWin32Error(int error);
}  // namespace zv7::win
