/*
 * Fills the attribute records of the DTM information, parameter, system tag, status and compare
 * documents. Constructors name the attributes and set their first values, and the other methods
 * reach the same attributes by index. State numbers become texts through tables indexed by the
 * number, with a fallback for numbers outside them. Where a numeric attribute is read from a
 * document, ConvertReadValues changes it to its number type afterwards.
 */
#include "common/xmlhelperclass/DtmDocumentElements.h"

#include "common/xmlhelperclass/XmlEnumTexts.h"
#include "common/xmlhelperclass/XmlValueCopy.h"

namespace {

// Has the form that SchemaNamespace in FDTXMLMsg.cpp builds for DTMInformation: "x-schema:", the
// schema name, then "Schema.xml".
constexpr const wchar_t* kInformationNamespace = L"x-schema:DTMInformationSchema.xml";

// In this table and the three below, the position of a text is the number passed in, so reordering
// entries changes what existing numbers mean. Numbers outside a table get the fallback given at
// the call.
constexpr const wchar_t* kStorageStates[] = {L"persistent"};
constexpr const wchar_t* kDataSetStates[] = {L"default", L"validModified", L"invalidModified", L"allDataLoaded"};
constexpr const wchar_t* kDeviceStatusFlags[] = {L"ok", L"warning", L"error", L"invalid"};
constexpr const wchar_t* kCompareStatusFlags[] = {L"equal", L"notEqual"};

// FDT 1.2, and release 1 only for version 2.
void SetFdtVersion(std::array<XmlAttribute, 3>& attributes, ULONG& count, LONG fdtVersion)
{
    const bool withRelease = fdtVersion == 2;
    attributes[0].Named(L"major").SetText(L"1");
    attributes[1].Named(L"minor").SetText(L"2");
    attributes[2].Named(L"release").SetText(withRelease ? L"1" : L"");
    // The count decides whether attributes[2] belongs to the record: fdtVersion 1 leaves major and
    // minor, while fdtVersion 2 gives major, minor and release.
    count = withRelease ? 3 : 2;
}

}  // namespace

FDTVersionElement::FDTVersionElement(LONG fdtVersion) : XmlElement(L"FDTVersion", kInformationNamespace)
{
    // The base constructor has already run, so the count set here is the one that stays.
    SetFdtVersion(attributes, header.count, fdtVersion);
}

// The prefix is part of the tag. When another element is nested below this one,
// FoundAgainByItsPath therefore returns false and BuildNestedDocument goes by XPath instead of by
// node.
EnvironmentFDTVersionElement::EnvironmentFDTVersionElement(LONG fdtVersion)
    : XmlElement(L"fdtvers:FDTVersion", kInformationNamespace)
{
    SetFdtVersion(attributes, header.count, fdtVersion);
}

FDTElement::FDTElement(LONG storageState, LONG dataSetState) : XmlElement(L"FDT")
{
    attributes[0].Named(L"fdt:storageState").SetText(StorageStateText(storageState));
    attributes[1].Named(L"fdt:dataSetState").SetText(DataSetStateText(dataSetState));
}

CComBSTR FDTElement::StorageStateText(LONG storageState)
{
    // The table has one entry, so 0 gives "persistent" while 1 or -1 gives "transient".
    return CComBSTR(XmlEnumText(kStorageStates, storageState, L"transient"));
}

CComBSTR FDTElement::DataSetStateText(LONG dataSetState)
{
    return CComBSTR(XmlEnumText(kDataSetStates, dataSetState, L"default"));
}

DtmDeviceElement::DtmDeviceElement(LPCWSTR tag) : XmlElement(L"DtmDevice")
{
    attributes[0].Named(L"fdt:tag").SetText(tag);
}

CComBSTR DtmDeviceElement::GetTag() const
{
    return XmlTextValue(attributes[0]);
}

MasterSlaveBusElement::MasterSlaveBusElement(BYTE busAddress, LPCWSTR busMasterConfigurationPart)
    : XmlElement(L"MasterSlaveBus")
{
    attributes[0].Named(L"busAddress").SetByte(busAddress);
    attributes[1].Named(L"busMasterConfigurationPart").SetText(busMasterConfigurationPart);
}

BYTE MasterSlaveBusElement::GetBusAddress() const
{
    return XmlByteValue(attributes[0]);
}

void MasterSlaveBusElement::SetBusAddress(BYTE busAddress)
{
    attributes[0].SetByte(busAddress);
}

void MasterSlaveBusElement::ConvertReadValues()
{
    // Only the address is numeric; the configuration part stays text.
    attributes[0].ConvertTo(VT_UI1);
}

SlaveAddressElement::SlaveAddressElement(BYTE slaveAddress) : XmlElement(L"SlaveAddress")
{
    attributes[0].Named(L"slaveAddress").SetByte(slaveAddress);
}

BYTE SlaveAddressElement::GetSlaveAddress() const
{
    return XmlByteValue(attributes[0]);
}

void SlaveAddressElement::SetSlaveAddress(BYTE slaveAddress)
{
    attributes[0].SetByte(slaveAddress);
}

void SlaveAddressElement::ConvertReadValues()
{
    attributes[0].ConvertTo(VT_UI1);
}

ModuleElement::ModuleElement(LONG moduleId) : XmlElement(L"Module")
{
    attributes[0].Named(L"moduleId").SetNumber(moduleId);
}

DTMDeviceTypeElement::DTMDeviceTypeElement(LONG subDeviceType) : XmlElement(L"DTMDeviceType")
{
    attributes[0].Named(L"subDeviceType").SetNumber(subDeviceType);
}

void DTMDeviceTypeElement::ConvertReadValues()
{
    // Becomes an unsigned 32-bit value, not a byte like the bus and slave addresses.
    attributes[0].ConvertTo(VT_UI4);
}

DtmSystemTagElement::DtmSystemTagElement() : XmlElement(L"DtmSystemTag")
{
    attributes[0].Named(L"systemTag").SetText(L"");
}

CComBSTR DtmSystemTagElement::GetSystemTag() const
{
    return XmlTextValue(attributes[0]);
}

// Uses the same attribute name as DtmSystemTag; only the tag, and with it the search path,
// differs.
DtmPrimaryParentSystemTagElement::DtmPrimaryParentSystemTagElement() : XmlElement(L"DtmPrimaryParentSystemTag")
{
    attributes[0].Named(L"systemTag").SetText(L"");
}

CComBSTR DtmPrimaryParentSystemTagElement::GetSystemTag() const
{
    return XmlTextValue(attributes[0]);
}

DtmDeviceStatusElement::DtmDeviceStatusElement(LONG statusFlag) : XmlElement(L"DtmDeviceStatus")
{
    attributes[0].Named(L"fdt:statusFlag").SetText(StatusFlagText(statusFlag));
}

CComBSTR DtmDeviceStatusElement::StatusFlagText(LONG statusFlag)
{
    return CComBSTR(XmlEnumText(kDeviceStatusFlags, statusFlag, L""));
}

CompareResultElement::CompareResultElement(LONG statusFlag) : XmlElement(L"CompareResult")
{
    // The name has no fdt: prefix here, unlike the statusFlag of DtmDeviceStatus, so the two are
    // not interchangeable.
    attributes[0].Named(L"statusFlag").SetText(StatusFlagText(statusFlag));
}

CComBSTR CompareResultElement::StatusFlagText(LONG statusFlag)
{
    return CComBSTR(XmlEnumText(kCompareStatusFlags, statusFlag, L""));
}
