// The documentation, basic channel, functions, function call, system tag
// list and topology scan documents.
#include "common/xmlhelperclass/FDTXMLMsg.h"

#include "common/helperclass/CCriticalSectionLock.h"
#include "common/xmlhelperclass/XMLDoc.h"
#include "common/xmlhelperclass/XPathEnhancer.h"

namespace {

// Builds and reads several kinds of XML text through one working document held by the object. A
// create call loads an empty document of its kind and an add call loads the caller's text; both
// then write elements and end in HandOutDocument, which gives back the new text. The lock is held
// throughout, because the working document and the system tag list are shared between calls. A
// step that fails earlier ends the call with the caller's text unchanged. Function and topology
// scan texts grow over several calls, beginning with the create call.
constexpr const wchar_t* kAnyFunctionsPath = L"//def:Functions";

}  // namespace

bool FDTXMLMsg::CreateDocumentation(CComBSTR name, VersionInformationElement version, XmlDocumentVariableList variables,
                                    XmlGraphicReferenceList pictures, CComBSTR& document)
{
    CCriticalSectionLock lock(&m_lock);
    DocumentVariablesElement variablesElement(name);
    CComBSTR variablesPath;
    // CreateElement hands back the path of the element it made, which the loops below need as
    // their parent. The version gets no children, so AppendElement is enough for it.
    if (!LoadEmptyDocument(FDT_KIND_DTM_DOCUMENTATION) || !AppendElement(RootXPath, version) ||
        !CreateElement(RootXPath, variablesElement, variablesPath))
        return false;
    // The pictures follow all variables inside the same element.
    DocumentVariableElement variable(L"", L"");
    // A list whose first GetEntry fails adds nothing and is no error, so a documentation without
    // variables or pictures can still be handed out.
    for (int mode = XmlDocumentVariableList::First; variables.GetEntry(mode, &variable);
         mode = XmlDocumentVariableList::Next) {
        if (!AppendElement(variablesPath, variable))
            return false;
    }
    GraphicReference picture(L"", L"");
    for (int mode = XmlGraphicReferenceList::First; pictures.GetEntry(mode, &picture);
         mode = XmlGraphicReferenceList::Next) {
        if (!AppendElement(variablesPath, picture))
            return false;
    }
    return HandOutDocument(document);
}

bool FDTXMLMsg::CreateBasicChannel(FDTBasicChannel channel, VersionInformationElement version, CComBSTR& document)
{
    CCriticalSectionLock lock(&m_lock);
    FDTChannelTypeElement channelType;
    CComBSTR channelTypePath;
    // The version goes below the channel type, while the channel itself goes beside the channel
    // type, directly below the root.
    return LoadEmptyDocument(FDT_KIND_BASIC_CHANNEL_PARAMETER) &&
           CreateElement(RootXPath, channelType, channelTypePath) && AppendElement(channelTypePath, version) &&
           AppendElement(RootXPath, channel) && HandOutDocument(document);
}

bool FDTXMLMsg::ReadBasicChannel(CComBSTR document, FDTBasicChannel& channel)
{
    CCriticalSectionLock lock(&m_lock);
    const CComBSTR path = SearchPath(channel);
    return LoadDocument(FDT_KIND_BASIC_CHANNEL_PARAMETER, document, true) && ReadElement(path, channel);
}

