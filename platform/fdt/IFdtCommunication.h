// An FDT communication channel: the parent channel of a PROFIBUS central
// module, or one of our own channels as its child DTMs see it. Requests
// answer at once whether they were taken; a taken request is answered later
// on the callback given with the connect, under the same invoke id.
#pragma once

#include "platform/com/Dispatch.h"
#include "platform/fdt/IFdtCommunicationEvents.h"

struct IFdtCommunication : IDispatch {
    ZV7_INTERFACE(IFdtCommunication, IDispatch, "039ECFC4-9CA8-44E6-944D-B37F288A34D8")
    virtual HRESULT AbortRequest(BSTR communicationReference) = 0;
    virtual HRESULT ConnectRequest(IFdtCommunicationEvents* callback, BSTR invokeId, BSTR protocolId, BSTR request,
                                   VARIANT_BOOL* result) = 0;
    virtual HRESULT DisconnectRequest(BSTR invokeId, BSTR request, VARIANT_BOOL* result) = 0;
    // A read or write request on an open connection.
    virtual HRESULT TransactionRequest(BSTR invokeId, BSTR request, VARIANT_BOOL* result) = 0;
    // The DTMProtocols document of the protocols the channel carries.
    virtual HRESULT GetSupportedProtocols(BSTR* protocols) = 0;
    // Request sequences; the DTMs of this system neither offer nor use them.
    virtual HRESULT SequenceBegin(BSTR invokeId, VARIANT_BOOL* result) = 0;
    virtual HRESULT SequenceEnd(BSTR invokeId, VARIANT_BOOL* result) = 0;
    virtual HRESULT SequenceStart(BSTR invokeId, VARIANT_BOOL* result) = 0;
};
constexpr IID IID_IFdtCommunication = IFdtCommunication::iid;

// Protocol identifiers that the connect requests carry.
constexpr const wchar_t* FDT_PROTOCOL_PROFIBUS_DPV1 = L"036D1499-387B-11D4-86E1-00E0987270B9";
constexpr const wchar_t* FDT_PROTOCOL_HART = L"036D1498-387B-11D4-86E1-00E0987270B9";
