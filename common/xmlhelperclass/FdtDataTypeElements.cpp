/*
 * Builds the fdt: elements and reads values back from them. Each constructor names its attribute
 * slots and sets them by index, and the getters use the same indexes, so a slot cannot move
 * without its getter. Errors and alarms are numbers in the program and texts in the document,
 * translated by position in the two tables. The two device type records share one filling and one
 * converting function and differ in how many attributes count.
 */
#include "common/xmlhelperclass/FdtDataTypeElements.h"

#include "common/xmlhelperclass/XmlEnumTexts.h"
#include "common/xmlhelperclass/XmlValueCopy.h"

namespace {

// The position is the error number: 0 is abort and 7 is timeout. Inserting or reordering entries
// would change the meaning of numbers already in use, and kUnknownCommunicationError must keep
// pointing at unknownError.
constexpr const wchar_t* kCommunicationErrors[] = {
    L"abort",
    L"busy",
    L"invalidCommunicationReference",
    L"noConnection",
    L"noParallelServices",
    L"noPendingRequest",
    L"unknownError",
    L"timeout",
    L"dtmSpecific",
    L"notSupportedFeature",
};
// Fallback in both directions: 99 is written as unknownError, and a text not in the table reads as
// 6.
constexpr LONG kUnknownCommunicationError = 6;

// Numbers 0 to 3 in this order, the high alarms before the low ones.
constexpr const wchar_t* kAlarmTypes[] = {L"highHighAlarm", L"highAlarm", L"lowLowAlarm", L"lowAlarm"};

}  // namespace

CommunicationDataElement::CommunicationDataElement(LPCWSTR byteArray) : XmlElement(L"fdt:CommunicationData")
{
    attributes[0].Named(L"byteArray").SetText(byteArray);
}

CComBSTR CommunicationDataElement::GetByteArray() const
{
    return XmlTextValue(attributes[0]);
}

LONG CommunicationErrorFromText(LPCWSTR text)
{
    return XmlEnumNumber(kCommunicationErrors, text, kUnknownCommunicationError);
}

CommunicationErrorElement::CommunicationErrorElement(LONG communicationError, LPCWSTR tag, LPCWSTR errorCode,
                                                     LPCWSTR descriptor)
    : XmlElement(L"fdt:CommunicationError")
{
    attributes[0].Named(L"communicationError").SetText(CommunicationErrorText(communicationError));
    attributes[1].Named(L"tag").SetText(tag);
    attributes[2].Named(L"errorCode").SetText(errorCode);
    attributes[3].Named(L"descriptor").SetText(descriptor);
}

CComBSTR CommunicationErrorElement::CommunicationErrorText(LONG communicationError)
{
    return CComBSTR(
        XmlEnumText(kCommunicationErrors, communicationError, kCommunicationErrors[kUnknownCommunicationError]));
}

// Undoes the translation made in the constructor: 7 was written as timeout and comes back as 7,
// but a number outside the table comes back as 6.
LONG CommunicationErrorElement::GetCommunicationError() const
{
    return CommunicationErrorFromText(XmlTextValue(attributes[0]));
}

CComBSTR CommunicationErrorElement::GetTag() const
{
    return XmlTextValue(attributes[1]);
}

CComBSTR CommunicationErrorElement::GetDescriptor() const
{
    return XmlTextValue(attributes[3]);
}

// The code is passed to the constructor as text, yet comes back as a number, converted by
// XmlErrorCodeValue.
ULONG CommunicationErrorElement::GetErrorCode() const
{
    return XmlErrorCodeValue(attributes[2]);
}

AlarmElement::AlarmElement(LONG alarmType) : XmlElement(L"fdt:Alarm")
{
    attributes[0].Named(L"alarmType").SetText(AlarmTypeText(alarmType));
}

CComBSTR AlarmElement::AlarmTypeText(LONG alarmType)
{
    // Falls back to a text outside the table, so an alarm number such as 4 is not reported as one
    // of the four alarms.
    return CComBSTR(XmlEnumText(kAlarmTypes, alarmType, L""));
}

NumberDataElement::NumberDataElement(float number) : XmlElement(L"fdt:NumberData")
{
    attributes[0].Named(L"number").SetFloat(number);
}

StaticValueElement::StaticValueElement(float staticValue) : XmlElement(L"fdt:StaticValue")
{
    attributes[0].Named(L"staticValue").SetFloat(staticValue);
}

// ReadInfoList gets name, vendor and version through the getters for slots 0 to 2.
VersionInformationElement::VersionInformationElement(LPCWSTR name, LPCWSTR vendor, LPCWSTR version, LPCWSTR date)
    : XmlElement(L"fdt:VersionInformation")
{
    attributes[0].Named(L"name").SetText(name);
    attributes[1].Named(L"vendor").SetText(vendor);
    attributes[2].Named(L"version").SetText(version);
    attributes[3].Named(L"date").SetText(date);
}

CComBSTR VersionInformationElement::GetName() const
{
    return XmlTextValue(attributes[0]);
}

CComBSTR VersionInformationElement::GetVendor() const
{
    return XmlTextValue(attributes[1]);
}

CComBSTR VersionInformationElement::GetVersion() const
{
    return XmlTextValue(attributes[2]);
}

