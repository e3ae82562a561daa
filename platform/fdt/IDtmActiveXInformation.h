// Which control shows a DTM function: the frame creates it by ProgID (or
// class id) and hosts it in a window of its own.
#pragma once

#include "platform/com/Dispatch.h"

struct IDtmActiveXInformation : IDispatch {
    ZV7_INTERFACE(IDtmActiveXInformation, IDispatch, "036D1480-387B-11D4-86E1-00E0987270B9")
    // The class id text (no braces) of the function's control.
    virtual HRESULT GetActiveXGuid(BSTR functionCall, BSTR* classId) = 0;
    // The version-independent ProgID of the function's control; empty when
    // the function has no user interface.
    virtual HRESULT GetActiveXProgId(BSTR functionCall, BSTR* progId) = 0;
};
constexpr IID IID_IDtmActiveXInformation = IDtmActiveXInformation::iid;
