// The answers of an FDT communication channel: a DTM (or a child DTM below
// one of our channels) hands this interface with its connect request and
// receives every answer and every abort through it, on any thread.
#pragma once

#include "platform/com/Dispatch.h"

struct IFdtCommunicationEvents : IDispatch {
    ZV7_INTERFACE(IFdtCommunicationEvents, IDispatch, "036D1485-387B-11D4-86E1-00E0987270B9")
    // The connection with this communication reference is gone.
    virtual HRESULT OnAbort(BSTR communicationReference) = 0;
    virtual HRESULT OnConnectResponse(BSTR invokeId, BSTR response) = 0;
    virtual HRESULT OnDisconnectResponse(BSTR invokeId, BSTR response) = 0;
    // A read or write answer, or a communication error document.
    virtual HRESULT OnTransactionResponse(BSTR invokeId, BSTR response) = 0;
};
constexpr IID IID_IFdtCommunicationEvents = IFdtCommunicationEvents::iid;
