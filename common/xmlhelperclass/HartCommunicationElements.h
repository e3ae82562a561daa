// Element records of the HART communication documents (unprefixed tags of
// the document's own schema).
#pragma once

#include "common/xmlhelperclass/XmlElement.h"

struct HartConnectRequestElement : XmlElement<1> {
    explicit HartConnectRequestElement(LPCWSTR tag = L"");
    // Empty because the tag is text and needs no conversion; the method lets the record be handled
    // by the same call as those with numbers.
    void ConvertReadValues() { }
};

struct HartConnectResponseElement : XmlElement<4> {
    // No defaults: all four values have to be known when the record is made.
    HartConnectResponseElement(LPCWSTR tag, BYTE preambleCount, BYTE primaryMaster, LPCWSTR communicationReference);
};

struct LongAddressElement : XmlElement<5> {
    LongAddressElement(BYTE manufacturerId, BYTE deviceTypeId, BYTE address1, BYTE address2, BYTE address3);
};

struct ShortAddressElement : XmlElement<1> {
    explicit ShortAddressElement(BYTE shortAddress = 0);
    // Needed here, unlike in the text-only records, because the address is a number.
    void ConvertReadValues();
};

struct HartDisconnectRequestElement : XmlElement<1> {
    explicit HartDisconnectRequestElement(LPCWSTR communicationReference = L"");
    // Reads the single slot, so it has to follow if another attribute is put in front.
    CComBSTR GetCommunicationReference() const;
    void ConvertReadValues() { }
};

struct HartDisconnectResponseElement : XmlElement<1> {
    explicit HartDisconnectResponseElement(LPCWSTR communicationReference = L"");
    CComBSTR GetCommunicationReference() const;
    void ConvertReadValues() { }
};

struct DataExchangeRequestElement : XmlElement<2> {
    // Both arguments have defaults and the constructor is not explicit, so a lone BYTE converts to
    // a request without notice.
    DataExchangeRequestElement(BYTE commandNumber = 0, LPCWSTR communicationReference = L"");
    void ConvertReadValues();
};

struct DataExchangeResponseElement : XmlElement<2> {
    // Can be created without arguments like the request, but declares no ConvertReadValues.
    DataExchangeResponseElement(BYTE commandNumber = 0, LPCWSTR communicationReference = L"");
};

struct CommandResponseElement : XmlElement<1> {
    explicit CommandResponseElement(BYTE value);
};

struct CommunicationStatusElement : XmlElement<1> {
    explicit CommunicationStatusElement(BYTE value);
};

// Status of the HART answer (the device status byte).
struct HartStatusElement : XmlElement<1> {
    explicit HartStatusElement(BYTE deviceStatus);
};
