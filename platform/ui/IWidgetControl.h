// A control object whose window is a widget: the frame asks it once for its
// top widget, embeds that widget in its own window and sizes the window to
// it before it initialises the control. The control keeps owning the widget;
// the frame reparents it and never deletes it, and releases the control
// before it destroys its window.
#pragma once

#include "platform/com/Unknown.h"

class QWidget;

struct IWidgetControl : IUnknown {
    ZV7_INTERFACE(IWidgetControl, IUnknown, "D15656F1-0202-42E8-8B0C-AFDDB75A7D98")
    // Builds the control's top widget at its natural size under parent
    // (which may be null) and hands it out, not counted. E_POINTER without
    // top; E_UNEXPECTED on a second call.
    virtual HRESULT CreateControlWindow(QWidget* parent, QWidget** top) = 0;
};
constexpr IID IID_IWidgetControl = IWidgetControl::iid;
