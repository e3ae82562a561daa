// Starting a program as a process with an argument list (never through a
// shell or a command line that would be split again) and waiting for it:
// the process handle is signalled when the process has ended.
#pragma once

#include <string>
#include <vector>

#include "platform/win/WinTypes.h"

namespace zv7::win {

struct ProcessStartInfo {
    // The program file (backslashes allowed). Without any separator it is
    // looked up on PATH.
    std::wstring program;
    // The arguments after the program name, each passed as one argument
    // (as UTF-8).
    std::vector<std::wstring> arguments;
    // The process's working folder; empty: the caller's.
    std::wstring workingDirectory;
    // When given, the process's standard output and error go into this
    // file (made anew) instead of the caller's.
    std::wstring outputFile;
};

// Starts the process; gives its handle (close with CloseHandle) or null with
// the last error set (ERROR_FILE_NOT_FOUND for a missing program). The
// process inherits standard input, output and error and the environment.
HANDLE StartProcess(const ProcessStartInfo& info, DWORD* processId = nullptr);

// Told of every process StartProcess has started, on the starting thread,
// after the start: the frame records which tools a DTM function runs.
class IProcessStartObserver {
public:
    virtual void OnProcessStarted(const ProcessStartInfo& info, DWORD processId) = 0;

protected:
    ~IProcessStartObserver() = default;
};

// Installs the process's observer (nullptr removes it) and gives the
// previous one. Not owned; it must outlive its installation.
IProcessStartObserver* SetProcessStartObserver(IProcessStartObserver* observer);

// The login name of the process's (real) user id, as the account database
// has it; the id as a number when no account names it. Unlike the
// environment, nobody but the system sets it.
std::wstring LoginName();

}  // namespace zv7::win

// STILL_ACTIVE (259) while the process runs; then its exit status, or 128
// plus the signal number for a process ended by a signal, or the code given
// to TerminateProcess.
BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode);
// Kills the process; its exit code becomes exitCode.
BOOL TerminateProcess(HANDLE process, UINT exitCode);
