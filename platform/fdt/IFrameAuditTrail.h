// The frame application's audit trail: what a user changed in a device's
// data set. Each entry is one DTMAuditTrail document handed over between
// Begin and End.
#pragma once

#include "platform/com/Dispatch.h"

struct IFrameAuditTrail : IDispatch {
    ZV7_INTERFACE(IFrameAuditTrail, IDispatch, "036D1479-387B-11D4-86E1-00E0987270B9")
    // -1 in result opens an entry.
    virtual HRESULT Begin(BSTR systemTag, VARIANT_BOOL* result) = 0;
    virtual HRESULT AddEvent(BSTR systemTag, BSTR auditTrailDocument) = 0;
    // -1 in result closes the entry.
    virtual HRESULT End(BSTR systemTag, VARIANT_BOOL* result) = 0;
};
constexpr IID IID_IFrameAuditTrail = IFrameAuditTrail::iid;
