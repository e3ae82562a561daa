// A printable description of a DTM's data set.
#pragma once

#include "platform/com/Dispatch.h"

struct IDtmDocumentation : IDispatch {
    ZV7_INTERFACE(IDtmDocumentation, IDispatch, "036D147C-387B-11D4-86E1-00E0987270B9")
    // functionCall: a DTMFunctionCall document naming the part to describe;
    // documentation: a DTMDocumentation document.
    virtual HRESULT GetDocumentation(BSTR functionCall, BSTR* documentation) = 0;
};
constexpr IID IID_IDtmDocumentation = IDtmDocumentation::iid;
