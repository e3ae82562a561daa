/*
 * Builds FDT documents for DP-V1 requests, hands them to the FDT communication and reduces the
 * outcome to true or false. Answers return through the On methods, which parse the document where
 * there is one, check that its kind fits the call, convert the identifiers and raise one event on
 * the receiver. An answer is not matched against earlier requests here; its invoke id is passed on
 * so that the receiver can do that. Exceptions end inside the public methods as false or E_FAIL.
 */
#include "servicebus/CDPV1FDTAdapter.h"

#include "common/xmlhelperclass/FDTXMLMsg.h"

namespace {

// The network address an answer document names, as a connect parameter.
T_DPV1_CONNECT_PARAM PresentAddress(const NetworkAddressElement& address)
{
    // The present flag is what makes Connect choose the request form with an address, so a record
    // filled here can go back unchanged into a later connect.
    T_DPV1_CONNECT_PARAM record;
    record.present = 1;
    record.api = address.GetApi();
    record.scl = address.GetScl();
    record.networkMACAddress = address.GetNetworkMACAddress();
    return record;
}

// The error element an answer starts with before its document is read.
CommunicationErrorElement PreparedError()
{
    // The connect and disconnect events receive the error element even for a successful answer, so
    // it needs a defined content before the parser runs.
    constexpr LONG DtmSpecific = 8;
    return CommunicationErrorElement(DtmSpecific);
}

}  // namespace

CDPV1FDTAdapter::CDPV1FDTAdapter(IDPV1CommunicationEvent* events, IFDTCommunication* communication,
                                 FDTXMLMsg* documents)
    : m_events(events), m_communication(communication), m_documents(documents)
{
}

CGUID CDPV1FDTAdapter::AnswerReference(const CComBSTR& text)
{
    // The event needs a reference argument even when an error answer names no connection, so an
    // unreadable text is no failure here, unlike in OnTransactionResponse.
    CGUID reference;
    reference.FromString(text);  // a text that does not read keeps the fresh one
    return reference;
}

// ------------------------------------------------------------------ requests

bool CDPV1FDTAdapter::Connect(CGUID invokeId, BYTE api, BYTE busAddress, T_DPV1_CONNECT_PARAM networkAddress)
{
    try {
        CComBSTR document;
        // Without the present flag the other fields of the record are ignored. A null MAC address
        // is passed on as an empty text.
        const bool built =
            networkAddress.present
                ? m_documents->CreateConnectRequestWithAddress(
                      api, busAddress, networkAddress.api, networkAddress.scl,
                      networkAddress.networkMACAddress ? networkAddress.networkMACAddress : CComBSTR(L""), document)
                : m_documents->CreateConnectRequest(api, busAddress, document);
        if (!built)
            return false;
        CComBSTR invoke = invokeId.GetString();
        // ConnectRequest takes the protocol as an extra argument and does not fit the FdtRequest
        // signature, so this call cannot go through Send.
        CComBSTR protocol(ProfibusDPV1Protocol);
        VARIANT_BOOL accepted = VARIANT_FALSE;
        const HRESULT result = m_communication->ConnectRequest(this, invoke, protocol, document, &accepted);
        return Taken(result, accepted);
    } catch (...) {
        return false;
    }
}

// The member pointer picks DisconnectRequest or TransactionRequest, which share one signature.
// Exceptions pass through to the callers, whose try blocks turn them into false.
bool CDPV1FDTAdapter::Send(FdtRequest request, const CGUID& invokeId, const CComBSTR& document)
{
    CComBSTR invoke = invokeId.GetString();
    CComBSTR text(document);
    // Preset to refused: an FDT side that returns S_OK without writing the flag counts as not
    // having taken the request.
    VARIANT_BOOL accepted = VARIANT_FALSE;
    const HRESULT result = (m_communication->*request)(this, invoke, text, &accepted);
    return Taken(result, accepted);
}

bool CDPV1FDTAdapter::Disconnect(CGUID invokeId, BYTE api, BYTE busAddress, CGUID communicationReference)
{
    try {
        CComBSTR document;
        return m_documents->CreateDisconnectRequest(api, busAddress, communicationReference.GetString(), document) &&
               Send(&IFDTCommunication::DisconnectRequest, invokeId, document);
    } catch (...) {
        return false;
    }
}

bool CDPV1FDTAdapter::Read(CGUID invokeId, CGUID communicationReference, BYTE slot, BYTE index)
{
    try {
        CComBSTR document;
        return m_documents->CreateReadRequest(slot, index, communicationReference.GetString(), document) &&
               Send(&IFDTCommunication::TransactionRequest, invokeId, document);
    } catch (...) {
        return false;
    }
}

bool CDPV1FDTAdapter::Write(CGUID invokeId, CGUID communicationReference, BYTE slot, BYTE index, BSTR data)
{
    try {
        CComBSTR document;
        // Null data becomes an empty text. Send runs only when the document was built.
        return m_documents->CreateWriteRequest(slot, index, communicationReference.GetString(),
                                               CComBSTR(data ? data : L""), document) &&
               Send(&IFDTCommunication::TransactionRequest, invokeId, document);
    } catch (...) {
        return false;
    }
}

