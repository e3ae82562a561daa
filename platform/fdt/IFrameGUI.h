// The frame application's side of a DTM's user interfaces: a DTM asks for
// one of its functions to be opened, or for an open one to be closed.
#pragma once

#include "platform/com/Dispatch.h"

struct IFrameGUI : IDispatch {
    ZV7_INTERFACE(IFrameGUI, IDispatch, "5959F485-2C51-4A55-80A7-DD3C45D8BAF2")
    // -1 in result when the frame will open the user interface of the
    // function the DTMFunctionCall document names.
    virtual HRESULT OpenGUIRequest(BSTR systemTag, BSTR functionCall, VARIANT_BOOL* result) = 0;
    // The frame closes the control of that invoke id (its PrepareToRelease);
    // the answer is not examined.
    virtual HRESULT CloseGUIRequest(BSTR invokeId) = 0;
};
constexpr IID IID_IFrameGUI = IFrameGUI::iid;
