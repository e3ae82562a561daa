// The answer side of IComDPV1Communication: the channel's two sides report
// here, and the receiver builds the FDT answer document and calls the
// child. Every event names the child's callback first (taken by the caller
// from the interface table) and answers true only when that callback was
// called and returned S_OK. Events arrive on any thread.
#pragma once

#include "common/helperclass/CGUID.h"
#include "common/xmlhelperclass/FdtDataTypeElements.h"
#include "platform/com/Bstr.h"
#include "platform/fdt/IFdtCommunicationEvents.h"
#include "platform/win/WinTypes.h"
#include "dtmcore/IDPV1CommunicationEvent.h"
#include "dtmcore/T_DPV1_CONNECT_PARAM.h"

// responseKind: E_DPV1_RESPONSE_KIND; a positive answer document is built
// only when the kind is the one of the event, otherwise the child gets the
// communication error (connect, disconnect) or nothing (read, write).
class IComDPV1CommunicationEvent {
public:
    IComDPV1CommunicationEvent() = default;
    virtual ~IComDPV1CommunicationEvent() = default;
    IComDPV1CommunicationEvent(const IComDPV1CommunicationEvent&) = delete;
    IComDPV1CommunicationEvent& operator=(const IComDPV1CommunicationEvent&) = delete;

    virtual bool OnConnectResponse(IFdtCommunicationEvents* callback, CGUID invokeId, LONG responseKind, LONG errorCode,
                                   CGUID communicationReference, BYTE api, BYTE busAddress,
                                   T_DPV1_CONNECT_PARAM destination, T_DPV1_CONNECT_PARAM source,
                                   CommunicationErrorElement error) = 0;
    virtual bool OnDisconnectResponse(IFdtCommunicationEvents* callback, CGUID invokeId, LONG responseKind,
                                      CGUID communicationReference, BYTE api, BYTE busAddress, LONG errorCode,
                                      CommunicationErrorElement error) = 0;
    // data: the record read, two hexadecimal digits per byte.
    virtual bool OnReadResponse(IFdtCommunicationEvents* callback, CGUID invokeId, LONG responseKind,
                                CGUID communicationReference, BYTE slot, BYTE index, LONG errorCode, BSTR data) = 0;
    virtual bool OnWriteResponse(IFdtCommunicationEvents* callback, CGUID invokeId, LONG responseKind,
                                 CGUID communicationReference, BYTE slot, BYTE index, LONG errorCode) = 0;
    virtual bool OnTransactionResponseError(IFdtCommunicationEvents* callback, CGUID invokeId,
                                            CommunicationErrorElement error) = 0;
    virtual bool OnConnectResponseError(IFdtCommunicationEvents* callback, CGUID invokeId,
                                        CommunicationErrorElement error) = 0;
    virtual bool OnDisconnectResponseError(IFdtCommunicationEvents* callback, CGUID invokeId,
                                           CommunicationErrorElement error) = 0;
    // The connection is gone; the child hears it with the reference's text.
    virtual bool OnAbort(IFdtCommunicationEvents* callback, CGUID communicationReference) = 0;
};
