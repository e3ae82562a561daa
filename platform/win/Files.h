// File-system queries and small changes that the system's code makes by
// path. Paths may use backslashes (platform/win/Path.h). Reading goes
// through the C++ streams on ToNativePath; writing through the writer below.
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
// Copies the contents, written as WriteWholeFile writes; with failIfExists
// an existing target fails with ERROR_FILE_EXISTS.
BOOL CopyFileW(LPCWSTR source, LPCWSTR target, BOOL failIfExists);
// TRUE when a file or folder is there.
BOOL PathFileExistsW(LPCWSTR path);

#include <string>
#include <string_view>

namespace zv7::win {

// The one way the system writes files; a link planted at the target (in a
// folder another user may write) is never written through.
//
// A whole file goes into a new file beside the target (same folder, made
// exclusively), is synced and renamed over the target: a link there is
// replaced, not followed. A replaced regular file keeps its owner, group
// and mode; where the user may not set them the write fails with the
// reason and the target stays as it was. A new file takes the umask.
bool WriteWholeFile(const std::string& path, std::string_view bytes, std::string* error = nullptr);

// Appends to a file, creating it (with the umask) when missing; the file
// must be a regular file of one name, owned by the user, reached without a
// link at its last step. head goes first when the file is new or empty.
// On failure errno tells the cause (ENOENT: the folder is missing).
bool AppendToFile(const std::string& path, std::string_view bytes, std::string* error = nullptr,
                  std::string_view head = {});

// The two above by a flag; head goes first of a whole file too.
bool WriteOutputFile(const std::string& path, std::string_view bytes, bool append, std::string* error = nullptr,
                     std::string_view head = {});

// An output written piece by piece while a program runs (an event log, a
// tool's log): made anew as WriteWholeFile makes a file, then kept open.
class COutputFile {
public:
    COutputFile() = default;
    ~COutputFile();
    COutputFile(const COutputFile&) = delete;
    COutputFile& operator=(const COutputFile&) = delete;

    bool Create(const std::string& path, std::string* error = nullptr);
    bool Write(std::string_view bytes, std::string* error = nullptr);
    bool Close(std::string* error = nullptr);
    bool IsOpen() const { return m_fd >= 0; }

private:
    int m_fd = -1;
    std::string m_path;
};

// The permission bits a new file of this process gets: 0666 without the umask.
unsigned NewFileMode();

}  // namespace zv7::win
