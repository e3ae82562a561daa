/*
 * Fills the attribute records for the PROFIBUS device type and scan identification documents. Tags
 * are unprefixed and belong to the document's default namespace, while most attributes carry the
 * profibusident: prefix, which both kinds of empty document declare. Numbers for kinds, levels,
 * states and protocols are turned into schema texts through the tables below; the other values go
 * to the attribute unchanged, except in IdTypeIDTextElement, which formats its number first.
 */
#include "common/xmlhelperclass/ProfibusIdentElements.h"

#include "common/helperclass/CBSTRConverter.h"
#include "common/xmlhelperclass/XmlEnumTexts.h"

namespace {

// The position in each of these tables is the number that callers pass, so entries may be added at
// the end but not reordered. 0 selects the IM element and 1 the DP element.
constexpr const wchar_t* kIdentificationTags[] = {L"DeviceIdentification_IM", L"DeviceIdentification_DP"};
// Numbered from 0: 3 gives "specificSupport".
constexpr const wchar_t* kSupportLevels[] = {L"genericSupport", L"profileSupport", L"blockspecificProfileSupport",
                                             L"specificSupport", L"identSupport"};
constexpr const wchar_t* kResultStates[] = {L"provisional", L"final", L"error"};
// Same order as kIdentificationTags, so one number selects a matching element and protocol.
constexpr const wchar_t* kBusProtocols[] = {L"protocol_IM", L"protocol_DP"};

}  // namespace

DeviceIdentificationsElement::DeviceIdentificationsElement(LPCWSTR busCategory) : XmlElement(L"DeviceIdentifications")
{
    attributes[0].Named(L"fdt:busCategory").SetText(busCategory);
}

// kind chooses the tag itself, not an attribute. TagText runs before the base is constructed, so
// it must not use the record's attributes. DeviceIdentificationElement(1, 0) gives the tag
// "DeviceIdentification_DP" with the level "genericSupport".
DeviceIdentificationElement::DeviceIdentificationElement(LONG kind, LONG supportLevel) : XmlElement(TagText(kind))
{
    attributes[0].Named(L"profibusident:idDTMSupportLevel").SetText(SupportLevelText(supportLevel));
}

CComBSTR DeviceIdentificationElement::TagText(LONG kind)
{
    return CComBSTR(XmlEnumText(kIdentificationTags, kind, L""));
}

CComBSTR DeviceIdentificationElement::SupportLevelText(LONG supportLevel)
{
    return CComBSTR(XmlEnumText(kSupportLevels, supportLevel, L""));
}

// resultState has no prefix, unlike busCategory beside it. The states are 0 "provisional", 1
// "final" and 2 "error".
ScanIdentificationsElement::ScanIdentificationsElement(LPCWSTR busCategory, LONG resultState)
    : XmlElement(L"ScanIdentifications")
{
    attributes[0].Named(L"fdt:busCategory").SetText(busCategory);
    attributes[1].Named(L"resultState").SetText(ResultStateText(resultState));
}

CComBSTR ScanIdentificationsElement::ResultStateText(LONG resultState)
{
    return CComBSTR(XmlEnumText(kResultStates, resultState, L""));
}

// Stores the ident number as a number; IdTypeIDTextElement writes the same tag and attribute from
// a text.
IdTypeIDElement::IdTypeIDElement(WORD identNumber) : XmlElement(L"IdTypeID")
{
    attributes[0].Named(L"profibusident:identNumber").SetWord(identNumber);
}

IdTypeIDTextElement::IdTypeIDTextElement(WORD identNumber) : XmlElement(L"IdTypeID")
{
    // High byte first, whatever the byte order of the machine: 0x801D gives 0x80, 0x1D. Both bytes
    // are kept even when the first is zero, so 0x000A still has two.
    const BYTE bytes[2] = {static_cast<BYTE>(identNumber >> 8), static_cast<BYTE>(identNumber & 0xFF)};
    CComBSTR text;
    CBSTRConverter().ByteArrayToBSTR(bytes, 2, text);
    // Has to happen before SetText, which takes the finished text.
    text.ToLower();
    attributes[0].Named(L"profibusident:identNumber").SetText(text);
}

IdAddressElement::IdAddressElement(WORD slaveAddress) : XmlElement(L"IdAddress")
{
    attributes[0].Named(L"profibusident:slaveAddress").SetWord(slaveAddress);
}

// 0 gives "protocol_IM", 1 "protocol_DP".
IdBusProtocolElement::IdBusProtocolElement(LONG busProtocol) : XmlElement(L"IdBusProtocol")
{
    attributes[0].Named(L"profibusident:busProtocol").SetText(BusProtocolText(busProtocol));
}

CComBSTR IdBusProtocolElement::BusProtocolText(LONG busProtocol)
{
    return CComBSTR(XmlEnumText(kBusProtocols, busProtocol, L""));
}

// Revisions are handled as text, so they are not limited to digits.
IdHardwareRevisionElement::IdHardwareRevisionElement(LPCWSTR hardwareRevision) : XmlElement(L"IdHardwareRevision")
{
    attributes[0].Named(L"profibusident:hardwareRevision").SetText(hardwareRevision);
}

IdSoftwareRevisionElement::IdSoftwareRevisionElement(LPCWSTR softwareRevision) : XmlElement(L"IdSoftwareRevision")
{
    attributes[0].Named(L"profibusident:softwareRevision").SetText(softwareRevision);
}

IdSerialNumberElement::IdSerialNumberElement(LPCWSTR serialNumber) : XmlElement(L"IdSerialNumber")
{
    attributes[0].Named(L"profibusident:serialNumber").SetText(serialNumber);
}

ImSupportedElement::ImSupportedElement(WORD imSupported) : XmlElement(L"ImSupported")
{
    attributes[0].Named(L"profibusident:imSupported").SetWord(imSupported);
}

// The version is a float, unlike the WORD values around it, so it can have a fractional part.
ImVersionElement::ImVersionElement(float imVersion) : XmlElement(L"ImVersion")
{
    attributes[0].Named(L"profibusident:imVersion").SetFloat(imVersion);
}

// The tag begins with a capital and the attribute does not. XML names are case-sensitive, so both
// spellings have to stay; the same holds for Order_id below.
ManufacturerIdElement::ManufacturerIdElement(WORD manufacturerId) : XmlElement(L"Manufacturer_id")
{
    attributes[0].Named(L"profibusident:manufacturer_id").SetWord(manufacturerId);
}

OrderIdElement::OrderIdElement(LPCWSTR orderId) : XmlElement(L"Order_id")
{
    attributes[0].Named(L"profibusident:order_id").SetText(orderId);
}

ProfileIDElement::ProfileIDElement(WORD profileId) : XmlElement(L"ProfileID")
{
    attributes[0].Named(L"profibusident:profileID").SetWord(profileId);
}

ProfileSpecificTypeElement::ProfileSpecificTypeElement(WORD profileSpecificType) : XmlElement(L"ProfileSpecificType")
{
    attributes[0].Named(L"profibusident:profileSpecificType").SetWord(profileSpecificType);
}

// Function and location are separate elements with one text each, so either can be written without
// the other.
TagFunctionElement::TagFunctionElement(LPCWSTR tagFunction) : XmlElement(L"TagFunction")
{
    attributes[0].Named(L"profibusident:tagFunction").SetText(tagFunction);
}

TagLocationElement::TagLocationElement(LPCWSTR tagLocation) : XmlElement(L"TagLocation")
{
    attributes[0].Named(L"profibusident:tagLocation").SetText(tagLocation);
}
