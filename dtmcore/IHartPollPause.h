// The pause between two steps of a HART telegram (write, then reads until
// the module answers). The request queue takes it from its owner so that
// tests can see every pause without waiting it out.
#pragma once

#include "platform/win/WinTypes.h"

class IHartPollPause {
public:
    virtual void Pause(DWORD milliseconds) = 0;

protected:
    ~IHartPollPause() = default;
};
