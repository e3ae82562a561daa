/*
 * Answers path queries with stat and makes changes through POSIX calls, turning errno into the
 * thread's last error. Writing goes two ways: a whole file is made by CreateBeside, filled by
 * WriteAll and put in place by Replace, while an append opens the target itself and checks it
 * before writing. The writers report through Failed, which sets errno last, so that a caller such
 * as CopyFileW can still read the cause after the cleanup. COutputFile swaps the steps: it renames
 * the empty file first and then writes through the descriptor it kept.
 */
#include "platform/win/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>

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

// Read-only means that the owner's write bit is clear, whoever asks. FILE_ATTRIBUTE_NORMAL stands
// only alone: a folder of mode 0555 gives 0x10 | 0x01 = 0x11, a writable plain file 0x80.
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
    // The size is split into two 32-bit halves: 5 GiB is 0x140000000, so the high half is 1 and
    // the low half 0x40000000. A folder reports 0.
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
        // For mkdir, ENOENT means a missing parent, which the general mapping would report as
        // ERROR_FILE_NOT_FOUND.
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
    struct stat present { };
    // lstat sees a link itself, so even a dangling link counts as an existing target.
    if (failIfExists && ::lstat(to.c_str(), &present) == 0) {
        SetLastError(ERROR_FILE_EXISTS);
        return FALSE;
    }
    // The whole source is in memory before the target is touched, so source and target may be the
    // same file.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        SetLastError(ERROR_READ_FAULT);
        return FALSE;
    }
    if (!zv7::win::WriteWholeFile(to, bytes)) {
        SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : ERROR_WRITE_FAULT);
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

namespace {

bool Failed(std::string* error, const std::string& what, int cause)
{
    if (error)
        *error = what + ": " + std::strerror(cause);
    errno = cause;
    return false;
}

// write may take fewer bytes than asked: of 10 bytes it may take 4, and the next turn offers the
// remaining 6. An interrupted call is repeated; a result of 0 becomes EIO, as the loop might
// otherwise never end. On failure part of the bytes may already be written.
bool WriteAll(int fd, std::string_view bytes)
{
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0) {
            errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

mode_t Umask()
{
    // Read where the kernel tells it: setting it to learn it would change
    // it for a moment under the process's other threads.
    std::ifstream status("/proc/self/status");
    // The wanted line holds octal digits after the six characters of "Umask:"; strtoul skips the
    // blank between, so 0022 gives 022.
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Umask:", 0) == 0)
            return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8) & 0777);
    // Without that line the mask is learnt by setting it. The lock keeps two callers from reading
    // each other's 077 as the real mask.
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    const mode_t mask = ::umask(077);
    ::umask(mask);
    return mask;
}

// A new, empty file beside path, open for writing, with the owner, group and
// mode the file at path shall have. -1 with the reason otherwise.
int CreateBeside(const std::string& path, std::string& temporary, std::string* error)
{
    struct stat old { };
    const bool replaces = ::lstat(path.c_str(), &old) == 0;
    if (replaces && S_ISDIR(old.st_mode)) {
        Failed(error, "cannot write " + path, EISDIR);
        return -1;
    }
    // Only a plain file hands on what it was; a link or anything else is
    // replaced by a new file of the user's.
    const bool keeps = replaces && S_ISREG(old.st_mode);
    temporary = path + ".XXXXXX";
    // mkstemp fills in the X's in place and makes the file with mode 0600, so the final mode must
    // be set below.
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        const int cause = errno;
        temporary.clear();
        Failed(error, "cannot write a new file beside " + path, cause);
        return -1;
    }
    const auto fail = [&](const std::string& what) {
        // Saved first, as close and unlink may change errno.
        const int cause = errno;
        ::close(fd);
        ::unlink(temporary.c_str());
        temporary.clear();
        Failed(error, what, cause);
        return -1;
    };
    if (keeps) {
        struct stat made { };
        if (::fstat(fd, &made) != 0)
            return fail("cannot write " + temporary);
        // The owner is set before the mode because a change of owner can clear the set-user-ID and
        // set-group-ID bits. It is skipped when nothing differs.
        if ((made.st_uid != old.st_uid || made.st_gid != old.st_gid) && ::fchown(fd, old.st_uid, old.st_gid) != 0)
            return fail("cannot keep the owner and group of " + path);
        if (::fchmod(fd, old.st_mode & 07777) != 0)
            return fail("cannot keep the mode of " + path);
    } else if (::fchmod(fd, static_cast<mode_t>(NewFileMode())) != 0) {
        return fail("cannot set the mode of " + temporary);
    }
    return fd;
}

