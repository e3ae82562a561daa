// The frame-control side of the address control: what the frame application
// and the I/O-module DTM call on it (Init, PrepareToRelease, the language
// change) and the registration of the control with its DTM. The control
// above it opens its page, closes it, shows a language change and hands out
// its event sink.
//
// Every interface of the DTM and the frame is kept in the global interface
// table and fetched anew for each call.
#pragma once

#include "childaddr/CGlobalInterface.h"
#include "childaddr/CLanguageResources.h"
#include "platform/com/CComBSTR.h"
#include "platform/com/CComPtr.h"
#include "platform/fdt/IDtm.h"
#include "platform/fdt/IPQ_GUIEvent.h"
#include "platform/fdt/IPQ_GUIInterface.h"

namespace wendal {

class CPQFDTDialogBase {
public:
    CPQFDTDialogBase(const CPQFDTDialogBase&) = delete;
    CPQFDTDialogBase& operator=(const CPQFDTDialogBase&) = delete;

    // E_POINTER without result; otherwise S_OK, with result TRUE once the
    // page is open and the control registered with the DTM.
    HRESULT Init(BSTR invokeId, BSTR functionCall, IDtm* dtm, VARIANT_BOOL* result);
    // Result TRUE once the DTM let the control go; only then is the frame
    // told that the user interface closed.
    HRESULT PrepareToRelease(VARIANT_BOOL* result);
    // Always S_OK.
    HRESULT OnLanguageChanged();

protected:
    CPQFDTDialogBase();
    virtual ~CPQFDTDialogBase();

    virtual bool OpenFunction(LONG functionId) = 0;
    virtual bool CloseFunction() = 0;
    // Shows the texts in the DTM's language again.
    virtual void OnGUIEvent() = 0;
    virtual HRESULT GetGUIEventSink(IPQ_GUIEvent** sink) = 0;

    // Asks the DTM to have the frame close this user interface.
    void closeControl();
    // The function id of an FDTFunctionCall document, read against the
    // frame's schemas.
    bool getFunctionID(BSTR functionCall, LONG& functionId);

    CComPtr<IDtm> Dtm() const { return m_dtm.Get<IDtm>(); }
    CComPtr<IPQ_GUIInterface> GuiInterface() const { return m_gui.Get<IPQ_GUIInterface>(); }
    const CLanguageResources& Language() const { return m_language; }

private:
    CGlobalInterface m_dtm;
    CGlobalInterface m_gui;
    CComBSTR m_invokeId;
    CLanguageResources m_language;
};

}  // namespace wendal
