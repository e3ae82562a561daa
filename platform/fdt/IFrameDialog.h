// The frame application shows a DTM's question or note to the user.
#pragma once

#include "platform/com/Dispatch.h"

struct IFrameDialog : IDispatch {
    ZV7_INTERFACE(IFrameDialog, IDispatch, "15C19931-6161-11D4-A0A9-005004011A04")
    // answer: the FDTUserMessage document again, with resultMessage (the
    // button chosen) and resultStatus.
    virtual HRESULT UserDialog(BSTR systemTag, BSTR userMessage, BSTR* answer) = 0;
};
constexpr IID IID_IFrameDialog = IFrameDialog::iid;
