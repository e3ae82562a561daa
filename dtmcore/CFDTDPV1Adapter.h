// Between the DTM's FDT side and a DP-V1 transport: request documents of the
// PROFIBUS DP-V1 communication schema are read into typed values and handed
// to the transport, and every answer of the transport is written back into
// an FDT answer document for one answer sink. The adapter keeps nothing but
// its three pointers, so requests and answers may run on any threads; the
// document object serialises its own work.
#pragma once

#include "common/helperclass/IFDTCommunication.h"
#include "dtmcore/IDPV1Communication.h"
#include "dtmcore/IDPV1CommunicationEvent.h"

class FDTXMLMsg;

class CFDTDPV1Adapter : public IDPV1CommunicationEvent, public IFDTCommunication {
public:
    // None of the three is owned; all must outlive the adapter.
    CFDTDPV1Adapter(FDTXMLMsg* documents, IFDTCommunicationEvent* answerSink, IDPV1Communication* transport);
    ~CFDTDPV1Adapter() override = default;
    CFDTDPV1Adapter(const CFDTDPV1Adapter&) = delete;
    CFDTDPV1Adapter& operator=(const CFDTDPV1Adapter&) = delete;

    // IDPV1CommunicationEvent: each builds one answer document and hands it
    // to the answer sink; true when the sink took it with S_OK.
    bool OnConnectResponse(CGUID invokeId, LONG responseKind, LONG errorCode, CGUID communicationReference, BYTE api,
                           BYTE busAddress, T_DPV1_CONNECT_PARAM destination, T_DPV1_CONNECT_PARAM source,
                           CommunicationErrorElement error) override;
    bool OnDisconnectResponse(CGUID invokeId, LONG responseKind, CGUID communicationReference, BYTE api,
                              BYTE busAddress, LONG errorCode, CommunicationErrorElement error) override;
    bool OnReadResponse(CGUID invokeId, LONG responseKind, CGUID communicationReference, BYTE slot, BYTE index,
                        LONG errorCode, BSTR data) override;
    bool OnWriteResponse(CGUID invokeId, LONG responseKind, CGUID communicationReference, BYTE slot, BYTE index,
                         LONG errorCode) override;
    bool OnTransactionError(CGUID invokeId, CommunicationErrorElement error) override;
    bool OnAbort(CGUID communicationReference) override;

    // IFDTCommunication. The sink argument is not used: answers always go
    // to the sink given at construction. An invoke id or communication
    // reference that is no GUID text throws the GUID class's E_INVALIDARG;
    // an abort naming no GUID still aborts, under a new reference.
    HRESULT Abort(BSTR abortRequest) override;
    HRESULT ConnectRequest(IFDTCommunicationEvent* sink, BSTR invokeId, BSTR protocolId, BSTR request,
                           VARIANT_BOOL* accepted) override;
    HRESULT DisconnectRequest(IFDTCommunicationEvent* sink, BSTR invokeId, BSTR request,
                              VARIANT_BOOL* accepted) override;
    HRESULT TransactionRequest(IFDTCommunicationEvent* sink, BSTR invokeId, BSTR request,
                               VARIANT_BOOL* accepted) override;

private:
    bool DeliverError(const CGUID& invokeId, const CommunicationErrorElement& error,
                      HRESULT (IFDTCommunicationEvent::*deliver)(BSTR, BSTR));

    FDTXMLMsg* m_documents;
    IDPV1Communication* m_transport;
    IFDTCommunicationEvent* m_answerSink;
};