// Renames the finished file over path; removes it on failure.
bool Replace(const std::string& temporary, const std::string& path, std::string* error)
{
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int cause = errno;
        ::unlink(temporary.c_str());
        return Failed(error, "cannot replace " + path, cause);
    }
    // The new name itself lasts only once its folder is on the disk.
    const std::string folder = path.find('/') == std::string::npos ? "." : path.substr(0, path.rfind('/') + 1);
    // "a/b.txt" gives the folder "a/", and "b.txt" gives ".". A folder that cannot be opened is
    // passed over, since the file already stands under its new name.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

}  // namespace

unsigned NewFileMode()
{
    return 0666u & ~static_cast<unsigned>(Umask());
}

bool WriteWholeFile(const std::string& path, std::string_view bytes, std::string* error)
{
    std::string temporary;
    const int fd = CreateBeside(path, temporary, error);
    if (fd < 0)
        return false;
    // The contents must be on the disk before the rename, or a crash could leave the target's name
    // on an incomplete file.
    if (!WriteAll(fd, bytes) || ::fsync(fd) != 0) {
        const int cause = errno;
        ::close(fd);
        ::unlink(temporary.c_str());
        return Failed(error, "cannot write " + path, cause);
    }
    if (::close(fd) != 0) {
        const int cause = errno;
        ::unlink(temporary.c_str());
        return Failed(error, "cannot write " + path, cause);
    }
    return Replace(temporary, path, error);
}

bool AppendToFile(const std::string& path, std::string_view bytes, std::string* error, std::string_view head)
{
    // O_NOFOLLOW makes a link at the last step fail, and O_NONBLOCK keeps the open from hanging on
    // a pipe without a reader. The checks that follow use the descriptor, so they judge the very
    // file that is written.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) {
        const int cause = errno;
        return Failed(error, "cannot open " + path, cause);
    }
    const auto fail = [&](const std::string& what, int cause) {
        ::close(fd);
        return Failed(error, what, cause);
    };
    struct stat status { };
    if (::fstat(fd, &status) != 0) {
        const int cause = errno;
        return fail("cannot open " + path, cause);
    }
    if (!S_ISREG(status.st_mode))
        return fail(path + " is no plain file", EINVAL);
    if (status.st_uid != ::geteuid())
        return fail(path + " belongs to another user", EPERM);
    // A second name may be another user's link to a file of ours.
    if (status.st_nlink != 1)
        return fail(path + " has more than one name", EPERM);
    // One write, so that a line is never split by another writer's.
    std::string text;
    // bytes becomes a view into text, so text must live until the write is done.
    if (status.st_size == 0 && !head.empty()) {
        text.reserve(head.size() + bytes.size());
        text.append(head).append(bytes);
        bytes = text;
    }
    if (!WriteAll(fd, bytes)) {
        const int cause = errno;
        return fail("cannot write " + path, cause);
    }
    // The fail helper is not used here: the descriptor is gone even when close reports an error,
    // and closing it again could hit another thread's file.
    if (::close(fd) != 0) {
        const int cause = errno;
        return Failed(error, "cannot write " + path, cause);
    }
    return true;
}

bool WriteOutputFile(const std::string& path, std::string_view bytes, bool append, std::string* error,
                     std::string_view head)
{
    if (append)
        return AppendToFile(path, bytes, error, head);
    if (head.empty())
        return WriteWholeFile(path, bytes, error);
    std::string text(head);
    text.append(bytes);
    return WriteWholeFile(path, text, error);
}

// An error on closing is lost here; a caller who needs it calls Close first.
COutputFile::~COutputFile()
{
    Close();
}

bool COutputFile::Create(const std::string& path, std::string* error)
{
    Close();
    std::string temporary;
    const int fd = CreateBeside(path, temporary, error);
    if (fd < 0)
        return false;
    // Empty, it can take the target's place at once and be written there.
    if (!Replace(temporary, path, error)) {
        ::close(fd);
        return false;
    }
    // The descriptor follows the file, not its name, so after the rename it writes to the file now
    // at path.
    m_fd = fd;
    m_path = path;
    return true;
}

bool COutputFile::Write(std::string_view bytes, std::string* error)
{
    if (m_fd < 0)
        return Failed(error, "cannot write " + m_path, EBADF);
    if (!WriteAll(m_fd, bytes)) {
        const int cause = errno;
        return Failed(error, "cannot write " + m_path, cause);
    }
    return true;
}

bool COutputFile::Close(std::string* error)
{
    if (m_fd < 0)
        return true;
    const int fd = m_fd;
    // Cleared before close, so that a failed close is not tried again by the next call or the
    // destructor.
    m_fd = -1;
    if (::close(fd) != 0) {
        const int cause = errno;
        return Failed(error, "cannot write " + m_path, cause);
    }
    return true;
}

}  // namespace zv7::win
