// ISupportErrorInfo: whether an object's interface reports its failures
// with an error object as well as its HRESULT.
#pragma once

#include "platform/com/Unknown.h"

struct ISupportErrorInfo : IUnknown {
    ZV7_INTERFACE(ISupportErrorInfo, IUnknown, "DF0B3D60-548F-101B-8E65-08002B2BD119")
    // S_OK for an interface that does, S_FALSE for any other.
    virtual HRESULT InterfaceSupportsErrorInfo(REFIID riid) = 0;
};
constexpr IID IID_ISupportErrorInfo = ISupportErrorInfo::iid;
