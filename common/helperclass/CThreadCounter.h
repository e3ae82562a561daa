// The number of an owner's running workers. The owner's destructor waits for
// zero while it keeps dispatching the calling thread's window messages, so
// a user-interface thread stays alive while its workers finish and a worker
// that calls back into that thread cannot deadlock it.
#pragma once

#include "common/helperclass/CCriticalSection.h"
#include "platform/win/WinTypes.h"

class CThreadCounter {
public:
    CThreadCounter();
    // Waits for zero first.
    ~CThreadCounter();
    CThreadCounter(const CThreadCounter&) = delete;
    CThreadCounter& operator=(const CThreadCounter&) = delete;

    // By the owner, right after one of its workers started.
    void Increment();
    // By the worker, as its last step.
    void Decrement();
    // Returns at once when no worker runs; otherwise dispatches the calling
    // thread's messages until the count is 0.
    void WaitForZero();
    LONG GetCount();

private:
    CCriticalSection m_lock;
    LONG m_count = 0;
    // Manual-reset, signalled exactly while the count is 0: the waiting owner
    // sleeps until a message or the last worker's Decrement wakes it.
    HANDLE m_zero;
};
