/*
 * Ties the control's life to its DTM: Init registers the interfaces, reads which function is
 * wanted, opens the page through the derived class and only then announces the control to the DTM.
 * PrepareToRelease undoes this in reverse, closing the page before the control is unregistered.
 * The invoke id stored by Init identifies the control in each later call to the DTM and the frame.
 * Exceptions are caught and logged in these entry points, so none crosses to the caller.
 */
#include "childaddr/CPQFDTDialogBase.h"

#include "childaddr/WendalLogger.h"
#include "common/xmlhelperclass/FDTXMLMsg.h"
#include "common/xmlhelperclass/FunctionDocumentElements.h"
#include "platform/fdt/IFrameContainer.h"
#include "platform/fdt/IFrameEvents.h"
#include "platform/win/DebugOutput.h"

namespace wendal {

namespace {

constexpr const wchar_t* kClass = L"CPQFDTDialogBase";

void LogCalled(const wchar_t* method)
{
    Logger().LogCategory(CComBSTR(kClass), CComBSTR(method), CComBSTR(L"Called"));
}

void LogException(const wchar_t* method)
{
    Logger().LogCategory(CComBSTR(kClass), CComBSTR(method), CComBSTR(L"Exception!!!"));
}

}  // namespace

CPQFDTDialogBase::CPQFDTDialogBase() : m_dtm(IID_IDtm), m_gui(IID_IPQ_GUIInterface) { }

CPQFDTDialogBase::~CPQFDTDialogBase()
{
    m_language.Revoke();
    m_gui.Revoke();
    m_dtm.Revoke();
}

HRESULT CPQFDTDialogBase::Init(BSTR invokeId, BSTR functionCall, IDtm* dtm, VARIANT_BOOL* result)
{
    LogCalled(L"Init");
    if (result == nullptr)
        return E_POINTER;
    *result = VARIANT_FALSE;
    // A missing argument counts as a refusal, not as a call error: S_OK with result FALSE.
    if (dtm == nullptr || invokeId == nullptr || functionCall == nullptr)
        return S_OK;
    try {
        m_dtm.Register(dtm);
        CComPtr<IPQ_GUIInterface> gui;
        if (dtm->QueryInterface(&gui) != S_OK || !gui)
            return S_OK;
        // These four go to the debugger whatever the logger's switches say.
        OutputDebugStringW(L"[CPQFDTDialogBase::Init] QueryInterface == S_OK");
        // Must precede getFunctionID, which reaches the container through this registration.
        m_gui.Register(gui);
        m_language.Register(gui);
        LONG functionId = 0;
        if (!getFunctionID(functionCall, functionId))
            return S_OK;
        // Kept before the page opens, so that closeControl already has the id if the derived class
        // calls it while opening.
        m_invokeId = invokeId;
        if (!OpenFunction(functionId))
            return S_OK;
        OutputDebugStringW(L"[CPQFDTDialogBase::Init] init() == TRUE");
        CComPtr<IPQ_GUIEvent> sink;
        // The sink is handed over last, so the DTM can send events only to a page that is open.
        if (GetGUIEventSink(&sink) == S_OK) {
            OutputDebugStringW(L"[CPQFDTDialogBase::Init] registerGUI");
            if (gui->registerGUI(m_invokeId.m_str, functionId, sink) == S_OK) {
                OutputDebugStringW(L"[CPQFDTDialogBase::Init] registerGUI OK");
                *result = VARIANT_TRUE;
            }
        }
    } catch (...) {
        LogException(L"Init");
        *result = VARIANT_FALSE;
    }
    return S_OK;
}

bool CPQFDTDialogBase::getFunctionID(BSTR functionCall, LONG& functionId)
{
    LogCalled(L"getFunctionID");
    try {
        CComPtr<IPQ_GUIInterface> gui = GuiInterface();
        CComPtr<IUnknown> container;
        // The schema folder is reached from the DTM by way of its container, so a DTM that has no
        // container yet makes the call fail and Init stop.
        if (!gui || gui->getContainer(&container) != S_OK || !container)
            return false;
        CComPtr<IFrameContainer> frame;
        CComBSTR schemaFolder;
        if (container->QueryInterface(&frame) != S_OK || !frame || frame->GetXmlSchemaPath(&schemaFolder) != S_OK)
            return false;
        // Throws for a missing folder or a folder without the required schemas.
        FDTXMLMsg document(schemaFolder, FDTXMLMsg::AddressControlOptions());
        FDTFunctionCall call;
        if (!document.ReadFunctionCall(CComBSTR(functionCall), call))
            return false;
        functionId = call.GetFunctionId();
        return true;
    } catch (...) {
        LogException(L"getFunctionID");
        return false;
    }
}

HRESULT CPQFDTDialogBase::PrepareToRelease(VARIANT_BOOL* result)
{
    LogCalled(L"PrepareToRelease");
    if (result == nullptr)
        return E_POINTER;
    *result = VARIANT_FALSE;
    try {
        // A derived class that refuses to close stops the release here, with the control still
        // registered and result FALSE.
        if (!CloseFunction())
            return S_OK;
        CComPtr<IPQ_GUIInterface> gui = GuiInterface();
        if (!gui || gui->unregisterGUI(m_invokeId.m_str) != S_OK)
            return S_OK;
        *result = VARIANT_TRUE;
        // Result is already TRUE, and an exception from here on is only logged, because the DTM
        // has let go. With the language registration gone, later text loads use index 1. m_gui
        // stays registered until the destructor.
        m_language.Revoke();
        m_dtm.Revoke();
        CComPtr<IUnknown> container;
        CComPtr<IFrameEvents> events;
        if (gui->getContainer(&container) == S_OK && container && container->QueryInterface(&events) == S_OK && events)
            events->OnGUIClosed(m_invokeId.m_str);
    } catch (...) {
        LogException(L"PrepareToRelease");
    }
    return S_OK;
}

HRESULT CPQFDTDialogBase::OnLanguageChanged()
{
    LogCalled(L"OnLanguageChanged");
    try {
        // No language is passed along: the derived class loads its texts again, and each load asks
        // the DTM.
        OnGUIEvent();
    } catch (...) {
        LogException(L"OnLanguageChanged");
    }
    return S_OK;
}

void CPQFDTDialogBase::closeControl()
{
    LogCalled(L"closeControl");
    try {
        // Without a registered DTM nothing happens. The call only asks for the closing; the page
        // itself is closed in PrepareToRelease.
        if (CComPtr<IPQ_GUIInterface> gui = GuiInterface())
            gui->closeGUI(m_invokeId.m_str);
    } catch (...) {
        LogException(L"closeControl");
    }
}

}  // namespace wendal