BusCategoryElement::BusCategoryElement(LPCWSTR nodeId, LPCWSTR busCategory, LPCWSTR busCategoryName)
    : XmlElement(L"fdt:BusCategory")
{
    attributes[0].Named(L"nodeId").SetText(nodeId);
    attributes[1].Named(L"busCategory").SetText(busCategory);
    attributes[2].Named(L"busCategoryName").SetText(busCategoryName);
}

CommunicationTypeEntryElement::CommunicationTypeEntryElement(LPCWSTR communicationType)
    : XmlElement(L"fdt:CommunicationTypeEntry")
{
    attributes[0].Named(L"communicationType").SetText(communicationType);
}

namespace {

// Both fdt:DtmDeviceType records: the attributes in the document's order,
// which differs from the order of the constructor's parameters.
void SetDeviceTypeAttributes(std::array<XmlAttribute, 4>& attributes, LPCWSTR deviceTypeInformation,
                             ULONG manufacturerId, ULONG deviceTypeId, LPCWSTR subDeviceType)
{
    // The ids take the last two slots, so a record can leave both out by lowering its count to 2.
    attributes[0].Named(L"deviceTypeInformation").SetText(deviceTypeInformation);
    attributes[1].Named(L"subDeviceType").SetText(subDeviceType);
    attributes[2].Named(L"manufacturerId").SetNumber(static_cast<LONG>(manufacturerId));
    attributes[3].Named(L"deviceTypeId").SetNumber(static_cast<LONG>(deviceTypeId));
}

// Run after a read, to turn the two id slots into unsigned 32-bit values like the constructors'
// ULONG parameters.
void ConvertDeviceTypeIds(std::array<XmlAttribute, 4>& attributes)
{
    attributes[2].ConvertTo(VT_UI4);
    attributes[3].ConvertTo(VT_UI4);
}

}  // namespace

FdtDtmDeviceTypeElement::FdtDtmDeviceTypeElement(LPCWSTR deviceTypeInformation, ULONG manufacturerId,
                                                 ULONG deviceTypeId, LPCWSTR subDeviceType)
    : XmlElement(L"fdt:DtmDeviceType")
{
    SetDeviceTypeAttributes(attributes, deviceTypeInformation, manufacturerId, deviceTypeId, subDeviceType);
    // Both ids count or neither does: manufacturer 17 with device type 0 gives 2, which leaves the
    // information and the sub device type.
    header.count = manufacturerId != 0 && deviceTypeId != 0 ? 4 : 2;
}

CComBSTR FdtDtmDeviceTypeElement::GetSubDeviceType() const
{
    return XmlTextValue(attributes[1]);
}

void FdtDtmDeviceTypeElement::ConvertReadValues()
{
    ConvertDeviceTypeIds(attributes);
}

// Leaves header.count alone, so the id slots stay in use even when an id is 0. This is the record
// the FDTXMLMsg device type readers fill.
FullDtmDeviceTypeElement::FullDtmDeviceTypeElement(LPCWSTR deviceTypeInformation, ULONG manufacturerId,
                                                   ULONG deviceTypeId, LPCWSTR subDeviceType)
    : XmlElement(L"fdt:DtmDeviceType")
{
    SetDeviceTypeAttributes(attributes, deviceTypeInformation, manufacturerId, deviceTypeId, subDeviceType);
}

void FullDtmDeviceTypeElement::ConvertReadValues()
{
    ConvertDeviceTypeIds(attributes);
}

LanguageIdElement::LanguageIdElement(WORD languageId) : XmlElement(L"fdt:LanguageId")
{
    attributes[0].Named(L"languageId").SetNumber(languageId);
}

DeviceIconElement::DeviceIconElement(LPCWSTR path) : XmlElement(L"fdt:DeviceIcon")
{
    attributes[0].Named(L"path").SetText(path);
}

// ReadChannelReference reads slot 0 directly, so idref must stay there.
ChannelReferenceElement::ChannelReferenceElement(LPCWSTR idref) : XmlElement(L"fdt:ChannelReference")
{
    attributes[0].Named(L"idref").SetText(idref);
}

DtmVariablesElement::DtmVariablesElement(LPCWSTR name) : XmlElement(L"fdt:DtmVariables")
{
    attributes[0].Named(L"name").SetText(name);
}

DtmVariableElement::DtmVariableElement(LPCWSTR name) : XmlElement(L"fdt:DtmVariable")
{
    attributes[0].Named(L"name").SetText(name);
}

CComBSTR DtmVariableElement::GetName() const
{
    return XmlTextValue(attributes[0]);
}

DisplayElement::DisplayElement(LPCWSTR string) : XmlElement(L"fdt:Display")
{
    attributes[0].Named(L"string").SetText(string);
}

CComBSTR DisplayElement::GetString() const
{
    return XmlTextValue(attributes[0]);
}

// Parameter order and slot order differ: name comes first in the call, index first in the element.
EnumeratorEntryElement::EnumeratorEntryElement(LPCWSTR name, LONG index, LPCWSTR descriptor)
    : XmlElement(L"fdt:EnumeratorEntry")
{
    attributes[0].Named(L"index").SetNumber(index);
    attributes[1].Named(L"name").SetText(name);
    attributes[2].Named(L"descriptor").SetText(descriptor);
}
