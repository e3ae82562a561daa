// The real pause between the steps of a HART telegram: the calling thread
// sleeps.
#pragma once

#include "dtmcore/IHartPollPause.h"

class CHartSleepPause : public IHartPollPause {
public:
    void Pause(DWORD milliseconds) override;
    // The one every queue uses that is given no pause of its own.
    static CHartSleepPause& Instance();
};
