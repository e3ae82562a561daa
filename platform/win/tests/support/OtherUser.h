// Another local user for the tests that run as root: a symbolic link planted
// by uid 65534 (nobody) in a folder that user may write. Callers skip their
// test when not root, since only root can act as another user.
#pragma once

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace otheruser {

constexpr uid_t kUid = 65534;
constexpr gid_t kGid = 65534;

inline bool CanActAsAnotherUser()
{
    return ::geteuid() == 0;
}

// Makes `folder` one that everyone may write, without the sticky bit, so
// that the kernel's own guard on links in sticky folders does not stand in
// for the program's. Its parents must let others pass.
inline bool ShareFolder(const std::string& folder)
{
    return ::chmod(folder.c_str(), 0777) == 0;
}

// A link at `link` to `target`, made by the other user in a child process;
// true when it stands there.
inline bool PlantLink(const std::string& target, const std::string& link)
{
    const char* to = target.c_str();
    const char* at = link.c_str();
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        // Only calls that are safe after fork in a threaded process.
        if (::setgid(kGid) != 0 || ::setuid(kUid) != 0 || ::symlink(to, at) != 0)
            ::_exit(10);
        ::_exit(0);
    }
    int status = 0;
    struct stat info;
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
           ::lstat(at, &info) == 0 && S_ISLNK(info.st_mode) && info.st_uid == kUid;
}

}  // namespace otheruser
