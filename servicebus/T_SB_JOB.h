// A decoded service-bus answer as the waiting station data object receives
// it: the status, the function code the station answered with, and the data
// bytes (their number in the telegram's count byte).
#pragma once

#include "servicebus/T_SB_TELEGRAM.h"

struct T_SB_JOB {
    // A well-formed answer: data, or an acknowledgement without data.
    static constexpr LONG StatusGood = 257;
    // No usable answer: none came, or it was too short or inconsistent.
    // Any other value (0 to 255) is the error code the station reported.
    static constexpr LONG StatusNoAnswer = 1;

    LONG status = StatusNoAnswer;
    LONG functionCode = 0;
    T_SB_TELEGRAM telegram;
};
