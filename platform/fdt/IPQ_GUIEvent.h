// What a DTM tells an open user interface of its own. Implemented by every
// frame control and the address control. Dispatch ids follow the slots, from 1.
#pragma once

#include "platform/com/Dispatch.h"

struct IPQ_GUIEvent : IDispatch {
    ZV7_INTERFACE(IPQ_GUIEvent, IDispatch, "60784938-B303-4BD4-BDDD-52E808031056")
    // The DTM's language changed: the control re-reads its texts.
    virtual HRESULT OnLanguageChanged() = 0;
};
constexpr IID IID_IPQ_GUIEvent = IPQ_GUIEvent::iid;
