/*
 * Builds and reads the attribute records of the DP-V1 connect, disconnect, read, write, abort and
 * network address elements. Each constructor sets the tag and ties attribute names to fixed array
 * positions; the getters, the setter and the conversion then work by position alone, so a change
 * of order in a constructor has to be followed in them. For a received document the values are
 * first filled into a record, and ConvertReadValues then turns the two leading ones into bytes, as
 * FDTXMLMsg::ReadNetworkAddress does.
 */
#include "common/xmlhelperclass/DPV1CommunicationElements.h"

#include "common/xmlhelperclass/XmlValueCopy.h"

namespace {

// The DP-V1 records open with two byte attributes (api and busAddress, or
// slot and index), followed by the communication reference and, in the
// answers, the error code.
template <std::size_t N>
void SetLeadingBytes(std::array<XmlAttribute, N>& attributes, LPCWSTR firstName, BYTE first, LPCWSTR secondName,
                     BYTE second)
{
    // Positions 0 and 1 are what ConvertLeadingBytes and the byte getters rely on. With slot 3 and
    // index 47, attributes[0] becomes slot = 3 and attributes[1] becomes index = 47; text
    // attributes follow from position 2.
    attributes[0].Named(firstName).SetByte(first);
    attributes[1].Named(secondName).SetByte(second);
}

// Converts in place only the two leading values to VT_UI1, an unsigned byte of 0 to 255; the texts
// behind them stay as they were read. N must be at least 2, since both indexes are used whatever N
// is, so this does not fit the one-attribute Abort record.
template <std::size_t N>
void ConvertLeadingBytes(std::array<XmlAttribute, N>& attributes)
{
    attributes[0].ConvertTo(VT_UI1);
    attributes[1].ConvertTo(VT_UI1);
}

} // namespace

ConnectRequestElement::ConnectRequestElement(BYTE api, BYTE busAddress) : XmlElement(L"ConnectRequest")
{
    SetLeadingBytes(attributes, L"api", api, L"busAddress", busAddress);
}
BYTE ConnectRequestElement::GetApi() const { return XmlByteValue(attributes[0]); }
BYTE ConnectRequestElement::GetBusAddress() const { return XmlByteValue(attributes[1]); }
// Meant for a record that has been filled from a document; one made by the constructor already got
// its two values through SetByte.
void ConnectRequestElement::ConvertReadValues() { ConvertLeadingBytes(attributes); }

ConnectResponseElement::ConnectResponseElement(BYTE api, BYTE busAddress, LPCWSTR communicationReference,
                                               LPCWSTR errorCode)
    : XmlElement(L"ConnectResponse")
{
    SetLeadingBytes(attributes, L"api", api, L"busAddress", busAddress);
    attributes[2].Named(L"communicationReference").SetText(communicationReference);
    attributes[3].Named(L"errorCode").SetText(errorCode);
}
BYTE ConnectResponseElement::GetApi() const { return XmlByteValue(attributes[0]); }
BYTE ConnectResponseElement::GetBusAddress() const { return XmlByteValue(attributes[1]); }
CComBSTR ConnectResponseElement::GetCommunicationReference() const { return XmlTextValue(attributes[2]); }
// The text is read as hexadecimal, which matches the six digits that FDTXMLMsg::FormatErrorCode
// writes: 0x0A0B0C is written as "0a0b0c" and read back as the same number. FormatErrorCode keeps
// only the low three bytes, so 0x12345678 comes back as 0x345678.
ULONG ConnectResponseElement::GetErrorCode() const { return XmlErrorCodeValue(attributes[3]); }
void ConnectResponseElement::SetCommunicationReference(LPCWSTR communicationReference)
{
    // Only the value changes; the name given by the constructor stays, so the reference can be put
    // in after the rest of the answer has been set.
    attributes[2].SetText(communicationReference);
}
void ConnectResponseElement::ConvertReadValues() { ConvertLeadingBytes(attributes); }

DisconnectRequestElement::DisconnectRequestElement(BYTE api, BYTE busAddress, LPCWSTR communicationReference)
    : XmlElement(L"DisconnectRequest")
{
    SetLeadingBytes(attributes, L"api", api, L"busAddress", busAddress);
    attributes[2].Named(L"communicationReference").SetText(communicationReference);
}
BYTE DisconnectRequestElement::GetApi() const { return XmlByteValue(attributes[0]); }
BYTE DisconnectRequestElement::GetBusAddress() const { return XmlByteValue(attributes[1]); }
CComBSTR DisconnectRequestElement::GetCommunicationReference() const { return XmlTextValue(attributes[2]); }
void DisconnectRequestElement::ConvertReadValues() { ConvertLeadingBytes(attributes); }

// Has the same four positions as ConnectResponse. Only the tag tells the two answers apart when
// FDTXMLMsg::SearchPath builds the path to read.
DisconnectResponseElement::DisconnectResponseElement(BYTE api, BYTE busAddress, LPCWSTR communicationReference,
                                                     LPCWSTR errorCode)
    : XmlElement(L"DisconnectResponse")
{
    SetLeadingBytes(attributes, L"api", api, L"busAddress", busAddress);
    attributes[2].Named(L"communicationReference").SetText(communicationReference);
    attributes[3].Named(L"errorCode").SetText(errorCode);
}
BYTE DisconnectResponseElement::GetApi() const { return XmlByteValue(attributes[0]); }
BYTE DisconnectResponseElement::GetBusAddress() const { return XmlByteValue(attributes[1]); }
CComBSTR DisconnectResponseElement::GetCommunicationReference() const { return XmlTextValue(attributes[2]); }
ULONG DisconnectResponseElement::GetErrorCode() const { return XmlErrorCodeValue(attributes[3]); }
void DisconnectResponseElement::ConvertReadValues() { ConvertLeadingBytes(attributes); }

