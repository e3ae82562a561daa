// The raw answer of a queued telegram, delivered under the request
// identifier it was queued with.
#pragma once

#include "common/helperclass/CGUID.h"
#include "servicebus/T_SB_TELEGRAM.h"

class IServicebusResponse {
public:
    // Called exactly once for every request the queue accepted: with the
    // station's answer, or with a record of count 0 when the request failed,
    // expired, was flushed or aborted. May run on any thread.
    virtual void OnResponse(CGUID requestId, T_SB_TELEGRAM answer) = 0;

protected:
    ~IServicebusResponse() = default;
};
