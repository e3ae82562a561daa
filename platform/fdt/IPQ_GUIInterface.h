// A DTM as its user interfaces reach it: they register while open, ask to
// be closed, and read the frame's container, the language and the system
// tag. Dispatch ids follow the slots, from 1.
#pragma once

#include "platform/com/Dispatch.h"
#include "platform/fdt/IPQ_GUIEvent.h"

struct IPQ_GUIInterface : IDispatch {
    ZV7_INTERFACE(IPQ_GUIInterface, IDispatch, "92C59BFB-A2B1-4917-9B01-E8033309F796")
    // invokeId: the user interface's GUID text.
    virtual HRESULT registerGUI(BSTR invokeId, LONG functionId, IPQ_GUIEvent* sink) = 0;
    virtual HRESULT unregisterGUI(BSTR invokeId) = 0;
    // The DTM has the frame close the user interface.
    virtual HRESULT closeGUI(BSTR invokeId) = 0;
    virtual HRESULT getContainer(IUnknown** container) = 0;
    // 0 German, 1 English.
    virtual HRESULT getLanguage(LONG* language) = 0;
    virtual HRESULT getSystemTag(BSTR* systemTag) = 0;
};
constexpr IID IID_IPQ_GUIInterface = IPQ_GUIInterface::iid;
