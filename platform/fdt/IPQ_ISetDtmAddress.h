// The bus addresses an I/O-module DTM offers its child DTMs, read by the
// child-address control. Dispatch ids follow the slots, from 1.
#pragma once

#include "platform/com/Dispatch.h"

struct IPQ_ISetDtmAddress : IDispatch {
    ZV7_INTERFACE(IPQ_ISetDtmAddress, IDispatch, "4FB495A4-B5BC-4650-A6AB-50B69CC19385")
    // A text the DTM's child topology keeps.
    virtual HRESULT getAddressInfo(BSTR* info) = 0;
    virtual HRESULT getAddressRange(BYTE* first, BYTE* last) = 0;
};
constexpr IID IID_IPQ_ISetDtmAddress = IPQ_ISetDtmAddress::iid;
