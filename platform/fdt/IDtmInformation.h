// What a DTM says about itself: its version and the device types it serves.
#pragma once

#include "platform/com/Dispatch.h"

struct IDtmInformation : IDispatch {
    ZV7_INTERFACE(IDtmInformation, IDispatch, "036D147F-387B-11D4-86E1-00E0987270B9")
    // A DTMInformation document.
    virtual HRESULT GetInformation(BSTR* information) = 0;
};
constexpr IID IID_IDtmInformation = IDtmInformation::iid;
