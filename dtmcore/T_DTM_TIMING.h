// The fixed waits of a DTM object's release and completion: how long the
// release waits for open user interfaces, the pauses that order the frame's
// reports behind the work they report, the progress beat and the pause of
// the destructor before it waits for the workers. Tests shorten them.
#pragma once

#include "platform/win/WinTypes.h"

struct T_DTM_TIMING {
    // Budget and poll step of the wait for open user interfaces, then the
    // pause that follows it in every case.
    DWORD guiCloseBudget = 4500;
    DWORD guiClosePoll = 10;
    DWORD afterGuiClose = 1000;
    // Before OnPreparedToRelease, after the shutdown.
    DWORD beforePreparedToRelease = 1000;
    // Before OnPreparedToReleaseCommunication, after the transport let go.
    DWORD beforePreparedToReleaseCommunication = 500;
    // Before OnInvokedFunctionFinished.
    DWORD beforeInvokedFunctionFinished = 500;
    // One progress report per beat while a release runs.
    DWORD progressBeat = 1000;
    // The destructor's pause before it waits for the workers.
    DWORD destructorPause = 500;
};
