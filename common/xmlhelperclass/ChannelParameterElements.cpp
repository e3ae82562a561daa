#include "common/xmlhelperclass/ChannelParameterElements.h"

#include "common/xmlhelperclass/XmlEnumTexts.h"
#include "common/xmlhelperclass/XmlValueCopy.h"

namespace {

constexpr const wchar_t* kDataTypes[] = {
    L"byte",  L"float",       L"double",      L"int",      L"unsigned",   L"enumerator",  L"bitEnumerator",
    L"index", L"ascii",       L"packedAscii", L"password", L"bitString",  L"hexString",   L"date",
    L"time",  L"dateAndTime", L"duration",    L"binary",   L"structured", L"dtmSpecific",
};
constexpr const wchar_t* kSignalTypes[] = {L"input", L"output"};

}  // namespace

FDTChannelElement::FDTChannelElement(LPCWSTR tag, LPCWSTR id, BYTE protectedByChannelAssignment, LONG number,
                                     LONG dataType, LONG signalType)
    : XmlElement(L"FDTChannel")
{
    attributes[0].Named(L"fdt:tag").SetText(tag);
    attributes[1].Named(L"fdt:id").SetText(id);
    attributes[2].Named(L"protectedByChannelAssignment").SetByte(protectedByChannelAssignment);
    attributes[3].Named(L"number").SetNumber(number);
    SetDataType(dataType);
    SetSignalType(signalType);
}

CComBSTR FDTChannelElement::GetTag() const
{
    return XmlTextValue(attributes[0]);
}

CComBSTR FDTChannelElement::GetId() const
{
    return XmlTextValue(attributes[1]);
}

BYTE FDTChannelElement::GetProtectedByChannelAssignment() const
{
    return XmlByteValue(attributes[2]);
}

CComBSTR FDTChannelElement::DataTypeText(LONG dataType)
{
    return CComBSTR(XmlEnumText(kDataTypes, dataType, L""));
}

void FDTChannelElement::SetDataType(LONG dataType)
{
    attributes[4].Named(L"fdt:dataType").SetText(DataTypeText(dataType));
}

void FDTChannelElement::SetSignalType(LONG signalType)
{
    attributes[5].Named(L"fdt:signalType");
    const wchar_t* text = XmlEnumText(kSignalTypes, signalType, nullptr);
    if (text != nullptr)
        attributes[5].SetText(text);
}

void FDTChannelElement::ConvertReadValues()
{
    for (std::size_t i = 2; i < 6; ++i)
        attributes[i].ConvertTo(VT_UI4);
}

FDTBasicChannel::FDTBasicChannel(LPCWSTR tag, LPCWSTR id) : XmlElement(L"FDTBasicChannel")
{
    attributes[0].Named(L"fdt:tag").SetText(tag);
    attributes[1].Named(L"fdt:id").SetText(id);
}

CComBSTR FDTBasicChannel::GetTag() const
{
    return XmlTextValue(attributes[0]);
}

DpAddressElement::DpAddressElement(LONG bitPosition, LONG bitLength) : XmlElement(L"DpAddress")
{
    attributes[0].Named(L"bitPosition").SetNumber(bitPosition);
    attributes[1].Named(L"bitLength").SetNumber(bitLength);
}

StatusInformationElement::StatusInformationElement(BYTE positiveLogic) : XmlElement(L"StatusInformation")
{
    attributes[0].Named(L"logic").SetText(positiveLogic == 1 ? L"positive" : L"negative");
}
