// Element records of the channel parameter documents and the channel
// descriptions of the process channels.
#pragma once

#include "common/xmlhelperclass/XmlContainerElement.h"
#include "common/xmlhelperclass/XmlElement.h"

struct FDTChannelElement : XmlElement<6> {
    FDTChannelElement(LPCWSTR tag = L"", LPCWSTR id = L"", BYTE protectedByChannelAssignment = 0, LONG number = 0,
                      LONG dataType = 0, LONG signalType = 0);

    CComBSTR GetTag() const;
    CComBSTR GetId() const;
    BYTE GetProtectedByChannelAssignment() const;
    // fdt:dataType: 0 "byte" .. 19 "dtmSpecific"; above 19 the empty text.
    void SetDataType(LONG dataType);
    // fdt:signalType: 0 "input", 1 "output"; any other number keeps the value.
    void SetSignalType(LONG signalType);
    static CComBSTR DataTypeText(LONG dataType);
    void ConvertReadValues();
};

using FDTChannelTypeElement = XmlContainerElement<L"FDTChannelType">;

struct FDTBasicChannel : XmlElement<2> {
    FDTBasicChannel(LPCWSTR tag = L"", LPCWSTR id = L"");
    CComBSTR GetTag() const;
    void ConvertReadValues() { }
};

struct DpAddressElement : XmlElement<2> {
    DpAddressElement(LONG bitPosition, LONG bitLength);
};

// logic "positive" for 1, "negative" otherwise.
struct StatusInformationElement : XmlElement<1> {
    explicit StatusInformationElement(BYTE positiveLogic);
};
