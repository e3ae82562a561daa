// Owner of one unnamed event: how owners tell their worker threads to stop
// and how workers tell waiting callers that an answer has come.
#pragma once

#include "platform/win/Synch.h"

class CEventObject {
public:
    // Auto-reset, not signalled.
    CEventObject();
    CEventObject(bool manualReset, bool initiallySignalled);
    ~CEventObject();
    CEventObject(const CEventObject&) = delete;
    CEventObject& operator=(const CEventObject&) = delete;

    // Both fail (false) when the event could not be created.
    bool Set();
    bool Reset();
    // Waits at most the given time (INFINITE: no limit; 0: tests the state) and
    // answers whether the wait ended with the expected result. Callers pass
    // WAIT_OBJECT_0 and treat false as a time-out.
    bool Wait(DWORD milliseconds, DWORD expectedResult = WAIT_OBJECT_0);
    // For waits on several objects at once; null when creation failed.
    HANDLE GetHandle() const { return m_event; }

private:
    HANDLE m_event;
};
