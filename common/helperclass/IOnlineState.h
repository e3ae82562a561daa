// How the communication layer tells the DTM object that the station went
// online or offline; the DTM passes it on to the frame application.
#pragma once

#include "platform/win/WinTypes.h"

class IOnlineState {
public:
    static constexpr LONG Online = 0;
    static constexpr LONG Offline = 1;

    virtual ~IOnlineState() = default;
    virtual bool OnlineStateChanged(LONG state) = 0;
};
