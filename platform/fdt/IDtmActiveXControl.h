// A DTM function's user interface, hosted by the frame application: it is
// given its function and its DTM once its window exists, and asked to let go
// before the frame closes it.
#pragma once

#include "platform/com/Dispatch.h"
#include "platform/fdt/IDtm.h"

struct IDtmActiveXControl : IDispatch {
    ZV7_INTERFACE(IDtmActiveXControl, IDispatch, "036D1486-387B-11D4-86E1-00E0987270B9")
    virtual HRESULT Init(BSTR invokeId, BSTR functionCall, IDtm* dtm, VARIANT_BOOL* result) = 0;
    virtual HRESULT PrepareToRelease(VARIANT_BOOL* result) = 0;
};
constexpr IID IID_IDtmActiveXControl = IDtmActiveXControl::iid;
