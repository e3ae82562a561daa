// The central module's communication waits: how long one transaction to the
// station may stay unanswered, and how long a release waits for the
// transport to let go of the station. Tests shorten them.
#pragma once

#include "platform/win/WinTypes.h"

struct T_KPX_COMM_TIMING {
    // A transaction sent upstream without an answer after this long is
    // failed and the next one goes out.
    DWORD transactionAnswerMs = 120000;
    // The release-communication worker waits at most this long for the
    // upstream abort.
    DWORD releaseDoneMs = 7500;
};
