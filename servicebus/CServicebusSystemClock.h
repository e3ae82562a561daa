// The real clock of the service bus: the platform's waits and pauses over
// a monotonic millisecond counter.
#pragma once

#include "servicebus/IServicebusClock.h"

class CServicebusSystemClock : public IServicebusClock {
public:
    // One instance serves every queue; it has no state.
    static CServicebusSystemClock& Instance();

    DWORD GetTickCount() override;
    DWORD WaitForEvents(DWORD count, const HANDLE* events, DWORD milliseconds) override;
    void Sleep(DWORD milliseconds) override;
};
