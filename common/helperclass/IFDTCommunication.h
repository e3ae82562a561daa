// The request side of the DTM's internal communication layers. A request
// only says whether it was taken (accepted -1): exactly one answer then
// follows on the sink passed with it, under the same invoke id, on any
// thread. A refused request (accepted 0) is S_OK and gets no answer; an
// invoke id that is no GUID text fails the call (E_FAIL).
#pragma once

#include "common/helperclass/IFDTCommunicationEvent.h"
#include "platform/com/Variant.h"

class IFDTCommunication {
public:
    virtual ~IFDTCommunication() = default;
    // The request is an FDT Abort document naming the connection's reference.
    virtual HRESULT Abort(BSTR abortRequest) = 0;
    virtual HRESULT ConnectRequest(IFDTCommunicationEvent* sink, BSTR invokeId, BSTR protocolId, BSTR request,
                                   VARIANT_BOOL* accepted) = 0;
    virtual HRESULT DisconnectRequest(IFDTCommunicationEvent* sink, BSTR invokeId, BSTR request,
                                      VARIANT_BOOL* accepted) = 0;
    // A read or write request on an open connection.
    virtual HRESULT TransactionRequest(IFDTCommunicationEvent* sink, BSTR invokeId, BSTR request,
                                       VARIANT_BOOL* accepted) = 0;
};
