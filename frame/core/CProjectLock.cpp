#include "frame/core/CProjectLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zv7::frame {

CProjectLock::~CProjectLock()
{
    Release();
}

bool CProjectLock::Acquire(const std::string& projectPath, std::string& error)
{
    Release();
    const std::string path = LockPath(projectPath);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644);
    if (fd < 0) {
        error = "cannot open the lock file " + path + ": " + std::strerror(errno);
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int saved = errno;
        std::string holder;
        char text[32] = {};
        const ssize_t n = ::pread(fd, text, sizeof(text) - 1, 0);
        for (ssize_t i = 0; i < n && text[i] >= '0' && text[i] <= '9'; ++i)
            holder += text[i];
        ::close(fd);
        if (saved == EWOULDBLOCK)
            error = projectPath + " is in use by " + (holder.empty() ? "another frame" : "process " + holder);
        else
            error = "cannot lock " + path + ": " + std::strerror(saved);
        return false;
    }
    // The holder's name goes only into a lock file of the user's own with a
    // single name: a file that another user linked here is locked, never
    // cut short or written.
    struct stat status { };
    const bool own =
        ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::geteuid() && status.st_nlink == 1;
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (own &&
        (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size()))) {
        // The lock holds all the same; only the holder's name is missing.
    }
    m_fd = fd;
    return true;
}

void CProjectLock::Release()
{
    if (m_fd < 0)
        return;
    // The file stays: removing it would let a third frame lock a new file
    // while a second one still waits on the old.
    ::close(m_fd);
    m_fd = -1;
}

}  // namespace zv7::frame
