// Element records of the PROFIBUS DP-V1 communication documents. Their tags
// are unprefixed: the elements belong to the document's own schema.
#pragma once

#include "common/xmlhelperclass/XmlContainerElement.h"
#include "common/xmlhelperclass/XmlElement.h"
#include "common/xmlhelperclass/XmlValueCopy.h"

// Every DP-V1 record opens with two byte attributes (api and busAddress of
// a connection, slot and index of a data record), then, where it has them,
// the communication reference and the error code of an answer.
template <std::size_t N>
void SetDPV1Attributes(std::array<XmlAttribute, N>& attributes, LPCWSTR firstName, BYTE first, LPCWSTR secondName,
                       BYTE second, LPCWSTR communicationReference = nullptr, LPCWSTR errorCode = nullptr)
{
    // The position decides the meaning later: ConvertDPV1LeadingBytes and the byte getters use
    // indexes 0 and 1 without looking at the names.
    attributes[0].Named(firstName).SetByte(first);
    attributes[1].Named(secondName).SetByte(second);
    // The array length decides at compile time which texts are set. With N = 2 both branches are
    // discarded, with N = 3 only the reference is set, and with N = 4 both are; a plain if would
    // still compile the accesses past the end of the shorter arrays. A text passed for a position
    // the record does not have is dropped without notice.
    if constexpr (N > 2)
        attributes[2].Named(L"communicationReference").SetText(communicationReference);
    if constexpr (N > 3)
        attributes[3].Named(L"errorCode").SetText(errorCode);
}

// The reader's conversion of the two leading bytes.
template <std::size_t N>
void ConvertDPV1LeadingBytes(std::array<XmlAttribute, N>& attributes)
{
    // Values read from a document are changed in place to unsigned bytes. Both indexes are used
    // whatever N is, so the record must have at least two attributes.
    attributes[0].ConvertTo(VT_UI1);
    attributes[1].ConvertTo(VT_UI1);
}

struct ConnectRequestElement : XmlElement<2> {
    // Called without arguments this gives a record to read into: FDTXMLMsg::SearchPath builds the
    // path from its tag, and the attributes already have their names.
    ConnectRequestElement(BYTE api = 0, BYTE busAddress = 0) : XmlElement(L"ConnectRequest")
    {
        SetDPV1Attributes(attributes, L"api", api, L"busAddress", busAddress);
    }
    BYTE GetApi() const { return XmlByteValue(attributes[0]); }
    BYTE GetBusAddress() const { return XmlByteValue(attributes[1]); }
    void ConvertReadValues() { ConvertDPV1LeadingBytes(attributes); }
};

struct DisconnectRequestElement : XmlElement<3> {
    DisconnectRequestElement(BYTE api = 0, BYTE busAddress = 0, LPCWSTR communicationReference = L"")
        : XmlElement(L"DisconnectRequest")
    {
        // The record has three attributes, so the errorCode parameter keeps its null default and
        // is not used.
        SetDPV1Attributes(attributes, L"api", api, L"busAddress", busAddress, communicationReference);
    }
    BYTE GetApi() const { return XmlByteValue(attributes[0]); }
    BYTE GetBusAddress() const { return XmlByteValue(attributes[1]); }
    CComBSTR GetCommunicationReference() const { return XmlTextValue(attributes[2]); }
    void ConvertReadValues() { ConvertDPV1LeadingBytes(attributes); }
};

// ConnectResponse and DisconnectResponse.
template <XmlTagText Tag>
struct DPV1ConnectionResponseElement : XmlElement<4> {
    // The template argument supplies the tag, so each answer is a type of its own with one layout:
    // api at 0, busAddress at 1, the reference at 2 and the error code at 3.
    DPV1ConnectionResponseElement(BYTE api = 0, BYTE busAddress = 0, LPCWSTR communicationReference = L"",
                                  LPCWSTR errorCode = L"")
        : XmlElement<4>(Tag.value)
    {
        SetDPV1Attributes(attributes, L"api", api, L"busAddress", busAddress, communicationReference, errorCode);
    }
    BYTE GetApi() const { return XmlByteValue(attributes[0]); }
    BYTE GetBusAddress() const { return XmlByteValue(attributes[1]); }
    CComBSTR GetCommunicationReference() const { return XmlTextValue(attributes[2]); }
    // The errorCode text read as hexadecimal.
    ULONG GetErrorCode() const { return XmlErrorCodeValue(attributes[3]); }
    void ConvertReadValues() { ConvertDPV1LeadingBytes(attributes); }
};

