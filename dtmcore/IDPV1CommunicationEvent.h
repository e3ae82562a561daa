// The answer side of IDPV1Communication. Each event names the invoke id of
// the request it answers; a receiver makes no assumption about the calling
// thread and takes its own locks. The result tells the reporting side
// whether the receiver took the answer; transports do not act on it.
#pragma once

#include "common/helperclass/CGUID.h"
#include "common/xmlhelperclass/FdtDataTypeElements.h"
#include "platform/com/Bstr.h"
#include "platform/win/WinTypes.h"
#include "dtmcore/T_DPV1_CONNECT_PARAM.h"

// Kind of a DP-V1 answer, the same numbering in every response. An answer
// whose kind differs from the one its event expects is a failed answer.
enum E_DPV1_RESPONSE_KIND : LONG {
    DPV1_RESPONSE_CONNECT = 0,
    DPV1_RESPONSE_DISCONNECT = 1,
    DPV1_RESPONSE_READ = 2,
    DPV1_RESPONSE_WRITE = 3,
    DPV1_RESPONSE_ERROR = 4,
    // The answer document held nothing readable.
    DPV1_RESPONSE_NONE = 5,
};

class IDPV1CommunicationEvent {
public:
    // A failed connect is a connect answer with a non-zero error code; a
    // good one carries the communication reference of all later requests.
    virtual bool OnConnectResponse(CGUID invokeId, LONG responseKind, LONG errorCode, CGUID communicationReference,
                                   BYTE api, BYTE busAddress, T_DPV1_CONNECT_PARAM destination,
                                   T_DPV1_CONNECT_PARAM source, CommunicationErrorElement error) = 0;
    virtual bool OnDisconnectResponse(CGUID invokeId, LONG responseKind, CGUID communicationReference, BYTE api,
                                      BYTE busAddress, LONG errorCode, CommunicationErrorElement error) = 0;
    // data: the record read, two hexadecimal digits per byte.
    virtual bool OnReadResponse(CGUID invokeId, LONG responseKind, CGUID communicationReference, BYTE slot, BYTE index,
                                LONG errorCode, BSTR data) = 0;
    virtual bool OnWriteResponse(CGUID invokeId, LONG responseKind, CGUID communicationReference, BYTE slot, BYTE index,
                                 LONG errorCode) = 0;
    // A write or read that failed in transport.
    virtual bool OnTransactionError(CGUID invokeId, CommunicationErrorElement error) = 0;
    // The connection is gone; no further request naming it is answered.
    virtual bool OnAbort(CGUID communicationReference) = 0;

protected:
    ~IDPV1CommunicationEvent() = default;
};
