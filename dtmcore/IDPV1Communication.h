// The request side of a path to the station, in DP-V1 terms: connect,
// disconnect, write and read a record of a slot and index, abort a
// connection. The TCP transport, DP-V1 carried in FDT documents, the
// service-bus connector and the HART side implement it; the service-bus
// request queue and the HART requests call it.
//
// A request only hands the work over: true means exactly one later event of
// IDPV1CommunicationEvent names its invoke id (unless the implementer drops
// requests in a documented state); false means nothing was started and no
// event follows. Results may arrive on any thread, also before the request
// call has returned.
#pragma once

#include "common/helperclass/CGUID.h"
#include "platform/com/Bstr.h"
#include "platform/win/WinTypes.h"
#include "dtmcore/T_DPV1_CONNECT_PARAM.h"

class IDPV1Communication {
public:
    // Longest record a Write carries, in bytes.
    static constexpr unsigned int MaxRecordLength = 240;

    virtual bool Connect(CGUID invokeId, BYTE api, BYTE busAddress, T_DPV1_CONNECT_PARAM networkAddress) = 0;
    virtual bool Disconnect(CGUID invokeId, BYTE api, BYTE busAddress, CGUID communicationReference) = 0;
    virtual bool Read(CGUID invokeId, CGUID communicationReference, BYTE slot, BYTE index) = 0;
    // data: two upper-case hexadecimal digits per byte, at most MaxRecordLength bytes.
    virtual bool Write(CGUID invokeId, CGUID communicationReference, BYTE slot, BYTE index, BSTR data) = 0;
    virtual bool Abort(CGUID communicationReference) = 0;

protected:
    // Transports are deleted through their own classes.
    ~IDPV1Communication() = default;
};
