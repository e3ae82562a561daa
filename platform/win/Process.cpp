/*
 * Starts child processes with posix_spawn and turns their end into a signalled handle.
 * StartProcess gives each child a detached thread running Reap, which waits for the pid, works out
 * the exit code and ends the shared ProcessObject. GetExitCodeProcess and TerminateProcess reach
 * that object through its handle. SyncLock guards the forced exit code that TerminateProcess
 * leaves for Reap, and a separate lock guards the start observer.
 */
#include "platform/win/Process.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <vector>
#include <optional>
#include <system_error>
#include <thread>

#include "platform/win/CodePage.h"
#include "platform/win/KernelObject.h"
#include "platform/win/LastError.h"
#include "platform/win/Path.h"
#include "platform/win/Synch.h"

extern char** environ;

namespace {

class ProcessObject : public zv7::win::detail::ExitObject {
public:
    explicit ProcessObject(pid_t pid) : m_pid(pid) { }
    pid_t Pid() const { return m_pid; }
    // Under SyncLock().
    std::optional<DWORD> forcedExitCode;

private:
    pid_t m_pid;
};

// Runs on the child's own thread. The shared pointer it is given keeps the object alive until the
// child has ended, even when the caller closes the handle early.
void Reap(const std::shared_ptr<ProcessObject>& process)
{
    int status = 0;
    pid_t result;
    do {
        result = ::waitpid(process->Pid(), &status, 0);
    } while (result < 0 && errno == EINTR);
    // Stays 1 when waitpid fails and no status is known.
    DWORD code = 1;
    if (result == process->Pid()) {
        if (WIFEXITED(status)) {
            code = static_cast<DWORD>(WEXITSTATUS(status));
        } else if (WIFSIGNALED(status)) {
            // A child killed by SIGKILL (9) gives 137, unless a forced code replaces it below.
            code = 128u + static_cast<DWORD>(WTERMSIG(status));
        }
    }
    {
        std::lock_guard<std::mutex> lock(zv7::win::detail::SyncLock());
        if (process->forcedExitCode) {
            code = *process->forcedExitCode;
        }
    }
    process->End(code);
}

}  // namespace

namespace zv7::win {

namespace {

std::mutex& ObserverLock()
{
    // Made on first use, so an observer can be installed even while other files' statics are still
    // being set up.
    static std::mutex lock;
    return lock;
}

IProcessStartObserver*& Observer()
{
    static IProcessStartObserver* observer = nullptr;
    return observer;
}

}  // namespace

IProcessStartObserver* SetProcessStartObserver(IProcessStartObserver* observer)
{
    // Waits for a running OnProcessStarted to finish, so the previous observer may be destroyed
    // once this returns. The mutex is not recursive: an observer must not call this function or
    // StartProcess from its callback.
    std::lock_guard<std::mutex> lock(ObserverLock());
    IProcessStartObserver* previous = Observer();
    Observer() = observer;
    return previous;
}

HANDLE StartProcess(const ProcessStartInfo& info, DWORD* processId)
{
    if (info.program.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const std::string program = ToNativePath(info.program);
    std::vector<std::string> arguments;
    arguments.push_back(program);
    for (const std::wstring& argument : info.arguments) {
        arguments.push_back(WideToUtf8(argument));
    }
    // These pointers lead into the strings of arguments, which must be complete by now: a later
    // push_back could move them.
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    std::string folder;
    if (!info.workingDirectory.empty()) {
        folder = ToNativePath(info.workingDirectory);
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    }
    std::string output;
    if (!info.outputFile.empty()) {
        // Opened before the working folder applies, so a relative name is the caller's.
        output = ToNativePath(info.outputFile);
        if (output.front() != '/') {
            char here[4096];
            if (::getcwd(here, sizeof here) != nullptr) {
                output = std::string(here) + "/" + output;
            }
        }
        // Standard error becomes a duplicate of standard output rather than a second opening of
        // the file. Both share one file position, so neither overwrites the other.
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    pid_t pid = 0;
    const bool search = program.find('/') == std::string::npos;
    const int error = search ? posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ)
                             : posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The spawn functions return the error number instead of setting errno.
    if (error != 0) {
        SetLastError(ErrnoToWin32Error(error));
        return nullptr;
    }
    auto process = std::make_shared<ProcessObject>(pid);
    // Without its thread nobody would wait for the child, so when none can be made the child is
    // killed and reaped here, leaving no zombie.
    try {
        std::thread([process] { Reap(process); }).detach();
    } catch (const std::system_error&) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (processId != nullptr) {
        *processId = static_cast<DWORD>(pid);
    }
    HANDLE handle = detail::InsertHandle(process);
    {
        // Held while it is told, so that a removed observer is never called.
        std::lock_guard<std::mutex> lock(ObserverLock());
        if (Observer() != nullptr) {
            Observer()->OnProcessStarted(info, static_cast<DWORD>(pid));
        }
    }
    return handle;
}

}  // namespace zv7::win

BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode)
{
    return zv7::win::detail::GetExitCodeOf<ProcessObject>(process, exitCode);
}

BOOL TerminateProcess(HANDLE process, UINT exitCode)
{
    auto object = zv7::win::detail::LookupObject<ProcessObject>(process);
    if (!object) {
        return FALSE;
    }
    {
        std::lock_guard<std::mutex> lock(zv7::win::detail::SyncLock());
        if (object->IsSignalled({})) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        // Stored before the signal goes out, so that Reap finds it when waitpid returns.
        object->forcedExitCode = exitCode;
    }
    ::kill(object->Pid(), SIGKILL);
    return TRUE;
}

namespace zv7::win {

std::wstring LoginName()
{
    const uid_t uid = ::getuid();
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    // A missing account is not an error to getpwuid_r: it returns 0 and leaves found null. The
    // name lies inside buffer, so it is converted before buffer goes away.
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name &&
        found->pw_name[0] != '\0')
        return Utf8ToWide(found->pw_name);
    return std::to_wstring(uid);
}

}  // namespace zv7::win
