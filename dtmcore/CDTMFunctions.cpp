/*
 * Keeps a DTM's function rows in a map it owns and answers the frame's questions from them. A
 * FDTFunctionCall document is reduced to a function id, the id to a ProgID and the ProgID to a
 * class id, each step building on the one before. Opening a user interface goes the other way: the
 * id is written into a document and handed to the frame through its container. The XML object and
 * the properties are borrowed, so they must stay valid while this object is in use.
 */
#include "dtmcore/CDTMFunctions.h"

#include "common/helperclass/CGUID.h"
#include "common/xmlhelperclass/FDTXMLMsg.h"
#include "common/xmlhelperclass/FunctionDocumentElements.h"
#include "dtmcore/CDtmProperties.h"
#include "dtmcore/CFunctionEntryList.h"
#include "dtmcore/CFunctionMap.h"
#include "platform/com/CComError.h"
#include "platform/com/CComPtr.h"
#include "platform/com/ComRuntime.h"
#include "platform/fdt/IFrameGUI.h"

#include <memory>

CDTMFunctions::CDTMFunctions(FDTXMLMsg* xmlMsg, CGUIObserver* const* observer, CDtmProperties* properties,
                             CLanguageResources* language)
    : m_properties(properties), m_functionMap(new CFunctionMap(xmlMsg, observer, language)), m_xmlMsg(xmlMsg)
{
}

CDTMFunctions::~CDTMFunctions()
{
    delete m_functionMap;
}

HRESULT CDTMFunctions::InvokeFunction(BSTR* /*invokeId*/, BSTR* functionCall, VARIANT_BOOL* /*result*/)
{
    LONG functionId = 0;
    GetFunctionId(functionCall, &functionId);
    return S_OK;
}

void CDTMFunctions::AddFunction(LONG functionId, CComBSTR progId, LONG textId, BYTE hasGUI, LONG availability,
                                BYTE resizable, BYTE printable, LONG kind)
{
    m_functionMap->Add(functionId, progId, textId, hasGUI, availability, resizable, printable, kind,
                       /*textFromResources*/ 1, CComBSTR(L""));
}

void CDTMFunctions::AddFunctionList(LONG firstFunctionId, CFunctionEntryList* list, bool asIs)
{
    // Rows go before the list is checked, so a null list clears everything from firstFunctionId
    // upwards and adds nothing.
    m_functionMap->RemoveAll(firstFunctionId);
    if (!list)
        return;
    CFunctionEntry entry;
    for (int mode = CFunctionEntryList::First; list->GetNext(mode, &entry); mode = CFunctionEntryList::Next) {
        if (!asIs)
            entry.availability = FUNCTION_NEVER;
        m_functionMap->Add(entry);
    }
}

HRESULT CDTMFunctions::GetFunctions(BSTR* /*frameText*/, BSTR* document)
{
    if (!document)
        return E_POINTER;
    CComBSTR built;
    // std::addressof yields the CComBSTR itself, because its own & operator gives a BSTR*, as
    // GetActiveXGuid uses it. A null string is replaced by an allocated empty one, and the caller
    // frees what it receives.
    if (!m_functionMap->GetFunctionsDocument(std::addressof(built)))
        return S_FALSE;
    *document = built.m_str ? built.Detach() : SysAllocString(L"");
    return S_OK;
}

bool CDTMFunctions::GetFunctionId(BSTR* functionCall, LONG* functionId)
{
    FDTFunctionCall call(0);
    if (m_xmlMsg)
        m_xmlMsg->ReadFunctionCall(CComBSTR(functionCall ? *functionCall : nullptr), call);
    if (functionId)
        *functionId = call.GetFunctionId();
    return true;
}

HRESULT CDTMFunctions::GetProgIdOfFunction(LONG functionId, BSTR* progId)
{
    if (!progId)
        return E_INVALIDARG;
    CComBSTR found;
    if (!m_functionMap->GetProgId(functionId, std::addressof(found)))
        return E_FAIL;
    *progId = found.m_str ? found.Detach() : SysAllocString(L"");
    return S_OK;
}

HRESULT CDTMFunctions::GetActiveXProgId(BSTR* functionCall, BSTR* progId)
{
    LONG functionId = 0;
    // GetFunctionId always answers true, so a failure comes from the lookup: an unreadable
    // document is looked up as id 0, and the E_INVALIDARG for a null progId becomes E_FAIL.
    if (!GetFunctionId(functionCall, &functionId) || GetProgIdOfFunction(functionId, progId) != S_OK)
        return E_FAIL;
    return S_OK;
}

HRESULT CDTMFunctions::GetActiveXGuid(BSTR* functionCall, BSTR* classId)
{
    if (!classId)
        return E_FAIL;
    CComBSTR progId;
    // GetActiveXProgId answers S_OK with an empty ProgID for a function without user interface,
    // which has no class to look up.
    if (GetActiveXProgId(functionCall, &progId) != S_OK || progId.IsEmpty())
        return E_FAIL;
    CLSID clsid{};
    if (FAILED(CLSIDFromProgID(progId, &clsid)))
        return E_FAIL;
    CComBSTR text = CGUID(clsid).GetString();
    if (text.Length() != CGUID::TextLength)
        return E_FAIL;
    *classId = text.Detach();
    return S_OK;
}

void CDTMFunctions::SetCommunicationAvailable(bool available)
{
    m_functionMap->SetCommunicationAvailable(available);
}

bool CDTMFunctions::RequestOpenFunction(LONG functionId)
{
    CComBSTR functionCall;
    if (!m_xmlMsg || !m_xmlMsg->CreateFunctionCall(functionId, functionCall))
        return false;
    if (!m_properties)
        throw CComError(E_POINTER);
    CComPtr<IFrameGUI> frame;
    CComPtr<IFrameContainer> container = m_properties->GetContainer();
    // The two kinds of failure differ: a call document that cannot be built gives false, while
    // missing properties, container or IFrameGUI throw, so callers must be ready for both.
    if (!container || FAILED(container->QueryInterface(IID_IFrameGUI, reinterpret_cast<void**>(&frame))) || !frame)
        throw CComError(E_POINTER);
    VARIANT_BOOL opened = VARIANT_FALSE;
    const HRESULT hr = frame->OpenGUIRequest(m_properties->GetSystemTag(), functionCall, &opened);
    return hr == S_OK && opened == VARIANT_TRUE;
}

void CDTMFunctions::CopyFunctions(const CDTMFunctions& from, CComBSTR progId, long availability)
{
    m_functionMap->CopyFrom(*from.m_functionMap, progId, static_cast<LONG>(availability));
}

bool CDTMFunctions::IsAnyFunctionOpen(CComBSTR progId)
{
    return m_functionMap->IsAnyFunctionOpen(progId);
}
