// Holds a critical section for the lifetime of a scope, so every way out of
// the scope (return or exception) releases it.
#pragma once

#include "common/helperclass/CCriticalSection.h"

class CCriticalSectionLock {
public:
    explicit CCriticalSectionLock(CCriticalSection* section) : m_section(section) { m_section->Lock(); }
    ~CCriticalSectionLock() { m_section->Unlock(); }
    CCriticalSectionLock(const CCriticalSectionLock&) = delete;
    CCriticalSectionLock& operator=(const CCriticalSectionLock&) = delete;

private:
    CCriticalSection* m_section;
};
