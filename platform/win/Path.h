// Paths. The system's code sees paths as the platform writes them, with
// backslashes ("\home\user\zv7\DebugSetting.ini"): the paths this layer
// gives (module file names, the temp folder, full paths) use backslashes,
// and every call of the platform layer that takes a path accepts
// backslashes and slashes alike. The file system sees UTF-8 with slashes.
#pragma once

#include <string>
#include <string_view>

#include "platform/win/WinTypes.h"

namespace zv7::win {

// UTF-8 with every backslash turned into a slash, for the file system.
std::string ToNativePath(std::wstring_view path);
// Wide text with every slash turned into a backslash, as the system's code
// expects paths.
std::wstring FromNativePath(std::string_view path);

// Copies a path into a caller's buffer the platform's way: gives the length
// without the terminator, or, when the buffer is too small (or null), the
// size needed with the terminator and nothing copied.
DWORD CopyPathOrSizeNeeded(const std::wstring& path, LPWSTR buffer, DWORD size);

}  // namespace zv7::win

// The absolute form of a path (relative to the working folder), with "."
// and ".." resolved and backslashes as separators. Gives the length without
// the terminator, or the size needed (with it) when the buffer is too small.
// filePart, when given, points at the file name in the buffer.
DWORD GetFullPathNameW(LPCWSTR name, DWORD size, LPWSTR buffer, LPWSTR* filePart);
