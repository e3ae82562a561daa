// How the connection management hands the result of a client's queued
// connect or disconnect back to that client's connection handler.
#pragma once

#include "common/helperclass/CGUID.h"
#include "platform/com/Bstr.h"
#include "platform/com/HResult.h"

class IConnectionMgtEvents {
public:
    virtual ~IConnectionMgtEvents() = default;
    // reference: the communication reference of the client's new connection.
    virtual HRESULT OnConnected(BSTR invokeId, BSTR response, bool success, CGUID reference) = 0;
    virtual HRESULT OnDisconnected(BSTR invokeId, BSTR response, bool success) = 0;
};
