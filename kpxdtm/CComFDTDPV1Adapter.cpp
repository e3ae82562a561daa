/*
 * Translates both ways between a child's documents and the channel. A request is parsed, its GUID
 * texts become CGUIDs, and the channel's bool becomes *accepted, which says only that the request
 * was taken; results reach the child through the On methods. Connect and disconnect answers choose
 * between a regular and an error document by the response kind. Documents go out through Deliver,
 * which calls whichever child method it is given as a member pointer, while OnAbort calls the
 * child directly.
 */
#include "kpxdtm/CComFDTDPV1Adapter.h"

#include "common/xmlhelperclass/FDTXMLMsg.h"
#include "dtmcore/DPV1Documents.h"

CComFDTDPV1Adapter::CComFDTDPV1Adapter(FDTXMLMsg* documents, IComDPV1Communication* channel)
    : m_documents(documents), m_channel(channel)
{
}

// ------------------------------------------------------------------ requests

HRESULT CComFDTDPV1Adapter::AbortRequest(BSTR abortRequest)
{
    AbortElement abort;
    if (!m_documents->ReadAbort(CComBSTR(abortRequest), abort))
        return E_FAIL;
    // FromString reports a malformed reference as a failed HRESULT, so an abort ends in E_FAIL
    // where the CGUID constructors used by the other requests would throw.
    CGUID reference;
    if (FAILED(reference.FromString(abort.GetCommunicationReference())))
        return E_FAIL;
    return m_channel->Abort(reference) ? S_OK : E_FAIL;
}

HRESULT CComFDTDPV1Adapter::ConnectRequest(IFdtCommunicationEvents* callback, BSTR invokeId, BSTR, BSTR request,
                                           VARIANT_BOOL* accepted)
{
    // Cleared before anything can fail, so an unreadable document or a GUID that throws leaves the
    // caller with a refusal.
    if (accepted)
        *accepted = VARIANT_FALSE;
    const CComBSTR document(request);
    ConnectRequestElement connect;
    if (!m_documents->ReadConnectRequest(document, connect))
        return S_OK;
    const T_DPV1_CONNECT_PARAM destination = ReadDPV1Destination(*m_documents, document);
    const CGUID invoke{CComBSTR(invokeId)};
    // The channel call stands left of the && so that it runs even when the caller passed no
    // accepted pointer; swapped, such a request would be dropped silently.
    if (m_channel->Connect(callback, invoke, connect.GetApi(), connect.GetBusAddress(), destination) && accepted)
        *accepted = VARIANT_TRUE;
    return S_OK;
}

HRESULT CComFDTDPV1Adapter::DisconnectRequest(BSTR invokeId, BSTR request, VARIANT_BOOL* accepted)
{
    if (accepted)
        *accepted = VARIANT_FALSE;
    DisconnectRequestElement disconnect;
    if (!m_documents->ReadDisconnectRequest(CComBSTR(request), disconnect))
        return S_OK;
    // The reference from the document names the connection, and no callback is passed on as in
    // ConnectRequest.
    const CGUID reference{disconnect.GetCommunicationReference()};
    const CGUID invoke{CComBSTR(invokeId)};
    if (m_channel->Disconnect(invoke, disconnect.GetApi(), disconnect.GetBusAddress(), reference) && accepted)
        *accepted = VARIANT_TRUE;
    return S_OK;
}

HRESULT CComFDTDPV1Adapter::TransactionRequest(BSTR invokeId, BSTR request, VARIANT_BOOL* accepted)
{
    if (accepted)
        *accepted = VARIANT_FALSE;
    T_DPV1_TRANSACTION transaction;
    if (!ReadDPV1Transaction(*m_documents, CComBSTR(request), transaction))
        return S_OK;
    const CGUID reference{transaction.communicationReference};
    const CGUID invoke{CComBSTR(invokeId)};
    // Any kind other than DPV1_RESPONSE_READ goes out as a write, so a further kind would need its
    // own branch here.
    const bool taken = transaction.kind == DPV1_RESPONSE_READ
                           ? m_channel->Read(invoke, reference, transaction.slot, transaction.index)
                           : m_channel->Write(invoke, reference, transaction.slot, transaction.index, transaction.data);
    if (taken && accepted)
        *accepted = VARIANT_TRUE;
    return S_OK;
}

// ------------------------------------------------------------------- answers

bool CComFDTDPV1Adapter::Deliver(IFdtCommunicationEvents* callback, const CGUID& invokeId, const CComBSTR& document,
                                 ChildAnswer answer)
{
    // The child's methods take a plain BSTR, so the const arguments are copied into local strings,
    // which are freed when the call returns.
    CComBSTR invoke = invokeId.GetString();
    CComBSTR text(document);
    // Only S_OK counts as delivered: S_FALSE, though a success code, gives false. The callback is
    // not tested here, so callers must rule out null first.
    return (callback->*answer)(invoke, text) == S_OK;
}

bool CComFDTDPV1Adapter::DeliverError(IFdtCommunicationEvents* callback, const CGUID& invokeId,
                                      const CommunicationErrorElement& error, ChildAnswer answer)
{
    if (!callback)
        return false;
    CComBSTR document;
    // When the document cannot be built the child is not called, and the false result is the only
    // sign of it.
    if (!m_documents->CreateCommunicationError(error.GetCommunicationError(), error.GetTag(), error.GetErrorCode(),
                                               error.GetDescriptor(), document))
        return false;
    return Deliver(callback, invokeId, document, answer);
}

