/*
 * Forwards waits and pauses to the platform and takes its ticks from the steady clock, so that
 * setting the wall clock does not disturb measured intervals.
 */
#include "servicebus/CServicebusSystemClock.h"

#include <chrono>

CServicebusSystemClock& CServicebusSystemClock::Instance()
{
    static CServicebusSystemClock clock;
    return clock;
}

DWORD CServicebusSystemClock::GetTickCount()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    // The low 32 bits, wrapping like the platform's tick counter.
    return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

DWORD CServicebusSystemClock::WaitForEvents(DWORD count, const HANDLE* events, DWORD milliseconds)
{
    // FALSE: one signalled event ends the wait, not all of them.
    return ::WaitForMultipleObjects(count, events, FALSE, milliseconds);
}

void CServicebusSystemClock::Sleep(DWORD milliseconds)
{
    ::Sleep(milliseconds);
}
