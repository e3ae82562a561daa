// Time as the service-bus queue sees it: the tick count its requests are
// stamped with, its worker's wait for work and the pauses while it closes.
// The queue takes it from its owner so that tests can let two minutes pass
// for an unanswered request without waiting for them.
#pragma once

#include "platform/win/Synch.h"
#include "platform/win/WinTypes.h"

class IServicebusClock {
public:
    virtual ~IServicebusClock() = default;

    // Milliseconds of a counter that wraps after 2^32 ms; only differences count.
    virtual DWORD GetTickCount() = 0;
    // Waits until one of the events is signalled or the time has passed on
    // this clock: WAIT_OBJECT_0 + index of the first signalled event (the
    // lowest index wins when several are), WAIT_TIMEOUT or WAIT_FAILED.
    virtual DWORD WaitForEvents(DWORD count, const HANDLE* events, DWORD milliseconds) = 0;
    virtual void Sleep(DWORD milliseconds) = 0;
};
