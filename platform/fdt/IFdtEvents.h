// What the frame application tells a DTM about other DTMs of the project:
// the parameters of one of its children changed.
#pragma once

#include "platform/com/Dispatch.h"

struct IFdtEvents : IDispatch {
    ZV7_INTERFACE(IFdtEvents, IDispatch, "036D1478-387B-11D4-86E1-00E0987270B9")
    virtual HRESULT OnChildParameterChanged(BSTR childSystemTag) = 0;
    // Slots 2 to 4 are accepted without effect by the DTMs of this system and
    // not called by its frame.
    virtual HRESULT Reserved2(BSTR first, BSTR second) = 0;
    virtual HRESULT Reserved3(BSTR first, BSTR second) = 0;
    virtual HRESULT Reserved4(BSTR first, BSTR second, VARIANT_BOOL* result) = 0;
};
constexpr IID IID_IFdtEvents = IFdtEvents::iid;
