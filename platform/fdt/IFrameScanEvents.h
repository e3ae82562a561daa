// The answer of a PROFIBUS module scan that a central-module DTM reports to
// the frame application (the frame treats it as IFrameEvents::OnScanResponse).
#pragma once

#include "platform/com/Dispatch.h"

struct IFrameScanEvents : IDispatch {
    ZV7_INTERFACE(IFrameScanEvents, IDispatch, "515590B9-5177-474A-9310-708A3E785B2B")
    // An FDTProfibusScanIdent document; the HRESULT is the report's.
    virtual HRESULT OnScanResponse(BSTR invokeId, BSTR document) = 0;
};
constexpr IID IID_IFrameScanEvents = IFrameScanEvents::iid;
