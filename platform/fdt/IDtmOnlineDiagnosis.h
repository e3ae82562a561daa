// Online diagnosis: the data set compared with the device, and the device's
// status.
#pragma once

#include "platform/com/Dispatch.h"

struct IDtmOnlineDiagnosis : IDispatch {
    ZV7_INTERFACE(IDtmOnlineDiagnosis, IDispatch, "036D1477-387B-11D4-86E1-00E0987270B9")
    // A DTMOnlineCompare document.
    virtual HRESULT Compare(BSTR* result) = 0;
    // A DTMDeviceStatus document.
    virtual HRESULT GetDeviceStatus(BSTR* status) = 0;
};
constexpr IID IID_IDtmOnlineDiagnosis = IDtmOnlineDiagnosis::iid;
