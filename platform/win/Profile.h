// Private-profile (INI) files with the platform's rules:
// - a missing file, section or key gives the default (a null default is
//   empty); "key=" is present with an empty value;
// - section and key names compare without regard to case; the first of
//   duplicate sections or keys counts;
// - names and values are trimmed of blanks and tabs, and one pair of
//   matching quotes around a value is removed;
// - lines starting with ';' are comments; inline ';' is part of the value;
// - a null section (or key) lists all section names (or the section's key
//   names), each terminated, with a final extra terminator.
// Files are read as UTF-8 (with or without byte-order mark), UTF-16LE with
// byte-order mark, or Windows-1252 when they are not valid UTF-8; a written
// file keeps its encoding and line ends (new files: UTF-8, "\n"). Paths may
// use backslashes. A relative file name is relative to the working folder.
#pragma once

#include "platform/win/WinTypes.h"

// Gives the number of characters copied without the terminator; a too small
// buffer receives the cut text and the result is size - 1 (size - 2 for
// lists).
DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buffer, DWORD size,
                               LPCWSTR fileName);
// The value as a number: leading blanks, an optional sign, decimal digits
// (or "0x" and hexadecimal digits) up to the first other character; a
// missing key or an empty value gives the default, a value without digits
// gives 0, a negative value its unsigned form.
UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue, LPCWSTR fileName);
// Sets "key=value" in the section (created at the end of the file, the file
// created when missing); a null value removes the key, a null key the whole
// section. FALSE when the file cannot be written (missing folder, rights).
BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR fileName);

inline DWORD GetPrivateProfileString(LPCWSTR s, LPCWSTR k, LPCWSTR d, LPWSTR b, DWORD n, LPCWSTR f)
{
    return GetPrivateProfileStringW(s, k, d, b, n, f);
}
inline UINT GetPrivateProfileInt(LPCWSTR s, LPCWSTR k, INT d, LPCWSTR f)
{
    return GetPrivateProfileIntW(s, k, d, f);
}
inline BOOL WritePrivateProfileString(LPCWSTR s, LPCWSTR k, LPCWSTR v, LPCWSTR f)
{
    return WritePrivateProfileStringW(s, k, v, f);
}
