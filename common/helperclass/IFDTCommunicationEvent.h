// The answer side of the DTM's internal communication layers: where the
// message router, the connection layer and the DP-V1 adapters deliver the
// answers to requests they accepted. A plain interface without reference
// counting; the FDT COM interface of nearly the same name is another type.
#pragma once

#include "platform/com/Bstr.h"
#include "platform/com/HResult.h"

class IFDTCommunicationEvent {
public:
    virtual ~IFDTCommunicationEvent() = default;
    virtual HRESULT OnConnectResponse(BSTR invokeId, BSTR response) = 0;
    virtual HRESULT OnDisconnectResponse(BSTR invokeId, BSTR response) = 0;
    // A read or write answer, or a communication error document.
    virtual HRESULT OnTransactionResponse(BSTR invokeId, BSTR response) = 0;
    // The connection with this communication reference (GUID text) is gone.
    virtual HRESULT OnAbort(BSTR communicationReference) = 0;
};
