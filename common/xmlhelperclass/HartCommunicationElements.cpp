/*
 * Fills the attribute records for HART connect, disconnect and data exchange documents, with
 * requests and responses as separate types. The constructors set tag, attribute names and values;
 * the getters and ConvertReadValues work on the same slots by number. The communicationReference
 * text links the connect response with the later exchange and disconnect elements, but its slot
 * differs from type to type.
 */
#include "common/xmlhelperclass/HartCommunicationElements.h"

#include "common/xmlhelperclass/XmlValueCopy.h"

HartConnectRequestElement::HartConnectRequestElement(LPCWSTR tag) : XmlElement(L"ConnectRequest")
{
    attributes[0].Named(L"fdt:tag").SetText(tag);
}

// communicationReference is in slot 3 here, in slot 1 of the data exchange elements and in slot 0
// of the disconnect elements.
HartConnectResponseElement::HartConnectResponseElement(LPCWSTR tag, BYTE preambleCount, BYTE primaryMaster,
                                                       LPCWSTR communicationReference)
    : XmlElement(L"ConnectResponse")
{
    attributes[0].Named(L"fdt:tag").SetText(tag);
    attributes[1].Named(L"preambleCount").SetByte(preambleCount);
    attributes[2].Named(L"primaryMaster").SetByte(primaryMaster);
    attributes[3].Named(L"communicationReference").SetText(communicationReference);
}

// All five parts are single bytes, so a swapped pair compiles and gives the address of another
// device.
LongAddressElement::LongAddressElement(BYTE manufacturerId, BYTE deviceTypeId, BYTE address1, BYTE address2,
                                       BYTE address3)
    : XmlElement(L"LongAddress")
{
    attributes[0].Named(L"manufacturerId").SetByte(manufacturerId);
    attributes[1].Named(L"deviceTypeId").SetByte(deviceTypeId);
    attributes[2].Named(L"address1").SetByte(address1);
    attributes[3].Named(L"address2").SetByte(address2);
    attributes[4].Named(L"address3").SetByte(address3);
}

ShortAddressElement::ShortAddressElement(BYTE shortAddress) : XmlElement(L"ShortAddress")
{
    attributes[0].Named(L"shortAddress").SetByte(shortAddress);
}

// VT_UI1 is the unsigned 8-bit type, the same width as the BYTE given to the constructor.
void ShortAddressElement::ConvertReadValues()
{
    attributes[0].ConvertTo(VT_UI1);
}

HartDisconnectRequestElement::HartDisconnectRequestElement(LPCWSTR communicationReference)
    : XmlElement(L"DisconnectRequest")
{
    attributes[0].Named(L"communicationReference").SetText(communicationReference);
}

CComBSTR HartDisconnectRequestElement::GetCommunicationReference() const
{
    return XmlTextValue(attributes[0]);
}

// Same attribute as the request; only the tag tells the two apart.
HartDisconnectResponseElement::HartDisconnectResponseElement(LPCWSTR communicationReference)
    : XmlElement(L"DisconnectResponse")
{
    attributes[0].Named(L"communicationReference").SetText(communicationReference);
}

CComBSTR HartDisconnectResponseElement::GetCommunicationReference() const
{
    return XmlTextValue(attributes[0]);
}

// The command number is a BYTE, so 0 to 255 can be carried; a larger number is cut down before it
// gets here, 256 to 0.
DataExchangeRequestElement::DataExchangeRequestElement(BYTE commandNumber, LPCWSTR communicationReference)
    : XmlElement(L"DataExchangeRequest")
{
    attributes[0].Named(L"commandNumber").SetByte(commandNumber);
    attributes[1].Named(L"communicationReference").SetText(communicationReference);
}

// Only the command number is converted. The reference in slot 1 is text and stays text.
void DataExchangeRequestElement::ConvertReadValues()
{
    attributes[0].ConvertTo(VT_UI1);
}

DataExchangeResponseElement::DataExchangeResponseElement(BYTE commandNumber, LPCWSTR communicationReference)
    : XmlElement(L"DataExchangeResponse")
{
    attributes[0].Named(L"commandNumber").SetByte(commandNumber);
    attributes[1].Named(L"communicationReference").SetText(communicationReference);
}

// Shares the attribute name "value" with CommunicationStatusElement, so a search has to go by the
// tag.
CommandResponseElement::CommandResponseElement(BYTE value) : XmlElement(L"CommandResponse")
{
    attributes[0].Named(L"value").SetByte(value);
}

CommunicationStatusElement::CommunicationStatusElement(BYTE value) : XmlElement(L"CommunicationStatus")
{
    attributes[0].Named(L"value").SetByte(value);
}

// The function documents also have a "Status" tag, with quite different attributes. The document's
// own default namespace keeps them apart.
HartStatusElement::HartStatusElement(BYTE deviceStatus) : XmlElement(L"Status")
{
    attributes[0].Named(L"deviceStatus").SetByte(deviceStatus);
}
