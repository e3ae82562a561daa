// The lock that nearly every object of the DTMs holds around its state.
// Re-entrant for the thread that holds it, like the platform's.
#pragma once

#include "platform/win/Synch.h"

class CCriticalSection {
public:
    CCriticalSection();
    ~CCriticalSection();
    CCriticalSection(const CCriticalSection&) = delete;
    CCriticalSection& operator=(const CCriticalSection&) = delete;

    void Lock();
    void Unlock();
    // True when taken without waiting (free, or already held by this thread).
    bool TryLock();

private:
    CRITICAL_SECTION m_section;
};
