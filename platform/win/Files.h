// File-system queries and small changes that the system's code makes by
// path. Paths may use backslashes (platform/win/Path.h). Reading and
// writing file contents goes through the C++ streams on ToNativePath.
#pragma once

#include "platform/win/WinTypes.h"

constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;
constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x01;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;

enum GET_FILEEX_INFO_LEVELS {
    GetFileExInfoStandard = 0
};

struct WIN32_FILE_ATTRIBUTE_DATA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;  // the status change time: Linux keeps no creation time
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
};

// INVALID_FILE_ATTRIBUTES (last error ERROR_FILE_NOT_FOUND or
// ERROR_PATH_NOT_FOUND) when nothing is there.
DWORD GetFileAttributesW(LPCWSTR path);
BOOL GetFileAttributesExW(LPCWSTR path, GET_FILEEX_INFO_LEVELS level, LPVOID information);
// FALSE with ERROR_ALREADY_EXISTS when the folder exists, ERROR_PATH_NOT_FOUND
// when its parent is missing. The attributes are ignored.
BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES attributes);
BOOL DeleteFileW(LPCWSTR path);
BOOL RemoveDirectoryW(LPCWSTR path);
// Copies the contents; with failIfExists an existing target fails with
// ERROR_FILE_EXISTS.
BOOL CopyFileW(LPCWSTR source, LPCWSTR target, BOOL failIfExists);
// TRUE when a file or folder is there.
BOOL PathFileExistsW(LPCWSTR path);

#include <string>
#include <string_view>

namespace zv7::win {

// Writes an output file by its native path without following a link at
// the last step: a link planted there (or anything not a plain file)
// fails with the reason, and no file it points at is touched. append
// adds to the end; otherwise the file is written anew. head goes first
// when the file is new or empty.
bool WriteOutputFile(const std::string& path, std::string_view bytes, bool append, std::string* error = nullptr,
                     std::string_view head = {});

}  // namespace zv7::win
