/*
 * Starts threads that run detached and are followed through an object behind a handle, which
 * receives the exit code at the end. Both start functions check their arguments and go through
 * StartThread; they differ in how they report failure, one by errno and 0, the other by the last
 * error and null.
 */
#include "platform/win/Threads.h"

#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/win/KernelObject.h"
#include "platform/win/LastError.h"
#include "platform/win/Synch.h"
#include "platform/win/ThreadRegistry.h"

namespace {

// A type of its own, by which GetExitCodeThread asks for a thread.
class ThreadObject : public zv7::win::detail::ExitObject { };

template <typename Body>
HANDLE StartThread(Body body, DWORD* threadId)
{
    auto object = std::make_shared<ThreadObject>();
    const DWORD id = zv7::win::detail::NewThreadId();
    // The handle exists before the thread does, so a failed start has to remove it again.
    HANDLE handle = zv7::win::detail::InsertHandle(object);
    try {
        // The thread holds its own reference to the object, so the caller may close the handle
        // while it still runs.
        std::thread([object, id, body]() {
            // Comes before the body, so that code in the thread sees the id the starter was given.
            zv7::win::detail::AssignCurrentThreadId(id);
            const DWORD exitCode = body();
            // The queue goes first, so that a waiter that sees the handle
            // signalled finds the thread gone.
            zv7::win::detail::EndCurrentThread();
            object->End(exitCode);
        }).detach();
    } catch (const std::system_error&) {
        zv7::win::detail::RemoveHandle(handle);
        return nullptr;
    }
    if (threadId != nullptr) {
        *threadId = id;
    }
    return handle;
}

}  // namespace

std::uintptr_t _beginthreadex(void*, unsigned, unsigned (*start)(void*), void* argument, unsigned flags,
                              unsigned* threadId)
{
    // Suspended start is refused rather than ignored, since the thread would otherwise run at
    // once; other flags have no effect.
    if (start == nullptr || (flags & CREATE_SUSPENDED) != 0) {
        errno = EINVAL;
        return 0;
    }
    DWORD id = 0;
    HANDLE handle = StartThread([start, argument]() -> DWORD { return start(argument); }, &id);
    if (handle == nullptr) {
        errno = EAGAIN;
        return 0;
    }
    if (threadId != nullptr) {
        *threadId = id;
    }
    return reinterpret_cast<std::uintptr_t>(handle);
}

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE start, LPVOID argument, DWORD flags,
                    LPDWORD threadId)
{
    if (start == nullptr || (flags & CREATE_SUSPENDED) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    HANDLE handle = StartThread([start, argument]() -> DWORD { return start(argument); }, threadId);
    if (handle == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    }
    return handle;
}

BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode)
{
    return zv7::win::detail::GetExitCodeOf<ThreadObject>(thread, exitCode);
}

DWORD GetCurrentThreadId()
{
    return zv7::win::detail::CurrentThreadId();
}

DWORD GetCurrentProcessId()
{
    return static_cast<DWORD>(::getpid());
}