// An abort has neither an invoke id nor an accepted flag, so the HRESULT alone decides, and
// S_FALSE counts as failure.
bool CDPV1FDTAdapter::Abort(CGUID communicationReference)
{
    try {
        CComBSTR document;
        if (!m_documents->CreateAbort(communicationReference.GetString(), document))
            return false;
        return m_communication->Abort(document) == S_OK;
    } catch (...) {
        return false;
    }
}

// ------------------------------------------------------------------- answers

HRESULT CDPV1FDTAdapter::OnConnectResponse(BSTR invokeId, BSTR response)
{
    try {
        const CComBSTR document(response);
        // A parser that reports success but leaves the kind at this value is caught by the kind
        // check below.
        LONG kind = DPV1_RESPONSE_NONE;
        ConnectResponseElement answer;
        CommunicationErrorElement error = PreparedError();
        if (!m_documents->ParseConnectResponse(document, kind, answer, error))
            return E_FAIL;
        if (kind != DPV1_RESPONSE_CONNECT && kind != DPV1_RESPONSE_ERROR)
            return E_FAIL;
        // The braces matter: with parentheses this line would declare a function. An id that does
        // not read throws, so the answer ends as E_FAIL before an event is raised.
        const CGUID invoke{CComBSTR(invokeId)};
        const LONG errorCode = static_cast<LONG>(answer.GetErrorCode());
        // The answer's source goes to the event's destination and back:
        // over the whole road a destination arrives as a destination.
        T_DPV1_CONNECT_PARAM first;
        T_DPV1_CONNECT_PARAM second;
        NetworkAddressElement address;
        // A missing address is no failure: its record stays as constructed and the event is raised
        // all the same.
        if (m_documents->ReadSrcNetworkAddress(document, address))
            first = PresentAddress(address);
        NetworkAddressElement other;
        if (m_documents->ReadDestNetworkAddress(document, other))
            second = PresentAddress(other);
        const bool taken = m_events->OnConnectResponse(invoke, kind, errorCode,
                                                       AnswerReference(answer.GetCommunicationReference()),
                                                       answer.GetApi(), answer.GetBusAddress(), first, second, error);
        return taken ? S_OK : E_FAIL;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT CDPV1FDTAdapter::OnDisconnectResponse(BSTR invokeId, BSTR response)
{
    try {
        LONG kind = DPV1_RESPONSE_NONE;
        DisconnectResponseElement answer;
        CommunicationErrorElement error = PreparedError();
        if (!m_documents->ParseDisconnectResponse(CComBSTR(response), kind, answer, error))
            return E_FAIL;
        if (kind != DPV1_RESPONSE_DISCONNECT && kind != DPV1_RESPONSE_ERROR)
            return E_FAIL;
        const CGUID invoke{CComBSTR(invokeId)};
        // The error code follows the bus address here, while the connect event takes it right
        // after the kind.
        const bool taken = m_events->OnDisconnectResponse(
            invoke, kind, AnswerReference(answer.GetCommunicationReference()), answer.GetApi(),
            answer.GetBusAddress(), static_cast<LONG>(answer.GetErrorCode()), error);
        return taken ? S_OK : E_FAIL;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT CDPV1FDTAdapter::OnTransactionResponse(BSTR invokeId, BSTR response)
{
    try {
        LONG kind = DPV1_RESPONSE_NONE;
        ReadResponseElement read;
        CommunicationDataElement data;
        WriteResponseElement write;
        CommunicationErrorElement error = PreparedError();
        // One parse serves all three outcomes, and the kind tells which elements hold the answer.
        // A read answer is spread over two: the header fields and the bytes.
        if (!m_documents->ParseTransactionResponse(CComBSTR(response), kind, read, data, write, error))
            return E_FAIL;
        const CGUID invoke{CComBSTR(invokeId)};
        bool taken = false;
        switch (kind) {
        case DPV1_RESPONSE_READ: {
            // A reference that does not read fails the answer: the
            // requester's later requests name it.
            const CGUID reference{read.GetCommunicationReference()};
            CComBSTR bytes = data.GetByteArray();
            taken = m_events->OnReadResponse(invoke, kind, reference, read.GetSlot(), read.GetIndex(),
                                             static_cast<LONG>(read.GetErrorCode()), bytes);
            break;
        }
        case DPV1_RESPONSE_WRITE: {
            const CGUID reference{write.GetCommunicationReference()};
            taken = m_events->OnWriteResponse(invoke, kind, reference, write.GetSlot(), write.GetIndex(),
                                              static_cast<LONG>(write.GetErrorCode()));
            break;
        }
        // This event carries no communication reference, so the invoke id is what links it to the
        // failed request.
        case DPV1_RESPONSE_ERROR: taken = m_events->OnTransactionError(invoke, error); break;
        default: return E_FAIL;
        }
        return taken ? S_OK : E_FAIL;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT CDPV1FDTAdapter::OnAbort(BSTR communicationReference)
{
    try {
        // An abort arrives as a bare identifier with no document to parse; one that does not read
        // raises no event.
        const CGUID reference{CComBSTR(communicationReference)};
        return m_events->OnAbort(reference) ? S_OK : E_FAIL;
    } catch (...) {
        return E_FAIL;
    }
}
