/*
 * Counts workers under a lock and mirrors the count in an event, on which the owner can sleep
 * between window messages.
 */
#include "common/helperclass/CThreadCounter.h"

#include "common/helperclass/CCriticalSectionLock.h"
#include "platform/win/Messages.h"
#include "platform/win/Synch.h"

CThreadCounter::CThreadCounter() : m_zero(CreateEventW(nullptr, TRUE, TRUE, nullptr)) { }

CThreadCounter::~CThreadCounter()
{
    WaitForZero();
    if (m_zero)
        CloseHandle(m_zero);
}

void CThreadCounter::Increment()
{
    CCriticalSectionLock lock(&m_lock);
    if (++m_count == 1 && m_zero)
        ResetEvent(m_zero);
}

void CThreadCounter::Decrement()
{
    // A worker that ends before the owner's Increment takes the count from 0 to -1; the Increment
    // then brings it back to 0 and the event stays signalled.
    CCriticalSectionLock lock(&m_lock);
    if (--m_count == 0 && m_zero)
        SetEvent(m_zero);
}

LONG CThreadCounter::GetCount()
{
    CCriticalSectionLock lock(&m_lock);
    return m_count;
}

void CThreadCounter::WaitForZero()
{
    while (GetCount() > 0) {
        MSG message;
        // The queue is drained first, because MsgWaitForMultipleObjects wakes only for input that
        // arrived since the last peek.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
            // Tested after each message, so a steady stream cannot hold the owner once the count
            // is 0.
            if (GetCount() == 0)
                return;
        }
        if (m_zero)
            MsgWaitForMultipleObjects(1, &m_zero, FALSE, INFINITE, QS_ALLINPUT);
    }
}
