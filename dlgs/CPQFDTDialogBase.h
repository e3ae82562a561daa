// The base of a frame control: the user interface of one DTM function as
// the frame hosts it. Init binds the control to its DTM and opens the
// function's page, PrepareToRelease closes it again; what is particular to
// a control (its pages, how a function id picks one, what a language change
// refreshes) comes from the four operations it implements.
//
// Every method runs on the user-interface thread; a language change the DTM
// reports from another thread is queued there and answered at once.
#pragma once

#include <memory>

#include "common/fdthelperclass/CGUILangResources.h"
#include "dlgs/DialogLibraryStrings.h"
#include "platform/com/CComBSTR.h"
#include "platform/com/CComPtr.h"
#include "platform/com/ComObject.h"
#include "platform/com/Dispatch.h"
#include "platform/fdt/IDtm.h"
#include "platform/fdt/IDtmActiveXControl.h"
#include "platform/fdt/IPQ_GUIEvent.h"
#include "platform/fdt/IPQ_GUIInterface.h"
#include "platform/ui/IWidgetControl.h"

class QObject;

class CPQFDTDialogBase {
public:
    explicit CPQFDTDialogBase(T_GUI_STRING_TABLE strings = DialogLibraryStrings());
    // Lets go of the language services, the invoke id, the DTM's
    // user-interface interface and the DTM, in this order.
    virtual ~CPQFDTDialogBase();
    CPQFDTDialogBase(const CPQFDTDialogBase&) = delete;
    CPQFDTDialogBase& operator=(const CPQFDTDialogBase&) = delete;

    // IDtmActiveXControl. A second Init on a control whose function is open
    // answers false and changes nothing.
    HRESULT InitControl(BSTR invokeId, BSTR functionCall, IDtm* dtm, VARIANT_BOOL* result);
    HRESULT PrepareToReleaseControl(VARIANT_BOOL* result);
    // IPQ_GUIEvent: the control's refresh; always S_OK.
    HRESULT LanguageChanged();

    // Asks the DTM to have the frame close this user interface; at most
    // once per control.
    void closeControl();

    // Until closeControl.
    bool IsOpen() const { return m_open; }
    // From PrepareToRelease on: a handler that ran a nested loop (a question
    // to the user, a file dialog) leaves when it finds this set.
    bool IsClosing() const { return m_closing; }
    // Between a successful OpenFunction and CloseFunction.
    bool IsFunctionOpen() const { return m_functionOpen; }

    CGUILangResources& LangResources() { return m_lang; }
    CComPtr<IDtm> Dtm() const { return m_dtm; }
    CComPtr<IPQ_GUIInterface> GUIInterface() const { return m_gui; }
    const CComBSTR& InvokeId() const { return m_invokeId; }

protected:
    // Creates the pages, starts the timer and shows the function's page;
    // false for a function the control does not serve or a failed start.
    virtual bool OpenFunction(LONG functionId) = 0;
    // Stops the timer, deactivates the visible page and frees the pages;
    // false only on an internal failure.
    virtual bool CloseFunction() = 0;
    // Texts of the visible page and of the control's own widgets again.
    virtual void OnGUIEvent() = 0;
    // An added reference to the control's own event sink.
    virtual HRESULT GetGUIEventSink(IPQ_GUIEvent** sink) = 0;

    // The function id of an FDT function-call document, read against the
    // frame's schema folder; false when the document or folder fails.
    bool getFunctionID(BSTR functionCall, LONG& functionId);

private:
    void RunGUIEvent();

    CComPtr<IDtm> m_dtm;
    CComPtr<IPQ_GUIInterface> m_gui;
    CComBSTR m_invokeId;
    CGUILangResources m_lang;
    bool m_open = true;
    bool m_closing = false;
    bool m_functionOpen = false;
    // Lives on the thread that made the control: language changes from
    // other threads are queued to it.
    std::unique_ptr<QObject> m_uiThread;
};

// The component object of a frame control: the FDT control interface, the
// DTM's event sink and the widget interface of the frame, with the FDT
// methods served by the base (CPQFDTDialogBase or a base built on it). The
// control adds CreateControlWindow and the four operations of the base.
template <class Derived, class Base, class... More>
class T_FrameControlOn : public zv7::com::ComObject<Derived, zv7::com::DispatchImpl<IDtmActiveXControl>,
                                                    zv7::com::DispatchImpl<IPQ_GUIEvent>, IWidgetControl, More...>,
                         public Base {
public:
    using Base::Base;

    HRESULT Init(BSTR invokeId, BSTR functionCall, IDtm* dtm, VARIANT_BOOL* result) override
    {
        return this->InitControl(invokeId, functionCall, dtm, result);
    }
    HRESULT PrepareToRelease(VARIANT_BOOL* result) override { return this->PrepareToReleaseControl(result); }
    HRESULT OnLanguageChanged() override { return this->LanguageChanged(); }

protected:
    HRESULT GetGUIEventSink(IPQ_GUIEvent** sink) override
    {
        if (sink == nullptr)
            return E_POINTER;
        return this->QueryInterface(IID_IPQ_GUIEvent, reinterpret_cast<void**>(sink));
    }
};

template <class Derived, class... More>
using T_FrameControl = T_FrameControlOn<Derived, CPQFDTDialogBase, More...>;
