#include "platform/win/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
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

namespace zv7::win {

bool WriteOutputFile(const std::string& path, std::string_view bytes, bool append, std::string* error,
                     std::string_view head)
{
    const auto fail = [&](const char* what) {
        if (error)
            *error = std::string(what) + " " + path + ": " + std::strerror(errno);
        return false;
    };
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644);
    if (fd < 0)
        return fail("cannot open");
    struct stat status { };
    bool written = ::fstat(fd, &status) == 0;
    if (written && !S_ISREG(status.st_mode)) {
        errno = EINVAL;
        written = false;
    }
    if (written && !append && ::ftruncate(fd, 0) != 0)
        written = false;
    if (written && append && ::lseek(fd, 0, SEEK_END) < 0)
        written = false;
    const bool empty = !append || status.st_size == 0;
    for (std::string_view part : {empty ? head : std::string_view(), bytes})
        for (std::size_t done = 0; written && done < part.size();) {
            const ssize_t n = ::write(fd, part.data() + done, part.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                written = false;
            else
                done += static_cast<std::size_t>(n);
        }
    if (!written) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return fail("cannot write");
    }
    if (::close(fd) != 0)
        return fail("cannot write");
    return true;
}

}  // namespace zv7::win
