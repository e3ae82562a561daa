// Text conversion between wide text and byte encodings: the "ANSI code
// page" is Windows-1252 on every build; UTF-8 is the encoding of XML, the
// user interface and the file system. wchar_t holds one code point.
#pragma once

#include <string>
#include <string_view>

#include "platform/win/WinTypes.h"

constexpr UINT CP_ACP = 0;
constexpr UINT CP_OEMCP = 1;
constexpr UINT CP_THREAD_ACP = 3;
constexpr UINT CP_WINDOWS_1252 = 1252;
constexpr UINT CP_UTF8 = 65001;

// The platform's signatures: a length of -1 means "up to and including the
// terminator"; an output size of 0 asks for the size needed; a too small
// output gives 0 and ERROR_INSUFFICIENT_BUFFER. CP_ACP, CP_OEMCP,
// CP_THREAD_ACP and 1252 are Windows-1252, CP_UTF8 is UTF-8; other code
// pages fail with ERROR_INVALID_PARAMETER.
// To Windows-1252, a character without a form there becomes the default
// character, or a blank when none is given (not the platform's '?').
// Malformed UTF-8 becomes U+FFFD.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int bytes, LPWSTR output, int outputChars);
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR text, int chars, LPSTR output, int outputBytes,
                        LPCSTR defaultChar, LPBOOL usedDefault);

namespace zv7::win {

std::wstring AnsiToWide(std::string_view text);
// Characters without a Windows-1252 form become a blank.
std::string WideToAnsi(std::wstring_view text);
std::wstring Utf8ToWide(std::string_view text);
std::string WideToUtf8(std::wstring_view text);
// True when the bytes are well-formed UTF-8.
bool IsValidUtf8(std::string_view text);

}  // namespace zv7::win