// A struct of its own rather than an alias like DisconnectResponseElement, because it adds a
// setter. The inherited constructors keep the argument order and the defaults of the template.
struct ConnectResponseElement : DPV1ConnectionResponseElement<L"ConnectResponse"> {
    using DPV1ConnectionResponseElement::DPV1ConnectionResponseElement;
    // Replaces the value only; the base constructor has already named attribute 2.
    void SetCommunicationReference(LPCWSTR communicationReference) { attributes[2].SetText(communicationReference); }
};

using DisconnectResponseElement = DPV1ConnectionResponseElement<L"DisconnectResponse">;

// ReadRequest and WriteRequest of a data record.
template <XmlTagText Tag>
struct DPV1RecordRequestElement : XmlElement<3> {
    DPV1RecordRequestElement(BYTE slot = 0, BYTE index = 0, LPCWSTR communicationReference = L"")
        : XmlElement<3>(Tag.value)
    {
        // ReadRequestElement(2, 16, L"7") thus holds slot 2, index 16 and the
        // communicationReference "7", in that order.
        SetDPV1Attributes(attributes, L"slot", slot, L"index", index, communicationReference);
    }
    BYTE GetSlot() const { return XmlByteValue(attributes[0]); }
    BYTE GetIndex() const { return XmlByteValue(attributes[1]); }
    CComBSTR GetCommunicationReference() const { return XmlTextValue(attributes[2]); }
    void ConvertReadValues() { ConvertDPV1LeadingBytes(attributes); }
};

using ReadRequestElement = DPV1RecordRequestElement<L"ReadRequest">;
using WriteRequestElement = DPV1RecordRequestElement<L"WriteRequest">;

// ReadResponse and WriteResponse of a data record.
template <XmlTagText Tag>
struct DPV1RecordResponseElement : XmlElement<4> {
    DPV1RecordResponseElement(BYTE slot = 0, BYTE index = 0, LPCWSTR communicationReference = L"",
                              LPCWSTR errorCode = L"")
        : XmlElement<4>(Tag.value)
    {
        // With four attributes both compile-time branches of SetDPV1Attributes apply, so the
        // reference and the error code are both named and set here.
        SetDPV1Attributes(attributes, L"slot", slot, L"index", index, communicationReference, errorCode);
    }
    BYTE GetSlot() const { return XmlByteValue(attributes[0]); }
    BYTE GetIndex() const { return XmlByteValue(attributes[1]); }
    CComBSTR GetCommunicationReference() const { return XmlTextValue(attributes[2]); }
    // The errorCode text read as hexadecimal.
    ULONG GetErrorCode() const { return XmlErrorCodeValue(attributes[3]); }
    void ConvertReadValues() { ConvertDPV1LeadingBytes(attributes); }
};

using ReadResponseElement = DPV1RecordResponseElement<L"ReadResponse">;
using WriteResponseElement = DPV1RecordResponseElement<L"WriteResponse">;

// Has no leading bytes and so does not go through SetDPV1Attributes, whose use of index 1 would
// run past the single attribute.
struct AbortElement : XmlElement<1> {
    explicit AbortElement(LPCWSTR communicationReference = L"") : XmlElement(L"Abort")
    {
        attributes[0].Named(L"communicationReference").SetText(communicationReference);
    }
    CComBSTR GetCommunicationReference() const { return XmlTextValue(attributes[0]); }
    // The single value is text and stays as read; the empty method lets code that calls
    // ConvertReadValues on the record it has filled treat this one like the others.
    void ConvertReadValues() { }
};

struct NetworkAddressElement : XmlElement<3> {
    NetworkAddressElement(BYTE api = 0, BYTE scl = 0, LPCWSTR networkMACAddress = L"") : XmlElement(L"NetworkAddress")
    {
        // With three attributes this call also names position 2 communicationReference and passes
        // it a null text. The next line replaces both, so it must stay after this call; the other
        // way round the MAC address would be lost.
        SetDPV1Attributes(attributes, L"api", api, L"scl", scl);
        attributes[2].Named(L"networkMACAddress").SetText(networkMACAddress);
    }
    BYTE GetApi() const { return XmlByteValue(attributes[0]); }
    BYTE GetScl() const { return XmlByteValue(attributes[1]); }
    CComBSTR GetNetworkMACAddress() const { return XmlTextValue(attributes[2]); }
    // Changes api and scl only; the MAC address stays text.
    void ConvertReadValues() { ConvertDPV1LeadingBytes(attributes); }
};

using DestNetworkAddressElement = XmlContainerElement<L"destNetworkAddress">;
using SrcNetworkAddressElement = XmlContainerElement<L"srcNetworkAddress">;
