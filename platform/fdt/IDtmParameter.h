// A DTM's data set as a DTMParameter document, read and written whole.
#pragma once

#include "platform/com/Dispatch.h"

struct IDtmParameter : IDispatch {
    ZV7_INTERFACE(IDtmParameter, IDispatch, "036D147D-387B-11D4-86E1-00E0987270B9")
    // parameterPath: "FDT" from this system's frame.
    virtual HRESULT GetParameters(BSTR parameterPath, BSTR* parameters) = 0;
    virtual HRESULT SetParameters(BSTR parameterPath, BSTR parameters, VARIANT_BOOL* result) = 0;
};
constexpr IID IID_IDtmParameter = IDtmParameter::iid;
