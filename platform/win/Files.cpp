#include "platform/win/Files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>

#include "platform/win/LastError.h"
#include "platform/win/Path.h"
#include "platform/win/Time.h"

namespace {

bool Stat(LPCWSTR path, struct stat* status)
{
    if (path == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (::stat(zv7::win::ToNativePath(path).c_str(), status) != 0) {
        SetLastError(zv7::win::ErrnoToWin32Error(errno));
        return false;
    }
    return true;
}

DWORD AttributesOf(const struct stat& status)
{
    DWORD attributes = S_ISDIR(status.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : 0;
    if ((status.st_mode & S_IWUSR) == 0) {
        attributes |= FILE_ATTRIBUTE_READONLY;
    }
    return attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
}

bool Fail(int error)
{
    SetLastError(zv7::win::ErrnoToWin32Error(error));
    return false;
}

}  // namespace

DWORD GetFileAttributesW(LPCWSTR path)
{
    struct stat status { };
    return Stat(path, &status) ? AttributesOf(status) : INVALID_FILE_ATTRIBUTES;
}

BOOL GetFileAttributesExW(LPCWSTR path, GET_FILEEX_INFO_LEVELS, LPVOID information)
{
    struct stat status { };
    if (information == nullptr || !Stat(path, &status)) {
        return FALSE;
    }
    auto* data = static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(information);
    data->dwFileAttributes = AttributesOf(status);
    data->ftCreationTime = zv7::win::UnixTimeToFileTime(status.st_ctim.tv_sec, status.st_ctim.tv_nsec);
    data->ftLastAccessTime = zv7::win::UnixTimeToFileTime(status.st_atim.tv_sec, status.st_atim.tv_nsec);
    data->ftLastWriteTime = zv7::win::UnixTimeToFileTime(status.st_mtim.tv_sec, status.st_mtim.tv_nsec);
    const auto size = static_cast<ULONGLONG>(S_ISDIR(status.st_mode) ? 0 : status.st_size);
    data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    data->nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
    return TRUE;
}

BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES)
{
    if (path == nullptr) {
        return Fail(EINVAL);
    }
    if (::mkdir(zv7::win::ToNativePath(path).c_str(), 0777) != 0) {
        SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : zv7::win::ErrnoToWin32Error(errno));
        return FALSE;
    }
    return TRUE;
}

BOOL DeleteFileW(LPCWSTR path)
{
    if (path == nullptr) {
        return Fail(EINVAL);
    }
    return ::unlink(zv7::win::ToNativePath(path).c_str()) == 0 ? TRUE : Fail(errno);
}

BOOL RemoveDirectoryW(LPCWSTR path)
{
    if (path == nullptr) {
        return Fail(EINVAL);
    }
    return ::rmdir(zv7::win::ToNativePath(path).c_str()) == 0 ? TRUE : Fail(errno);
}

BOOL CopyFileW(LPCWSTR source, LPCWSTR target, BOOL failIfExists)
{
    if (source == nullptr || target == nullptr) {
        return Fail(EINVAL);
    }
    const std::string to = zv7::win::ToNativePath(target);
    std::ifstream in(zv7::win::ToNativePath(source), std::ios::binary);
    if (!in) {
        return Fail(ENOENT);
    }
    if (failIfExists && ::access(to.c_str(), F_OK) == 0) {
        SetLastError(ERROR_FILE_EXISTS);
        return FALSE;
    }
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    if (!out) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    if (in.peek() != std::ifstream::traits_type::eof()) {
        out << in.rdbuf();  // inserting an empty buffer would set failbit
    }
    out.flush();
    if (!out) {
        SetLastError(ERROR_WRITE_FAULT);
        return FALSE;
    }
    return TRUE;
}

BOOL PathFileExistsW(LPCWSTR path)
{
    struct stat status { };
    return Stat(path, &status) ? TRUE : FALSE;
}
