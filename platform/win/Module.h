// Modules (the program and the shared libraries loaded into it): which
// module an address lives in, and its file name; version information; the
// temp folder. Paths use backslashes (platform/win/Path.h).
#pragma once

#include <string>

#include "platform/win/WinTypes.h"

constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_PIN = 0x1;
constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT = 0x2;
constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS = 0x4;

// With FROM_ADDRESS, moduleName is an address inside the module (a function
// or variable of it). Otherwise as GetModuleHandleW.
BOOL GetModuleHandleExW(DWORD flags, LPCWSTR moduleName, HMODULE* module);
// Null: the program. A name: the loaded module whose file name (without
// folder) equals it.
HMODULE GetModuleHandleW(LPCWSTR moduleName);
// The module's absolute file name (null: the program). A too small buffer
// receives the cut, terminated name; the result is then the size, with
// ERROR_INSUFFICIENT_BUFFER.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size);

// The platform's temp folder, with a trailing backslash: TMPDIR, else /tmp.
// Gives the length without the terminator, or the size needed with it.
DWORD GetTempPathW(DWORD size, LPWSTR buffer);

// File version information. No module of this build carries a version
// resource: the size is 0 and the calls fail with
// ERROR_RESOURCE_TYPE_NOT_FOUND, so callers keep their defaults.
struct VS_FIXEDFILEINFO {
    DWORD dwSignature;
    DWORD dwStrucVersion;
    DWORD dwFileVersionMS;
    DWORD dwFileVersionLS;
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;
};
DWORD GetFileVersionInfoSizeW(LPCWSTR fileName, LPDWORD handle);
BOOL GetFileVersionInfoW(LPCWSTR fileName, DWORD handle, DWORD size, LPVOID data);
BOOL VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* buffer, UINT* length);

namespace zv7::win {

// The module an address lives in; null when no module holds it.
HMODULE ModuleFromAddress(const void* address);
// The module's file name as GetModuleFileNameW gives it; empty on failure.
std::wstring GetModuleFilePath(HMODULE module);

}  // namespace zv7::win

// The module that holds the calling code: each module that includes this
// header gets its own anchor, so a static library linked into a shared
// library names that shared library.
static inline HMODULE Zv7ThisModule()
{
    static const char anchor = 0;
    return zv7::win::ModuleFromAddress(&anchor);
}
