// The scan of the devices below one channel; the answer comes later as a
// scan response to the frame under the same invoke id.
#pragma once

#include "platform/com/Dispatch.h"

struct IFdtChannelScan : IDispatch {
    ZV7_INTERFACE(IFdtChannelScan, IDispatch, "64A4310D-F9EE-411D-B4F9-51D3360DF359")
    virtual HRESULT ScanRequest(BSTR invokeId, BSTR scanRequest, VARIANT_BOOL* result) = 0;
    virtual HRESULT CancelScan(BSTR invokeId, VARIANT_BOOL* result) = 0;
};
constexpr IID IID_IFdtChannelScan = IFdtChannelScan::iid;
