// The DTM state machine as the connection layer drives it: the upstream
// connect and disconnect and their outcomes move the DTM between its
// communication state and its online states.
#pragma once

#include "platform/win/WinTypes.h"

class IStateTransition {
public:
    // Operation numbers of the upstream connection's requests and events.
    static constexpr LONG ConnectRequest = 35;
    static constexpr LONG DisconnectRequest = 36;
    static constexpr LONG Connected = 43;
    static constexpr LONG ConnectFailed = 44;
    static constexpr LONG Disconnected = 45;
    static constexpr LONG DisconnectFailed = 46;
    static constexpr LONG ConnectionLost = 47;

    virtual ~IStateTransition() = default;
    // True when the table has an entry for the operation in the current
    // state, which then becomes the entry's target state; otherwise nothing
    // changes.
    virtual bool Transition(LONG operation) = 0;
};
