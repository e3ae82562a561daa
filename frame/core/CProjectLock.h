// One frame per project: an advisory lock on a file beside the project
// ("PROJECT.lock", holding the process id of the frame that holds it),
// taken for the whole run. A second frame on the same project is refused
// and told which process has it.
#pragma once

#include <string>

namespace zv7::frame {

class CProjectLock {
public:
    CProjectLock() = default;
    ~CProjectLock();
    CProjectLock(const CProjectLock&) = delete;
    CProjectLock& operator=(const CProjectLock&) = delete;

    // false with the reason when another process holds the project or the
    // lock file cannot be made.
    bool Acquire(const std::string& projectPath, std::string& error);
    void Release();
    bool Held() const { return m_fd >= 0; }

    static std::string LockPath(const std::string& projectPath) { return projectPath + ".lock"; }

private:
    int m_fd = -1;
};

}  // namespace zv7::frame
