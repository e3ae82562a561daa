// A DTM's functions object: the rows of its function list, the DTMFunctions
// document the frame builds its menus from, the function id a frame's
// FDTFunctionCall document names, the frame control (ProgID and class id)
// that shows a function, and the DTM's request to the frame to open one.
//
// The central module derives its own object, which runs the functions
// without user interface; the I/O module uses this one as it is.
#pragma once

#include "platform/com/Bstr.h"
#include "platform/com/CComBSTR.h"
#include "platform/com/HResult.h"
#include "platform/com/Variant.h"
#include "platform/win/WinTypes.h"

class CDtmProperties;
class CFunctionEntryList;
class CFunctionMap;
class CGUIObserver;
class CLanguageResources;
class FDTXMLMsg;

class CDTMFunctions {
public:
    // None is owned. observer is the address of the DTM object's pointer to
    // its registry of open user interfaces, so that the list sees it go.
    CDTMFunctions(FDTXMLMsg* xmlMsg, CGUIObserver* const* observer, CDtmProperties* properties,
                  CLanguageResources* language);
    virtual ~CDTMFunctions();
    CDTMFunctions(const CDTMFunctions&) = delete;
    CDTMFunctions& operator=(const CDTMFunctions&) = delete;

    // Runs a function without user interface. Here only the function id is
    // read; S_OK, the result as the caller set it.
    virtual HRESULT InvokeFunction(BSTR* invokeId, BSTR* functionCall, VARIANT_BOOL* result);

    // A row labelled with the language text of textId. A second row of an
    // id changes nothing.
    void AddFunction(LONG functionId, CComBSTR progId, LONG textId, BYTE hasGUI, LONG availability, BYTE resizable,
                     BYTE printable, LONG kind);
    // Replaces the rows from firstFunctionId upwards by the list's rows, in
    // the list's order: as they are, or never available when asIs is false.
    void AddFunctionList(LONG firstFunctionId, CFunctionEntryList* list, bool asIs);
    // S_OK with the DTMFunctions document; S_FALSE (document untouched) when
    // a row could not be written. The frame's text is not used.
    HRESULT GetFunctions(BSTR* frameText, BSTR* document);
    // The functionId of a FDTFunctionCall document; 0 when it does not read.
    // Always true.
    bool GetFunctionId(BSTR* functionCall, LONG* functionId);
    // E_INVALIDARG for a null out-pointer, E_FAIL when the id has no row.
    HRESULT GetProgIdOfFunction(LONG functionId, BSTR* progId);
    // The version-independent ProgID of the frame control of the function
    // the document names; S_OK with "" for a function without user
    // interface, E_FAIL when the function has no row.
    HRESULT GetActiveXProgId(BSTR* functionCall, BSTR* progId);
    // The class id of that control, 36 characters without braces; E_FAIL
    // when the function has no row or its ProgID is not registered.
    HRESULT GetActiveXGuid(BSTR* functionCall, BSTR* classId);
    // Decides the rows offered only with or only without the station.
    void SetCommunicationAvailable(bool available);
    // Asks the frame to open the function's user interface; true when the
    // frame accepts. A container without the frame's user-interface side
    // throws CComError(E_POINTER).
    bool RequestOpenFunction(LONG functionId);

    // Copies every row of from, rows of that ProgID with the given
    // availability (the list a DTM answers while its user interfaces are
    // open), and from's link to the station.
    void CopyFunctions(const CDTMFunctions& from, CComBSTR progId, long availability);
    // True while a row of that ProgID has its user interface open.
    bool IsAnyFunctionOpen(CComBSTR progId);

protected:
    CDtmProperties* m_properties;
    CFunctionMap* m_functionMap;
    FDTXMLMsg* m_xmlMsg;
};
