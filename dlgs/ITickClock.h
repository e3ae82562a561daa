// The millisecond tick count of the hover tip, so that tests let a pointer
// rest for five seconds without waiting for them.
#pragma once

#include "platform/win/WinTypes.h"

class ITickClock {
public:
    virtual ~ITickClock() = default;
    // Wraps after 2^32 ms; only differences count.
    virtual DWORD GetTickCount() = 0;
};

// The system's tick count.
ITickClock& SystemTickClock();
