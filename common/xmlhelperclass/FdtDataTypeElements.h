// Element records of the FDT data-type schema (tags with the prefix fdt:),
// shared by most FDT documents.
#pragma once

#include "common/xmlhelperclass/XmlContainerElement.h"
#include "common/xmlhelperclass/XmlElement.h"

// fdt:CommunicationData: telegram bytes as hexadecimal text.
struct CommunicationDataElement : XmlElement<1> {
    explicit CommunicationDataElement(LPCWSTR byteArray = L"");
    CComBSTR GetByteArray() const;
};

// The number of a communicationError text: the ten names to 0..9 (exact,
// case-sensitive), any other text 6 ("unknownError").
LONG CommunicationErrorFromText(LPCWSTR text);

// fdt:CommunicationError: the negative answer of a communication request.
struct CommunicationErrorElement : XmlElement<4> {
    CommunicationErrorElement(LONG communicationError = 0, LPCWSTR tag = L"", LPCWSTR errorCode = L"",
                              LPCWSTR descriptor = L"");
    // 0 "abort" .. 9 "notSupportedFeature"; any other number "unknownError".
    static CComBSTR CommunicationErrorText(LONG communicationError);

    LONG GetCommunicationError() const;
    CComBSTR GetTag() const;
    CComBSTR GetDescriptor() const;
    // The errorCode text read as hexadecimal (HexTextToNumber).
    ULONG GetErrorCode() const;
};

struct AlarmElement : XmlElement<1> {
    explicit AlarmElement(LONG alarmType);
    // 0 "highHighAlarm", 1 "highAlarm", 2 "lowLowAlarm", 3 "lowAlarm"; else empty.
    static CComBSTR AlarmTypeText(LONG alarmType);
};

struct NumberDataElement : XmlElement<1> {
    explicit NumberDataElement(float number);
};

struct StaticValueElement : XmlElement<1> {
    explicit StaticValueElement(float staticValue);
};

struct VersionInformationElement : XmlElement<4> {
    VersionInformationElement(LPCWSTR name = L"", LPCWSTR vendor = L"", LPCWSTR version = L"", LPCWSTR date = L"");
    CComBSTR GetName() const;
    CComBSTR GetVendor() const;
    CComBSTR GetVersion() const;
};

using AlarmsElement = XmlContainerElement<L"fdt:Alarms">;
using RangesElement = XmlContainerElement<L"fdt:Ranges">;
using RangeElement = XmlContainerElement<L"fdt:Range">;
using LowerRangeElement = XmlContainerElement<L"fdt:LowerRange">;
using UpperRangeElement = XmlContainerElement<L"fdt:UpperRange">;
using BusCategoriesElement = XmlContainerElement<L"fdt:BusCategories">;
using SupportedLanguagesElement = XmlContainerElement<L"fdt:SupportedLanguages">;
using ChannelReferencesElement = XmlContainerElement<L"fdt:ChannelReferences">;
using ValueElement = XmlContainerElement<L"fdt:Value">;
using FdtStatusInformationElement = XmlContainerElement<L"fdt:StatusInformation">;

struct BusCategoryElement : XmlElement<3> {
    BusCategoryElement(LPCWSTR nodeId, LPCWSTR busCategory, LPCWSTR busCategoryName);
};

struct CommunicationTypeEntryElement : XmlElement<1> {
    explicit CommunicationTypeEntryElement(LPCWSTR communicationType);
};

// fdt:DtmDeviceType of the device type entries of the DTM information:
// manufacturerId and deviceTypeId are written only when both are non-zero.
struct FdtDtmDeviceTypeElement : XmlElement<4> {
    FdtDtmDeviceTypeElement(LPCWSTR deviceTypeInformation, ULONG manufacturerId, ULONG deviceTypeId,
                            LPCWSTR subDeviceType);
    CComBSTR GetSubDeviceType() const;
    void ConvertReadValues();
};

// fdt:DtmDeviceType of the central module's device identification: all four
// attributes always.
struct FullDtmDeviceTypeElement : XmlElement<4> {
    FullDtmDeviceTypeElement(LPCWSTR deviceTypeInformation, ULONG manufacturerId, ULONG deviceTypeId,
                             LPCWSTR subDeviceType);
    void ConvertReadValues();
};

struct LanguageIdElement : XmlElement<1> {
    explicit LanguageIdElement(WORD languageId);
};

struct DeviceIconElement : XmlElement<1> {
    explicit DeviceIconElement(LPCWSTR path);
};

struct ChannelReferenceElement : XmlElement<1> {
    explicit ChannelReferenceElement(LPCWSTR idref = L"");
};

struct DtmVariablesElement : XmlElement<1> {
    explicit DtmVariablesElement(LPCWSTR name);
};

struct DtmVariableElement : XmlElement<1> {
    explicit DtmVariableElement(LPCWSTR name = L"");
    CComBSTR GetName() const;
};

struct DisplayElement : XmlElement<1> {
    explicit DisplayElement(LPCWSTR string = L"");
    CComBSTR GetString() const;
};

struct EnumeratorEntryElement : XmlElement<3> {
    EnumeratorEntryElement(LPCWSTR name, LONG index, LPCWSTR descriptor);
};
