/*
 * Wraps the platform's critical section: construction initialises it, destruction deletes it, and
 * each Lock or successful TryLock needs its own Unlock on the same thread.
 */
#include "common/helperclass/CCriticalSection.h"

CCriticalSection::CCriticalSection()
{
    InitializeCriticalSection(&m_section);
}

CCriticalSection::~CCriticalSection()
{
    DeleteCriticalSection(&m_section);
}

void CCriticalSection::Lock()
{
    EnterCriticalSection(&m_section);
}

void CCriticalSection::Unlock()
{
    LeaveCriticalSection(&m_section);
}

bool CCriticalSection::TryLock()
{
    return TryEnterCriticalSection(&m_section) != FALSE;
}
