// The road on which the central module's transfers reach the station: the
// service-bus writes and reads of the communication object. The data set
// hands the transfer its communication; a test hands it a recording road.
#pragma once

#include "platform/win/WinTypes.h"

class IServicebusAdapterResponse;

class IKPXStationLink {
public:
    // False when the request could not be queued; the answer goes to sink
    // exactly once otherwise.
    virtual bool ServicebusWrite(IServicebusAdapterResponse* sink, unsigned int kind, BYTE length,
                                 const BYTE* data) = 0;
    virtual bool ServicebusRead(IServicebusAdapterResponse* sink, unsigned int kind) = 0;

protected:
    ~IKPXStationLink() = default;
};
