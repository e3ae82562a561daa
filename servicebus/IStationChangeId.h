// The change-id keeper as the station diagnosis sees it: the station's id,
// handed over after every decoded status answer.
#pragma once

#include "platform/win/WinTypes.h"

class IStationChangeId {
public:
    // value: the answer's two change-id bytes taken low byte first; the
    // keeper stores them exchanged.
    virtual void SetStationChangeId(USHORT value) = 0;

protected:
    ~IStationChangeId() = default;
};
