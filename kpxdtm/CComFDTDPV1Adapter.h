// The central module's channel as its child DTMs see it: their FDT PROFIBUS
// DP-V1 request documents are read into typed values for the channel core,
// and every answer of the channel's two sides (service bus, HART) is
// written back into an FDT answer document and handed to the child's own
// callback. The adapter keeps nothing but its two pointers, so requests and
// answers may run on any threads; the document object serialises its work.
#pragma once

#include "kpxdtm/IComDPV1Communication.h"
#include "kpxdtm/IComDPV1CommunicationEvent.h"

class FDTXMLMsg;

class CComFDTDPV1Adapter : public IComDPV1CommunicationEvent {
public:
    // Neither is owned; both must outlive the adapter.
    CComFDTDPV1Adapter(FDTXMLMsg* documents, IComDPV1Communication* channel);
    ~CComFDTDPV1Adapter() override = default;

    // A request document that does not read answers S_OK with *accepted
    // false (E_FAIL for an abort) and calls nothing. An invoke id or
    // communication reference that is no GUID text throws the GUID class's
    // E_INVALIDARG; the channel communication turns it into E_FAIL.
    HRESULT AbortRequest(BSTR abortRequest);
    HRESULT ConnectRequest(IFdtCommunicationEvents* callback, BSTR invokeId, BSTR protocolId, BSTR request,
                           VARIANT_BOOL* accepted);
    HRESULT DisconnectRequest(BSTR invokeId, BSTR request, VARIANT_BOOL* accepted);
    HRESULT TransactionRequest(BSTR invokeId, BSTR request, VARIANT_BOOL* accepted);

    bool OnConnectResponse(IFdtCommunicationEvents* callback, CGUID invokeId, LONG responseKind, LONG errorCode,
                           CGUID communicationReference, BYTE api, BYTE busAddress, T_DPV1_CONNECT_PARAM destination,
                           T_DPV1_CONNECT_PARAM source, CommunicationErrorElement error) override;
    bool OnDisconnectResponse(IFdtCommunicationEvents* callback, CGUID invokeId, LONG responseKind,
                              CGUID communicationReference, BYTE api, BYTE busAddress, LONG errorCode,
                              CommunicationErrorElement error) override;
    bool OnReadResponse(IFdtCommunicationEvents* callback, CGUID invokeId, LONG responseKind,
                        CGUID communicationReference, BYTE slot, BYTE index, LONG errorCode, BSTR data) override;
    bool OnWriteResponse(IFdtCommunicationEvents* callback, CGUID invokeId, LONG responseKind,
                         CGUID communicationReference, BYTE slot, BYTE index, LONG errorCode) override;
    bool OnTransactionResponseError(IFdtCommunicationEvents* callback, CGUID invokeId,
                                    CommunicationErrorElement error) override;
    bool OnConnectResponseError(IFdtCommunicationEvents* callback, CGUID invokeId,
                                CommunicationErrorElement error) override;
    bool OnDisconnectResponseError(IFdtCommunicationEvents* callback, CGUID invokeId,
                                   CommunicationErrorElement error) override;
    bool OnAbort(IFdtCommunicationEvents* callback, CGUID communicationReference) override;

private:
    using ChildAnswer = HRESULT (IFdtCommunicationEvents::*)(BSTR, BSTR);
    // The communication error document of the element, to the child's method.
    bool DeliverError(IFdtCommunicationEvents* callback, const CGUID& invokeId, const CommunicationErrorElement& error,
                      ChildAnswer answer);
    static bool Deliver(IFdtCommunicationEvents* callback, const CGUID& invokeId, const CComBSTR& document,
                        ChildAnswer answer);

    FDTXMLMsg* m_documents;
    IComDPV1Communication* m_channel;
};
