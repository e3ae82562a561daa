// The request side of the central module's channel toward its child DTMs:
// the five DP-V1 requests of a child, already read out of its FDT document.
// The channel core passes them on to the service-bus side and the HART
// side, which implement it as well.
//
// true means the implementer took the request and answers it later through
// IComDPV1CommunicationEvent; false means nothing was started and no answer
// follows (the child's request answers false).
#pragma once

#include "common/helperclass/CGUID.h"
#include "platform/com/Bstr.h"
#include "platform/fdt/IFdtCommunicationEvents.h"
#include "platform/win/WinTypes.h"
#include "dtmcore/T_DPV1_CONNECT_PARAM.h"

class IComDPV1Communication {
public:
    // callback: the child's own event interface; the connection's answers
    // and its abort go there.
    virtual bool Connect(IFdtCommunicationEvents* callback, CGUID invokeId, BYTE api, BYTE busAddress,
                         T_DPV1_CONNECT_PARAM destination) = 0;
    virtual bool Disconnect(CGUID invokeId, BYTE api, BYTE busAddress, CGUID communicationReference) = 0;
    virtual bool Read(CGUID invokeId, CGUID communicationReference, BYTE slot, BYTE index) = 0;
    // data: the FDT byteArray text, two hexadecimal digits per byte.
    virtual bool Write(CGUID invokeId, CGUID communicationReference, BYTE slot, BYTE index, BSTR data) = 0;
    virtual bool Abort(CGUID communicationReference) = 0;

protected:
    // Implementers are deleted through their own classes.
    ~IComDPV1Communication() = default;
};