// Adds one function with its status. The three functions texts are used only when the document is
// empty and are ignored afterwards: two calls starting from an empty text give one Functions
// element with the texts of the first call and two functions in it.
bool FDTXMLMsg::CreateFunctions(CComBSTR functionsLabel, CComBSTR functionsName, CComBSTR functionsHelp, CComBSTR label,
                                CComBSTR name, CComBSTR help, BYTE hasGUI, LONG functionId, BYTE toggle, BYTE checked,
                                BYTE enabled, BYTE hidden, BYTE separator, BYTE resizable, BYTE printable,
                                CComBSTR& document)
{
    CCriticalSectionLock lock(&m_lock);
    // An empty text starts the document with its Functions element; later
    // calls append to the Functions element of the text they are given.
    CComBSTR functionsPath;
    if (document.IsEmpty()) {
        FunctionsElement functions(functionsLabel, functionsName, functionsHelp);
        if (!LoadEmptyDocument(FDT_KIND_DTM_FUNCTIONS) || !CreateElement(RootXPath, functions, functionsPath))
            return false;
    } else {
        if (!LoadDocument(FDT_KIND_DTM_FUNCTIONS, document, true))
            return false;
        // The record is built with empty texts just to supply its element name, so the path does
        // not depend on the label given in the first call.
        XPathEnhancer(RootXPath, FunctionsElement(L"", L"", L"").GetElementName()).GetXPath(functionsPath);
    }
    FunctionElement function(label, name, help, hasGUI, functionId, resizable, printable);
    StatusElement status(toggle, checked, enabled, hidden, separator);
    CComBSTR functionPath;
    return CreateElement(functionsPath, function, functionPath) && AppendElement(functionPath, status) &&
           HandOutDocument(document);
}

// Needs a text begun by CreateFunctions, since no Functions element is made here. The MIME type
// becomes a child of the new element, and no status is written, unlike for the other two kinds of
// function.
bool FDTXMLMsg::AddDocumentFunction(CComBSTR label, CComBSTR help, CComBSTR path, CComBSTR mimeType, CComBSTR& document)
{
    CCriticalSectionLock lock(&m_lock);
    if (document.IsEmpty())
        return false;
    DocumentElement documentElement(label, help, path);
    MimeTypeElement mimeTypeElement(mimeType);
    CComBSTR documentPath;
    return LoadDocument(FDT_KIND_DTM_FUNCTIONS, document, true) &&
           CreateElement(kAnyFunctionsPath, documentElement, documentPath) &&
           AppendElement(documentPath, mimeTypeElement) && HandOutDocument(document);
}

// Here printable comes before resizable, while CreateFunctions takes them the other way round.
// Both are BYTE, so a swapped call still compiles.
bool FDTXMLMsg::AddStandardFunction(CComBSTR name, CComBSTR help, LONG functionId, CComBSTR applicationId, BYTE toggle,
                                    BYTE checked, BYTE enabled, BYTE hidden, BYTE separator, BYTE printable,
                                    BYTE resizable, CComBSTR& document)
{
    CCriticalSectionLock lock(&m_lock);
    if (document.IsEmpty())
        return false;
    StandardFunctionElement function(name, help, functionId, printable, resizable);
    StatusElement status(toggle, checked, enabled, hidden, separator);
    ApplicationIdElement application(applicationId);
    CComBSTR functionPath;
    return LoadDocument(FDT_KIND_DTM_FUNCTIONS, document, true) &&
           CreateElement(kAnyFunctionsPath, function, functionPath) && AppendElement(functionPath, status) &&
           AppendElement(functionPath, application) && HandOutDocument(document);
}

bool FDTXMLMsg::CreateFunctionCall(LONG functionId, CComBSTR& document)
{
    CCriticalSectionLock lock(&m_lock);
    FDTFunctionCall call(functionId);
    return LoadEmptyDocument(FDT_KIND_DTM_FUNCTION_CALL) && AppendElement(RootXPath, call) && HandOutDocument(document);
}

bool FDTXMLMsg::ReadFunctionCall(CComBSTR document, FDTFunctionCall& call)
{
    CCriticalSectionLock lock(&m_lock);
    const CComBSTR path = SearchPath(call);
    if (!LoadDocument(FDT_KIND_DTM_FUNCTION_CALL, document, true) || !ReadElement(path, call))
        return false;
    // Has to follow a successful ReadElement, because it works on the values which that call put
    // into the record.
    call.ConvertReadValues();
    return true;
}

