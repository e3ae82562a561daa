/*
 * Translates both ways between FDT communication documents and typed DP-V1 calls. A request is
 * parsed, its GUID texts are converted and the transport is called; the accepted flag tells only
 * whether the transport took it. The result comes later through one of the On methods, which
 * builds the answer document and passes it to the sink with the same kind of invoke id text. Read
 * and write answers and transaction errors share the sink's OnTransactionResponse.
 */
#include "dtmcore/CFDTDPV1Adapter.h"

#include "common/xmlhelperclass/FDTXMLMsg.h"
#include "dtmcore/DPV1Documents.h"

CFDTDPV1Adapter::CFDTDPV1Adapter(FDTXMLMsg* documents, IFDTCommunicationEvent* answerSink,
                                 IDPV1Communication* transport)
    : m_documents(documents), m_transport(transport), m_answerSink(answerSink)
{
}

// The member pointer picks the sink's callback, so a failed connect, disconnect or transaction
// arrives through the same method as a successful one. When the error document cannot be built,
// the sink is not called and the answer is false.
bool CFDTDPV1Adapter::DeliverError(const CGUID& invokeId, const CommunicationErrorElement& error,
                                   HRESULT (IFDTCommunicationEvent::*deliver)(BSTR, BSTR))
{
    CComBSTR document;
    if (!m_documents->CreateCommunicationError(error.GetCommunicationError(), error.GetTag(), error.GetErrorCode(),
                                               error.GetDescriptor(), document))
        return false;
    CComBSTR invoke = invokeId.GetString();
    return (m_answerSink->*deliver)(invoke, document) == S_OK;
}

bool CFDTDPV1Adapter::OnConnectResponse(CGUID invokeId, LONG responseKind, LONG errorCode, CGUID communicationReference,
                                        BYTE api, BYTE busAddress, T_DPV1_CONNECT_PARAM destination,
                                        T_DPV1_CONNECT_PARAM source, CommunicationErrorElement error)
{
    // Any other kind counts as a failed connect: the document is then made from error alone. With
    // the matching kind it is the reverse, errorCode goes into the document and error is not
    // looked at.
    if (responseKind != DPV1_RESPONSE_CONNECT)
        return DeliverError(invokeId, error, &IFDTCommunicationEvent::OnConnectResponse);
    CComBSTR document;
    if (!BuildDPV1ConnectResponse(*m_documents, api, busAddress, communicationReference, errorCode, destination, source,
                                  document))
        return false;
    CComBSTR invoke = invokeId.GetString();
    return m_answerSink->OnConnectResponse(invoke, document) == S_OK;
}

bool CFDTDPV1Adapter::OnDisconnectResponse(CGUID invokeId, LONG responseKind, CGUID communicationReference, BYTE api,
                                           BYTE busAddress, LONG errorCode, CommunicationErrorElement error)
{
    if (responseKind != DPV1_RESPONSE_DISCONNECT)
        return DeliverError(invokeId, error, &IFDTCommunicationEvent::OnDisconnectResponse);
    CComBSTR document;
    if (!m_documents->CreateDisconnectResponse(api, busAddress, communicationReference.GetString(),
                                               static_cast<ULONG>(errorCode), document))
        return false;
    CComBSTR invoke = invokeId.GetString();
    return m_answerSink->OnDisconnectResponse(invoke, document) == S_OK;
}

bool CFDTDPV1Adapter::OnReadResponse(CGUID invokeId, LONG responseKind, CGUID communicationReference, BYTE slot,
                                     BYTE index, LONG errorCode, BSTR data)
{
    // There is no error element to pass on here, so another kind ends with false and the sink
    // hears nothing; failed transactions arrive through OnTransactionError.
    if (responseKind != DPV1_RESPONSE_READ)
        return false;
    CComBSTR document;
    // Null data becomes an empty text, so an answer without data still gets its document.
    if (!m_documents->CreateReadResponse(slot, index, communicationReference.GetString(), static_cast<ULONG>(errorCode),
                                         CComBSTR(data ? data : L""), document))
        return false;
    CComBSTR invoke = invokeId.GetString();
    return m_answerSink->OnTransactionResponse(invoke, document) == S_OK;
}