bool CComFDTDPV1Adapter::OnConnectResponse(IFdtCommunicationEvents* callback, CGUID invokeId, LONG responseKind,
                                           LONG errorCode, CGUID communicationReference, BYTE api, BYTE busAddress,
                                           T_DPV1_CONNECT_PARAM destination, T_DPV1_CONNECT_PARAM source,
                                           CommunicationErrorElement error)
{
    // The kind decides, not errorCode: a connect kind with errorCode 5 still gives a connect
    // response carrying 5, while any other kind sends the error element to the same child method.
    // DeliverError makes its own null test, so this branch may come first.
    if (responseKind != DPV1_RESPONSE_CONNECT)
        return DeliverError(callback, invokeId, error, &IFdtCommunicationEvents::OnConnectResponse);
    if (!callback)
        return false;
    CComBSTR document;
    if (!BuildDPV1ConnectResponse(*m_documents, api, busAddress, communicationReference, errorCode, destination, source,
                                  document))
        return false;
    return Deliver(callback, invokeId, document, &IFdtCommunicationEvents::OnConnectResponse);
}

bool CComFDTDPV1Adapter::OnDisconnectResponse(IFdtCommunicationEvents* callback, CGUID invokeId, LONG responseKind,
                                              CGUID communicationReference, BYTE api, BYTE busAddress, LONG errorCode,
                                              CommunicationErrorElement error)
{
    if (responseKind != DPV1_RESPONSE_DISCONNECT)
        return DeliverError(callback, invokeId, error, &IFdtCommunicationEvents::OnDisconnectResponse);
    if (!callback)
        return false;
    CComBSTR document;
    // The signed code is passed on as unsigned with its bits unchanged: -1 becomes 4294967295.
    if (!m_documents->CreateDisconnectResponse(api, busAddress, communicationReference.GetString(),
                                               static_cast<ULONG>(errorCode), document))
        return false;
    return Deliver(callback, invokeId, document, &IFdtCommunicationEvents::OnDisconnectResponse);
}

bool CComFDTDPV1Adapter::OnReadResponse(IFdtCommunicationEvents* callback, CGUID invokeId, LONG responseKind,
                                        CGUID communicationReference, BYTE slot, BYTE index, LONG errorCode, BSTR data)
{
    // No error element comes with this call, so a wrong kind just yields false; transaction errors
    // arrive through OnTransactionResponseError.
    if (responseKind != DPV1_RESPONSE_READ || !callback)
        return false;
    CComBSTR document;
    // Null data is replaced before it reaches the document builder, so a read answer without data
    // takes the same path as one with it.
    if (!m_documents->CreateReadResponse(slot, index, communicationReference.GetString(), static_cast<ULONG>(errorCode),
                                         CComBSTR(data ? data : L""), document))
        return false;
    return Deliver(callback, invokeId, document, &IFdtCommunicationEvents::OnTransactionResponse);
}

bool CComFDTDPV1Adapter::OnWriteResponse(IFdtCommunicationEvents* callback, CGUID invokeId, LONG responseKind,
                                         CGUID communicationReference, BYTE slot, BYTE index, LONG errorCode)
{
    if (responseKind != DPV1_RESPONSE_WRITE || !callback)
        return false;
    CComBSTR document;
    if (!m_documents->CreateWriteResponse(slot, index, communicationReference.GetString(),
                                          static_cast<ULONG>(errorCode), document))
        return false;
    // The child method is the one read answers use, so the child must tell the two apart by the
    // document or the invoke id.
    return Deliver(callback, invokeId, document, &IFdtCommunicationEvents::OnTransactionResponse);
}

bool CComFDTDPV1Adapter::OnTransactionResponseError(IFdtCommunicationEvents* callback, CGUID invokeId,
                                                    CommunicationErrorElement error)
{
    // Serves reads and writes alike, as neither the kind nor the slot and index are given; the
    // invoke id ties the error to its request.
    return DeliverError(callback, invokeId, error, &IFdtCommunicationEvents::OnTransactionResponse);
}

bool CComFDTDPV1Adapter::OnConnectResponseError(IFdtCommunicationEvents* callback, CGUID invokeId,
                                                CommunicationErrorElement error)
{
    // Gives the child what the error branch of OnConnectResponse would, for a caller that has no
    // response kind or connection data.
    return DeliverError(callback, invokeId, error, &IFdtCommunicationEvents::OnConnectResponse);
}

bool CComFDTDPV1Adapter::OnDisconnectResponseError(IFdtCommunicationEvents* callback, CGUID invokeId,
                                                   CommunicationErrorElement error)
{
    return DeliverError(callback, invokeId, error, &IFdtCommunicationEvents::OnDisconnectResponse);
}

bool CComFDTDPV1Adapter::OnAbort(IFdtCommunicationEvents* callback, CGUID communicationReference)
{
    if (!callback)
        return false;
    // An abort carries no invoke id and no document: the child gets the reference text alone, held
    // in a local string for the length of the call.
    CComBSTR reference = communicationReference.GetString();
    return callback->OnAbort(reference) == S_OK;
}
