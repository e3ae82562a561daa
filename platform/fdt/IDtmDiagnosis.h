// Offline diagnosis of a DTM's data set: whether it is consistent, and a
// compare with the data set of another node of the project.
#pragma once

#include "platform/com/Dispatch.h"

struct IDtmDiagnosis : IDispatch {
    ZV7_INTERFACE(IDtmDiagnosis, IDispatch, "036D1476-387B-11D4-86E1-00E0987270B9")
    virtual HRESULT Verify(VARIANT_BOOL* result) = 0;
    // systemTag: the node whose data set is compared with this one.
    virtual HRESULT InitCompare(BSTR systemTag, VARIANT_BOOL* result) = 0;
    virtual HRESULT Compare(VARIANT_BOOL* result) = 0;
    virtual HRESULT ReleaseCompare(VARIANT_BOOL* result) = 0;
};
constexpr IID IID_IDtmDiagnosis = IDtmDiagnosis::iid;
