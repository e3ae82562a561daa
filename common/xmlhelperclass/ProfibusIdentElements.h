// Element records of the PROFIBUS device-type and scan identification
// documents (attributes with the prefix profibusident:).
#pragma once

#include "common/xmlhelperclass/XmlContainerElement.h"
#include "common/xmlhelperclass/XmlElement.h"

struct DeviceIdentificationsElement : XmlElement<1> {
    explicit DeviceIdentificationsElement(LPCWSTR busCategory);
};

// Tag by kind: 0 "DeviceIdentification_IM", 1 "DeviceIdentification_DP",
// any other kind an empty tag.
struct DeviceIdentificationElement : XmlElement<1> {
    DeviceIdentificationElement(LONG kind, LONG supportLevel);
    static CComBSTR TagText(LONG kind);
    // 0 "genericSupport" .. 4 "identSupport"; any other number empty.
    static CComBSTR SupportLevelText(LONG supportLevel);
};

struct ScanIdentificationsElement : XmlElement<2> {
    ScanIdentificationsElement(LPCWSTR busCategory, LONG resultState);
    // 0 "provisional", 1 "final", 2 "error"; any other number empty.
    static CComBSTR ResultStateText(LONG resultState);
};

using ScanIdentificationIMElement = XmlContainerElement<L"ScanIdentification_IM">;

struct IdTypeIDElement : XmlElement<1> {
    explicit IdTypeIDElement(WORD identNumber);
};

// The identification number as four lower-case hexadecimal digits (0x0A3C
// gives "0a3c").
struct IdTypeIDTextElement : XmlElement<1> {
    explicit IdTypeIDTextElement(WORD identNumber);
};

struct IdAddressElement : XmlElement<1> {
    explicit IdAddressElement(WORD slaveAddress);
};

struct IdBusProtocolElement : XmlElement<1> {
    explicit IdBusProtocolElement(LONG busProtocol);
    // 0 "protocol_IM", 1 "protocol_DP"; any other number empty.
    static CComBSTR BusProtocolText(LONG busProtocol);
};

struct IdHardwareRevisionElement : XmlElement<1> {
    explicit IdHardwareRevisionElement(LPCWSTR hardwareRevision);
};

struct IdSoftwareRevisionElement : XmlElement<1> {
    explicit IdSoftwareRevisionElement(LPCWSTR softwareRevision);
};

struct IdSerialNumberElement : XmlElement<1> {
    explicit IdSerialNumberElement(LPCWSTR serialNumber);
};

struct ImSupportedElement : XmlElement<1> {
    explicit ImSupportedElement(WORD imSupported);
};

struct ImVersionElement : XmlElement<1> {
    explicit ImVersionElement(float imVersion);
};

struct ManufacturerIdElement : XmlElement<1> {
    explicit ManufacturerIdElement(WORD manufacturerId);
};

struct OrderIdElement : XmlElement<1> {
    explicit OrderIdElement(LPCWSTR orderId);
};

struct ProfileIDElement : XmlElement<1> {
    explicit ProfileIDElement(WORD profileId);
};

struct ProfileSpecificTypeElement : XmlElement<1> {
    explicit ProfileSpecificTypeElement(WORD profileSpecificType);
};

struct TagFunctionElement : XmlElement<1> {
    explicit TagFunctionElement(LPCWSTR tagFunction);
};

struct TagLocationElement : XmlElement<1> {
    explicit TagLocationElement(LPCWSTR tagLocation);
};
