// Threads with handles: start, exit code, ids. A thread handle is signalled
// when the thread has ended (after its message queue is gone), so waiting
// on it is joining it.
#pragma once

#include "platform/win/WinTypes.h"

constexpr DWORD CREATE_SUSPENDED = 0x4;

using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID);

// The run-time library's thread start. Gives the thread handle as a number,
// 0 on failure (errno set). CREATE_SUSPENDED is not supported (fails); the
// stack size is ignored. The handle is closed with CloseHandle.
std::uintptr_t _beginthreadex(void* security, unsigned stackSize, unsigned (*start)(void*), void* argument,
                              unsigned flags, unsigned* threadId);
// The same with the Win32 signature; null on failure.
HANDLE CreateThread(LPSECURITY_ATTRIBUTES security, SIZE_T stackSize, LPTHREAD_START_ROUTINE start, LPVOID argument,
                    DWORD flags, LPDWORD threadId);

// STILL_ACTIVE (259) while the thread runs, then its procedure's result.
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);

// Ids are assigned by this layer, never 0, unique over the process's life.
DWORD GetCurrentThreadId();
DWORD GetCurrentProcessId();
