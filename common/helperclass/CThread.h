// Runs a delegate on a new run-time-library thread. Owners either wait for
// the worker or close the CThread at once and let the worker run to its end
// on its own; the delegate's target must outlive the worker either way.
// One CThread is started, waited for and closed by its owner's thread only.
#pragma once

#include "common/helperclass/Delegate.h"
#include "platform/win/WinTypes.h"

class CThread {
public:
    using Work0 = Corvel::DelegateBase0<void>;
    using Work1 = Corvel::DelegateBase1<void, void*>;

    CThread() = default;
    // Closes a held handle; the thread itself runs on.
    ~CThread();
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    // The new thread runs a clone of the delegate. False while a handle is held
    // (even of an ended thread, until Close) and when the thread cannot start.
    bool Start(const Work0& work);
    bool Start(const Work1& work, void* argument);
    // A handle is held; says nothing about whether the thread still runs.
    bool IsRunning() const { return m_handle != nullptr; }
    void Close();
    // Waits without time limit until the thread has ended.
    void Wait();
    DWORD GetThreadId() const { return m_threadId; }

    // The procedure handed to the run-time library; the argument is the start
    // record, which the new thread owns and deletes.
    static unsigned ThreadProc(void* startRecord);

private:
    bool Launch(Work0* work0, Work1* work1, void* argument);

    HANDLE m_handle = nullptr;
    DWORD m_threadId = 0;
};
