// The read job of a station data object that reads on request or polls:
// idle, a read outstanding, or failed until the failure has been reported
// once; and the statuses its step-wise operations report.
#pragma once

#include "platform/win/WinTypes.h"
#include "servicebus/CServicebusAdapter.h"

struct T_SB_READ_JOB {
    // Step results: delivered, failed (reported once), reading.
    static constexpr LONG StatusDelivered = 1;
    static constexpr LONG StatusFailed = 2;
    static constexpr LONG StatusPending = 3;

    enum E_STATE : LONG {
        IDLE = 0,
        READING = 1,
        FAILED = 2
    };

    LONG state = IDLE;

    // A failure not reported yet: it is reported now (the job is idle again).
    bool TakeFailure()
    {
        if (state != FAILED)
            return false;
        state = IDLE;
        return true;
    }
    // A job that runs fails; an idle one stays idle.
    void Fail()
    {
        if (state != IDLE)
            state = FAILED;
    }
    // A read of this kind for the sink; true (reading) when the adapter took it.
    bool Start(CServicebusAdapter* adapter, IServicebusAdapterResponse* sink, unsigned int kind)
    {
        if (!adapter || !adapter->Read(sink, kind))
            return false;
        state = READING;
        return true;
    }
};