bool CFDTDPV1Adapter::OnWriteResponse(CGUID invokeId, LONG responseKind, CGUID communicationReference, BYTE slot,
                                      BYTE index, LONG errorCode)
{
    if (responseKind != DPV1_RESPONSE_WRITE)
        return false;
    CComBSTR document;
    if (!m_documents->CreateWriteResponse(slot, index, communicationReference.GetString(),
                                          static_cast<ULONG>(errorCode), document))
        return false;
    CComBSTR invoke = invokeId.GetString();
    return m_answerSink->OnTransactionResponse(invoke, document) == S_OK;
}

bool CFDTDPV1Adapter::OnTransactionError(CGUID invokeId, CommunicationErrorElement error)
{
    return DeliverError(invokeId, error, &IFDTCommunicationEvent::OnTransactionResponse);
}

bool CFDTDPV1Adapter::OnAbort(CGUID communicationReference)
{
    CComBSTR reference = communicationReference.GetString();
    // An abort answers no request, so it has no invoke id, and the sink gets the bare reference
    // text instead of a document.
    return m_answerSink->OnAbort(reference) == S_OK;
}

HRESULT CFDTDPV1Adapter::Abort(BSTR abortRequest)
{
    AbortElement abort;
    if (!m_documents->ReadAbort(CComBSTR(abortRequest), abort))
        return E_FAIL;
    CGUID reference;
    // FromString reports bad text by its result, whereas the converting constructor used for the
    // other requests throws.
    if (FAILED(reference.FromString(abort.GetCommunicationReference())))
        reference = CGUID();  // a fresh one: the transport still hears of the abort
    return m_transport->Abort(reference) ? S_OK : E_FAIL;
}

HRESULT CFDTDPV1Adapter::ConnectRequest(IFDTCommunicationEvent*, BSTR invokeId, BSTR, BSTR request,
                                        VARIANT_BOOL* accepted)
{
    // Cleared before anything can fail, so an unreadable document or a thrown GUID error leaves it
    // false. A refusal is S_OK with this flag false, not a failed HRESULT.
    if (accepted)
        *accepted = VARIANT_FALSE;
    const CComBSTR document(request);
    ConnectRequestElement connect;
    if (!m_documents->ReadConnectRequest(document, connect))
        return S_OK;
    const T_DPV1_CONNECT_PARAM destination = ReadDPV1Destination(*m_documents, document);
    const CGUID invoke{CComBSTR(invokeId)};
    // The transport call stands before the test of accepted, so the request goes out even when the
    // caller passed null for the flag.
    if (m_transport->Connect(invoke, connect.GetApi(), connect.GetBusAddress(), destination) && accepted)
        *accepted = VARIANT_TRUE;
    return S_OK;
}

HRESULT CFDTDPV1Adapter::DisconnectRequest(IFDTCommunicationEvent*, BSTR invokeId, BSTR request, VARIANT_BOOL* accepted)
{
    if (accepted)
        *accepted = VARIANT_FALSE;
    DisconnectRequestElement disconnect;
    if (!m_documents->ReadDisconnectRequest(CComBSTR(request), disconnect))
        return S_OK;
    const CGUID invoke{CComBSTR(invokeId)};
    // Both GUIDs are converted before the transport is called, so a bad text throws with nothing
    // sent.
    const CGUID reference{disconnect.GetCommunicationReference()};
    if (m_transport->Disconnect(invoke, disconnect.GetApi(), disconnect.GetBusAddress(), reference) && accepted)
        *accepted = VARIANT_TRUE;
    return S_OK;
}

HRESULT CFDTDPV1Adapter::TransactionRequest(IFDTCommunicationEvent*, BSTR invokeId, BSTR request,
                                            VARIANT_BOOL* accepted)
{
    if (accepted)
        *accepted = VARIANT_FALSE;
    T_DPV1_TRANSACTION transaction;
    if (!ReadDPV1Transaction(*m_documents, CComBSTR(request), transaction))
        return S_OK;
    const CGUID invoke{CComBSTR(invokeId)};
    const CGUID reference{transaction.communicationReference};
    // Every kind other than read goes out as a write, and only the write passes data on. A read
    // document for slot 1, index 5 becomes Read(invoke, reference, 1, 5); its answer returns
    // through OnReadResponse with the same slot and index as arguments.
    const bool taken =
        transaction.kind == DPV1_RESPONSE_READ
            ? m_transport->Read(invoke, reference, transaction.slot, transaction.index)
            : m_transport->Write(invoke, reference, transaction.slot, transaction.index, transaction.data);
    if (taken && accepted)
        *accepted = VARIANT_TRUE;
    return S_OK;
}
