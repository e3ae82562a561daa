// Implemented by every object that waits for a service-bus answer (station
// diagnosis, values, I&M data, the station scan, the online parameters).
#pragma once

#include "servicebus/T_SB_JOB.h"

class IServicebusAdapterResponse {
public:
    // Called exactly once for every request the adapter accepted for this
    // object, on whatever thread ends the request; the object must not wait
    // there for another thread that uses the service bus.
    virtual void OnServicebusResponse(T_SB_JOB job) = 0;

protected:
    // Objects are deleted through their own classes, never through this interface.
    ~IServicebusAdapterResponse() = default;
};