ReadRequestElement::ReadRequestElement(BYTE slot, BYTE index, LPCWSTR communicationReference)
    : XmlElement(L"ReadRequest")
{
    // A data record is addressed by slot and index at the positions where the connection elements
    // hold api and busAddress, so the same helpers serve both.
    SetLeadingBytes(attributes, L"slot", slot, L"index", index);
    attributes[2].Named(L"communicationReference").SetText(communicationReference);
}
BYTE ReadRequestElement::GetSlot() const { return XmlByteValue(attributes[0]); }
BYTE ReadRequestElement::GetIndex() const { return XmlByteValue(attributes[1]); }
CComBSTR ReadRequestElement::GetCommunicationReference() const { return XmlTextValue(attributes[2]); }
void ReadRequestElement::ConvertReadValues() { ConvertLeadingBytes(attributes); }

ReadResponseElement::ReadResponseElement(BYTE slot, BYTE index, LPCWSTR communicationReference, LPCWSTR errorCode)
    : XmlElement(L"ReadResponse")
{
    SetLeadingBytes(attributes, L"slot", slot, L"index", index);
    attributes[2].Named(L"communicationReference").SetText(communicationReference);
    attributes[3].Named(L"errorCode").SetText(errorCode);
}
BYTE ReadResponseElement::GetSlot() const { return XmlByteValue(attributes[0]); }
BYTE ReadResponseElement::GetIndex() const { return XmlByteValue(attributes[1]); }
CComBSTR ReadResponseElement::GetCommunicationReference() const { return XmlTextValue(attributes[2]); }
ULONG ReadResponseElement::GetErrorCode() const { return XmlErrorCodeValue(attributes[3]); }
void ReadResponseElement::ConvertReadValues() { ConvertLeadingBytes(attributes); }

WriteRequestElement::WriteRequestElement(BYTE slot, BYTE index, LPCWSTR communicationReference)
    : XmlElement(L"WriteRequest")
{
    SetLeadingBytes(attributes, L"slot", slot, L"index", index);
    attributes[2].Named(L"communicationReference").SetText(communicationReference);
}
BYTE WriteRequestElement::GetSlot() const { return XmlByteValue(attributes[0]); }
BYTE WriteRequestElement::GetIndex() const { return XmlByteValue(attributes[1]); }
CComBSTR WriteRequestElement::GetCommunicationReference() const { return XmlTextValue(attributes[2]); }
void WriteRequestElement::ConvertReadValues() { ConvertLeadingBytes(attributes); }

WriteResponseElement::WriteResponseElement(BYTE slot, BYTE index, LPCWSTR communicationReference,
                                           LPCWSTR errorCode)
    : XmlElement(L"WriteResponse")
{
    SetLeadingBytes(attributes, L"slot", slot, L"index", index);
    attributes[2].Named(L"communicationReference").SetText(communicationReference);
    attributes[3].Named(L"errorCode").SetText(errorCode);
}
BYTE WriteResponseElement::GetSlot() const { return XmlByteValue(attributes[0]); }
BYTE WriteResponseElement::GetIndex() const { return XmlByteValue(attributes[1]); }
CComBSTR WriteResponseElement::GetCommunicationReference() const { return XmlTextValue(attributes[2]); }
ULONG WriteResponseElement::GetErrorCode() const { return XmlErrorCodeValue(attributes[3]); }
void WriteResponseElement::ConvertReadValues() { ConvertLeadingBytes(attributes); }

// The reference is at position 0 here, not 2 as in the requests and responses, because no byte
// attributes precede it.
AbortElement::AbortElement(LPCWSTR communicationReference) : XmlElement(L"Abort")
{
    attributes[0].Named(L"communicationReference").SetText(communicationReference);
}
CComBSTR AbortElement::GetCommunicationReference() const { return XmlTextValue(attributes[0]); }

NetworkAddressElement::NetworkAddressElement(BYTE api, BYTE scl, LPCWSTR networkMACAddress)
    : XmlElement(L"NetworkAddress")
{
    SetLeadingBytes(attributes, L"api", api, L"scl", scl);
    // Position 2 holds the MAC address instead of a communication reference, so
    // GetNetworkMACAddress reads the index that GetCommunicationReference reads in the requests
    // and responses.
    attributes[2].Named(L"networkMACAddress").SetText(networkMACAddress);
}
BYTE NetworkAddressElement::GetApi() const { return XmlByteValue(attributes[0]); }
BYTE NetworkAddressElement::GetScl() const { return XmlByteValue(attributes[1]); }
CComBSTR NetworkAddressElement::GetNetworkMACAddress() const { return XmlTextValue(attributes[2]); }
// FDTXMLMsg::ReadNetworkAddress calls this only after the element has been read successfully; when
// the read fails the values are left unconverted.
void NetworkAddressElement::ConvertReadValues() { ConvertLeadingBytes(attributes); }
