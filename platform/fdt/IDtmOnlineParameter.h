// Transfers of a DTM's data set between the project and the device. The
// end of a taken transfer is reported through IFrameEvents
// (OnUploadFinished, OnDownloadFinished) under the same invoke id.
#pragma once

#include "platform/com/Dispatch.h"

struct IDtmOnlineParameter : IDispatch {
    ZV7_INTERFACE(IDtmOnlineParameter, IDispatch, "036D1483-387B-11D4-86E1-00E0987270B9")
    virtual HRESULT CancelAction(BSTR invokeId, VARIANT_BOOL* result) = 0;
    virtual HRESULT DownloadRequest(BSTR invokeId, BSTR parameterPath, VARIANT_BOOL* result) = 0;
    virtual HRESULT UploadRequest(BSTR invokeId, BSTR parameterPath, VARIANT_BOOL* result) = 0;
};
constexpr IID IID_IDtmOnlineParameter = IDtmOnlineParameter::iid;
