/*
 * Keeps the state of one connection between two sides that talk in XML documents. The Parse
 * methods read an upstream answer into records, and the Get methods build the client's document
 * from those records, so a Get call reflects the last Parse call or Reset(). Reading and building
 * of XML is left to the FDTXMLMsg passed to the constructor, which is used unchecked and has to
 * stay valid while these methods are called.
 */
#include "servicebus/CDPV1ConnectionData.h"

#include "common/xmlhelperclass/FDTXMLMsg.h"
#include "dtmcore/IDPV1CommunicationEvent.h"

namespace {

// Both error records start with this value, so an error document has content even before an answer
// has been read.
constexpr LONG DtmSpecific = 8;

// Sets present as well, which is what decides later whether the address goes into the client's
// document.
void KeepAddress(const NetworkAddressElement& address, T_DPV1_CONNECT_PARAM& record)
{
    record.present = 1;
    record.api = address.GetApi();
    record.scl = address.GetScl();
    record.networkMACAddress = address.GetNetworkMACAddress();
}

// A null MAC address is handed on as an empty text.
NetworkAddressElement AddressElement(const T_DPV1_CONNECT_PARAM& record)
{
    return NetworkAddressElement(record.api, record.scl,
                                 record.networkMACAddress ? static_cast<BSTR>(record.networkMACAddress) : L"");
}

}  // namespace

CDPV1ConnectionData::CDPV1ConnectionData(FDTXMLMsg* documents)
    : m_connectError(DtmSpecific), m_disconnectError(DtmSpecific), m_documents(documents)
{
    Reset();
}

// True only for a connect answer with error code 0 and a communication reference that reads as a
// GUID. An error answer also gives false but replaces the records, while an answer that cannot be
// read leaves them and only sets the kind to none.
bool CDPV1ConnectionData::ParseConnectResponse(CComBSTR response)
{
    m_connected = false;
    // Read into copies, so that an answer that does not read leaves the
    // kept records as they were.
    LONG kind = DPV1_RESPONSE_NONE;
    ConnectResponseElement answer = m_connectResponse;
    CommunicationErrorElement error = m_connectError;
    if (!m_documents->ParseConnectResponse(response, kind, answer, error)) {
        m_connectKind = DPV1_RESPONSE_NONE;
        return false;
    }
    m_connectKind = kind;
    m_connectResponse = answer;
    m_connectError = error;
    // An error answer: the error record now holds the upstream error.
    if (m_connectKind != DPV1_RESPONSE_CONNECT)
        return false;
    m_connected = m_connectResponse.GetErrorCode() == 0;
    CGUID reference;
    if (FAILED(reference.FromString(m_connectResponse.GetCommunicationReference())))
        m_connected = false;
    // Where no address can be read, the record keeps what it had; it is Reset() that clears
    // present.
    NetworkAddressElement address;
    if (m_documents->ReadSrcNetworkAddress(response, address))
        KeepAddress(address, m_sourceAddress);
    NetworkAddressElement other;
    if (m_documents->ReadDestNetworkAddress(response, other))
        KeepAddress(other, m_destinationAddress);
    return m_connected;
}

// Works like ParseConnectResponse(), but the kind of the answer alone decides: no error code or
// reference is checked.
bool CDPV1ConnectionData::ParseDisconnectResponse(CComBSTR response)
{
    m_disconnected = false;
    LONG kind = DPV1_RESPONSE_NONE;
    DisconnectResponseElement answer = m_disconnectResponse;
    CommunicationErrorElement error = m_disconnectError;
    if (!m_documents->ParseDisconnectResponse(response, kind, answer, error)) {
        m_disconnectKind = DPV1_RESPONSE_NONE;
        return false;
    }
    m_disconnectKind = kind;
    m_disconnectResponse = answer;
    m_disconnectError = error;
    m_disconnected = kind == DPV1_RESPONSE_DISCONNECT;
    return m_disconnected;
}

bool CDPV1ConnectionData::CreateAbort(CComBSTR communicationReference, CComBSTR& document)
{
    return m_documents->CreateAbort(communicationReference, document);
}

// Aborts the kept connection, where CreateAbort() takes the reference from its caller.
bool CDPV1ConnectionData::CreateOwnAbort(CComBSTR& document)
{
    return m_documents->CreateAbort(GetCommunicationReference().GetString(), document);
}

bool CDPV1ConnectionData::BuildErrorDocument(const CommunicationErrorElement& error, CComBSTR& document)
{
    return m_documents->CreateCommunicationError(error.GetCommunicationError(), error.GetTag(), error.GetErrorCode(),
                                                 error.GetDescriptor(), document);
}

// A connect answer with a non-zero error code is of the connect kind but leaves m_connected false,
// so the client gets the error document. If building fails at any step the document comes back
// empty, while the flag still tells the state of the connection; callers have to look at both.
void CDPV1ConnectionData::GetConnectResponse(CComBSTR& document, bool& connected)
{
    bool built = false;
    document.Empty();
    if (m_connected && m_connectKind == DPV1_RESPONSE_CONNECT) {
        built = m_documents->CreateConnectResponse(m_connectResponse.GetApi(), m_connectResponse.GetBusAddress(),
                                                   GetCommunicationReference().GetString(),
                                                   m_connectResponse.GetErrorCode(), document);
        // The roles are mirrored here and mirrored again by the client's
        // adapter, so a destination reaches the client as a destination.
        if (built && m_sourceAddress.present)
            built = m_documents->AddDestNetworkAddress(AddressElement(m_sourceAddress), document);
        if (built && m_destinationAddress.present)
            built = m_documents->AddSrcNetworkAddress(AddressElement(m_destinationAddress), document);
    } else {
        built = BuildErrorDocument(m_connectError, document);
    }
    if (!built)
        document.Empty();
    connected = m_connected;
}

// Chooses by the kind alone. After Reset() the kind is disconnect, so a disconnect document is
// built even when no answer was read.
void CDPV1ConnectionData::GetDisconnectResponse(CComBSTR& document, bool& disconnected)
{
    bool built = false;
    document.Empty();
    if (m_disconnectKind == DPV1_RESPONSE_DISCONNECT) {
        // Bus address and error code are the kept connect answer's: the
        // client disconnects from the connection it was answered with.
        built = m_documents->CreateDisconnectResponse(
            m_disconnectResponse.GetApi(), m_connectResponse.GetBusAddress(), GetCommunicationReference().GetString(),
            m_connectResponse.GetErrorCode(), document);
    } else {
        built = BuildErrorDocument(m_disconnectError, document);
    }
    if (!built)
        document.Empty();
    disconnected = m_disconnected;
}

// Goes back to the disconnected state without addresses. The connect answer with its communication
// reference and the error records are left as they are.
void CDPV1ConnectionData::Reset()
{
    m_sourceAddress.present = 0;
    m_destinationAddress.present = 0;
    m_connected = false;
    m_disconnected = true;
    m_disconnectKind = DPV1_RESPONSE_DISCONNECT;
}

CGUID CDPV1ConnectionData::GetCommunicationReference()
{
    return CGUID(m_connectResponse.GetCommunicationReference());
}

// The reference has no member of its own but is stored as text in the connect answer, so the next
// answer that is read can replace it.
void CDPV1ConnectionData::SetCommunicationReference(CGUID reference)
{
    m_connectResponse.SetCommunicationReference(reference.GetString());
}