// Gives one system tag per call. First collects the list into m_systemTags and Next takes the
// following entry from it, so a walk must begin with First. The text is loaded on each call, but
// Next does not collect the list again.
bool FDTXMLMsg::ReadSystemTagList(CComBSTR document, int mode, CComBSTR& systemTag)
{
    CCriticalSectionLock lock(&m_lock);
    if (!LoadDocument(FDT_KIND_DTM_SYSTEM_TAG_LIST, document, true))
        return false;
    if (mode == XmlSystemTagList::First &&
        m_document->getNodeList(L"//def:DtmSystemTag[@systemTag]", m_systemTags) != XMLDoc::Success)
        return false;
    DtmSystemTagElement entry;
    // The end of the list returns false just as a failed load does, and systemTag keeps its old
    // value in both cases.
    if (!m_systemTags.GetEntry(mode, &entry))
        return false;
    systemTag.Empty();
    systemTag = entry.GetSystemTag();
    return true;
}

bool FDTXMLMsg::ReadPrimaryParentSystemTag(CComBSTR document, CComBSTR& systemTag)
{
    CCriticalSectionLock lock(&m_lock);
    DtmPrimaryParentSystemTagElement parent;
    const CComBSTR path = SearchPath(parent);
    if (!LoadDocument(FDT_KIND_DTM_SYSTEM_TAG_LIST, document, true) || !ReadElement(path, parent))
        return false;
    systemTag = parent.GetSystemTag();
    return true;
}

// Prefers the primary parent and falls back to the first listed tag; if both fail, systemTag stays
// empty. The called methods take the same lock again, so it must be re-entrant. The fallback
// refills m_systemTags, so a walk through ReadSystemTagList that is under way loses its place.
bool FDTXMLMsg::ReadParentSystemTag(CComBSTR document, CComBSTR& systemTag)
{
    CCriticalSectionLock lock(&m_lock);
    systemTag.Empty();
    return ReadPrimaryParentSystemTag(document, systemTag) ||
           ReadSystemTagList(document, XmlSystemTagList::First, systemTag);
}

// No element is added here, so the empty document of this kind has to bring the TopologyScan
// element to which the devices are appended.
bool FDTXMLMsg::CreateTopologyScan(CComBSTR& document)
{
    CCriticalSectionLock lock(&m_lock);
    return LoadEmptyDocument(FDT_KIND_DTM_TOPOLOGY_SCAN) && HandOutDocument(document);
}

bool FDTXMLMsg::AddTopologyScanHartDevice(HartDeviceElement device, CComBSTR& document)
{
    return AddTopologyScanElement(device, document);
}

bool FDTXMLMsg::AddTopologyScanDevice(XmlElement<2> device, CComBSTR& document)
{
    return AddTopologyScanElement(device, document);
}

// Serves both public add methods, which leave the locking to it. The empty text is refused because
// a scan has to be started by CreateTopologyScan.
bool FDTXMLMsg::AddTopologyScanElement(XmlElementView device, CComBSTR& document)
{
    CCriticalSectionLock lock(&m_lock);
    if (document.IsEmpty())
        return false;
    return LoadDocument(FDT_KIND_DTM_TOPOLOGY_SCAN, document, true) && AppendElement(L"//def:TopologyScan", device) &&
           HandOutDocument(document);
}

// Tries the kinds of answer in a fixed order and stops at the first one the document holds. For a
// write response the connect and read attempts fail and the third gives the code. True means that
// an answer was found, even if its code is 0; when none fits, errorCode is left alone.
bool FDTXMLMsg::ReadResponseErrorCode(CComBSTR document, ULONG& errorCode)
{
    CCriticalSectionLock lock(&m_lock);
    ConnectResponseElement connectResponse(0, 0, L"", L"");
    ReadResponseElement readResponse(0, 0, L"", L"");
    WriteResponseElement writeResponse(0, 0, L"", L"");
    DisconnectResponseElement disconnectResponse(0, 0, L"", L"");
    CommunicationErrorElement communicationError;
    return ReadConnectResponseErrorCode(document, connectResponse, errorCode) ||
           ReadReadResponseErrorCode(document, readResponse, errorCode) ||
           ReadWriteResponseErrorCode(document, writeResponse, errorCode) ||
           ReadDisconnectResponseErrorCode(document, disconnectResponse, errorCode) ||
           ReadCommunicationErrorCode(document, communicationError, errorCode);
}
