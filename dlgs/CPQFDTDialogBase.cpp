/*
 * Binds a frame control to one DTM function and lets it go again. InitControl takes the DTM's
 * user-interface interface, reads the function id from the call document, opens the page and then
 * registers the event sink; PrepareToReleaseControl closes the page, unregisters and tells the
 * frame. Both answer S_OK even on failure, with the outcome in the result flag, and E_POINTER when
 * that flag is missing. Language changes end in RunGUIEvent, which drops them once closing has
 * begun.
 */
#include "dlgs/CPQFDTDialogBase.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include "common/xmlhelperclass/FDTXMLMsg.h"
#include "common/xmlhelperclass/FunctionDocumentElements.h"
#include "platform/fdt/IFrameContainer.h"
#include "platform/fdt/IFrameEvents.h"

namespace {

// By COM convention a null BSTR is an empty string, so both count as missing.
bool Missing(BSTR text)
{
    return text == nullptr || SysStringLen(text) == 0;
}

}  // namespace

CPQFDTDialogBase::CPQFDTDialogBase(T_GUI_STRING_TABLE strings)
    : m_lang(strings), m_uiThread(std::make_unique<QObject>())
{
}

CPQFDTDialogBase::~CPQFDTDialogBase()
{
    // The language services were given the raw pointer of m_gui, so they drop it before m_gui
    // releases the interface.
    m_lang.SetGUIInterface<IPQ_GUIInterface>(nullptr);
    m_invokeId.Empty();
    m_gui.Release();
    m_dtm.Release();
}

HRESULT CPQFDTDialogBase::InitControl(BSTR invokeId, BSTR functionCall, IDtm* dtm, VARIANT_BOOL* result)
{
    if (result == nullptr)
        return E_POINTER;
    *result = VARIANT_FALSE;
    try {
        if (dtm == nullptr || Missing(invokeId) || Missing(functionCall))
            return S_OK;
        // One function per control: a second binding would leave the first
        // one's pages and registration behind.
        if (m_functionOpen)
            return S_OK;
        m_dtm = dtm;
        CComPtr<IPQ_GUIInterface> gui;
        if (dtm->QueryInterface(IID_PPV_ARGS(&gui)) != S_OK || !gui)
            return S_OK;
        // Has to be set before getFunctionID, which asks this interface for the frame's container.
        m_gui = gui;
        m_lang.SetGUIInterface(m_gui.p);
        LONG functionId = 0;
        if (!getFunctionID(functionCall, functionId))
            return S_OK;
        m_invokeId = invokeId;
        if (!OpenFunction(functionId))
            return S_OK;
        // Set before the sink is registered: if that fails, Init answers false but the function
        // counts as open, so PrepareToRelease still closes it and another Init is refused.
        m_functionOpen = true;
        CComPtr<IPQ_GUIEvent> sink;
        if (GetGUIEventSink(&sink) != S_OK || !sink)
            return S_OK;
        if (m_gui->registerGUI(m_invokeId, functionId, sink) == S_OK)
            *result = VARIANT_TRUE;
    } catch (...) {
    }
    return S_OK;
}

HRESULT CPQFDTDialogBase::PrepareToReleaseControl(VARIANT_BOOL* result)
{
    if (result == nullptr)
        return E_POINTER;
    *result = VARIANT_FALSE;
    try {
        m_closing = true;
        // A failed close ends here with the result false and the registration still in place.
        if (!CloseFunction())
            return S_OK;
        m_functionOpen = false;
        if (!m_gui || m_gui->unregisterGUI(m_invokeId) != S_OK)
            return S_OK;
        *result = VARIANT_TRUE;
        // The result is already true at this point; telling the frame is an extra step whose
        // failure does not change it.
        m_dtm.Release();
        CComPtr<IUnknown> container;
        if (m_gui->getContainer(&container) == S_OK && container) {
            CComPtr<IFrameEvents> events;
            if (container->QueryInterface(IID_PPV_ARGS(&events)) == S_OK && events) {
                // The container came from m_gui and the event needs m_invokeId, so the interface
                // is released after this call.
                events->OnGUIClosed(m_invokeId);
                // Without the frame's events the interface stays until the
                // control goes.
                m_lang.SetGUIInterface<IPQ_GUIInterface>(nullptr);
                m_gui.Release();
            }
        }
    } catch (...) {
    }
    return S_OK;
}

HRESULT CPQFDTDialogBase::LanguageChanged()
{
    try {
        if (QThread::currentThread() != m_uiThread->thread()) {
            // m_uiThread is the context object of the queued call: it dies with the control, and
            // Qt then discards the call instead of running it on a destroyed control.
            QMetaObject::invokeMethod(
                m_uiThread.get(), [this] { RunGUIEvent(); }, Qt::QueuedConnection);
            return S_OK;
        }
        RunGUIEvent();
    } catch (...) {
    }
    return S_OK;
}

void CPQFDTDialogBase::RunGUIEvent()
{
    // A change that arrives after the pages were closed has nothing to refresh.
    if (m_closing)
        return;
    try {
        OnGUIEvent();
    } catch (...) {
    }
}

void CPQFDTDialogBase::closeControl()
{
    if (!m_open)
        return;
    // Cleared before the call, so a nested closeControl returns at once; a failed closeGUI is not
    // tried again.
    m_open = false;
    try {
        if (m_gui)
            m_gui->closeGUI(m_invokeId);
    } catch (...) {
    }
}

// The path runs from the DTM's interface to the frame's container, from there to its schema
// folder, and with that folder the document is read. functionId is written on success alone.
bool CPQFDTDialogBase::getFunctionID(BSTR functionCall, LONG& functionId)
{
    try {
        if (!m_gui)
            return false;
        CComPtr<IUnknown> unknown;
        if (m_gui->getContainer(&unknown) != S_OK || !unknown)
            return false;
        CComPtr<IFrameContainer> container;
        if (unknown->QueryInterface(IID_PPV_ARGS(&container)) != S_OK || !container)
            return false;
        CComBSTR schemaFolder;
        if (container->GetXmlSchemaPath(&schemaFolder) != S_OK || !schemaFolder)
            return false;
        FDTXMLMsg xml(schemaFolder);
        FDTFunctionCall call;
        if (!xml.ReadFunctionCall(CComBSTR(functionCall), call))
            return false;
        functionId = call.GetFunctionId();
        return true;
    } catch (...) {
        return false;
    }
}
