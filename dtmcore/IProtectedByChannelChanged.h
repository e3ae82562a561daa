// Where a process channel's parameter object reports that the frame set or
// cleared its protected-by-channel-assignment flag.
#pragma once

#include "platform/win/WinTypes.h"

class IProtectedByChannelChanged {
public:
    virtual void OnProtectedByChannelChanged(ULONG channel, bool isProtected) = 0;
    virtual ~IProtectedByChannelChanged() = default;
};
