// The DTM state machine as the connection layer drives it: the connection
// events only move the DTM between its communication states.
#pragma once

#include "platform/win/WinTypes.h"

class IStateTransition {
public:
    // Operation numbers of the connection events.
    static constexpr LONG Connected = 43;
    static constexpr LONG ConnectFailed = 44;
    static constexpr LONG Disconnected = 45;
    static constexpr LONG ConnectionLost = 47;

    virtual ~IStateTransition() = default;
    // True when the operation is allowed in the current state, which then
    // becomes the operation's target state; otherwise nothing changes.
    virtual bool Transition(LONG operation) = 0;
};
