// A service-bus telegram of an I/O module's queue. It travels through the
// central module's service-bus channel, which answers the read under the
// write's invoke id with the head of its own answer record; so this request
// reads with its write's invoke id and takes the read data as that head.
#pragma once

#include "servicebus/CServicebusRequest.h"

class CServicebusRequestGRT : public CServicebusRequest {
public:
    using CServicebusRequest::CServicebusRequest;

    bool OnReadResponse(CGUID invokeId, LONG errorCode, BSTR data) override;
    bool OnWriteResponse(CGUID invokeId, LONG errorCode) override;
};
