// The waits of the central module's channel toward its child DTMs: how long
// a child's HART request may stay unanswered, and how long the service-bus
// side's delivery thread stays without work before it ends. Tests shorten them.
#pragma once

#include "platform/win/WinTypes.h"

struct T_KPX_CHANNEL_TIMING {
    // A HART connect, disconnect, read or write of a child without an answer
    // after this long ends in the communication error "timeout".
    DWORD hartRequestMs = 80000;
    // The service-bus side's delivery thread ends after this long without a job.
    DWORD deliveryIdleMs = 10000;
};
