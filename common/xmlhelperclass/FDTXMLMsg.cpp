#include "common/xmlhelperclass/FDTXMLMsg.h"

#include <array>
#include <cwchar>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "common/helperclass/CCriticalSectionLock.h"
#include "common/helperclass/CDebugLogger.h"
#include "common/xmlhelperclass/E_ERROR.h"
#include "common/xmlhelperclass/XMLDoc.h"
#include "common/xmlhelperclass/XPathEnhancer.h"
#include "platform/com/ComRuntime.h"
#include "platform/win/DebugOutput.h"

namespace {

// The schemas without which the DTM cannot work, after the DP-V1 schema
// that the document itself is made with: communication, information,
// parameter, function, channel and user documents.
constexpr std::array<LPCWSTR, 22> kRequiredSchemas = {L"FDTDataTypes",
                                                      L"FDTApplicationId",
                                                      L"DTMInformation",
                                                      L"DTMDocumentation",
                                                      L"DTMProtocols",
                                                      L"DTMParameter",
                                                      L"DTMFunctions",
                                                      L"DTMOnlineCompare",
                                                      L"DTMDeviceStatus",
                                                      L"DTMFunctionCall",
                                                      L"FDTProfibusChannelParameter",
                                                      L"DTMAuditTrail",
                                                      L"FDTOperationPhase",
                                                      L"DTMSystemTagList",
                                                      L"DTMTopologyScan",
                                                      L"DTMProfibusDevice",
                                                      L"DTMInfoList",
                                                      L"FDTHARTCommunication",
                                                      L"FDTUserInformation",
                                                      L"FDTBasicChannelParameter",
                                                      L"DTMInit",
                                                      L"FDTUserMessage"};

// Schemas that older frames do not ship. They are loaded in this order
// until one is missing; the two identification schemas of the sub-folder
// may be missing on their own.
constexpr std::array<LPCWSTR, 3> kOptionalSchemasFirst = {L"DTMEnvironment", L"DTMSystemGuiLabel",
                                                          L"FDTConnectResponse"};
constexpr std::array<LPCWSTR, 2> kIdentSchemas = {L"FDTProfibusDeviceTypeIdent", L"FDTProfibusScanIdent"};
constexpr std::array<LPCWSTR, 4> kOptionalSchemasLast = {L"TypeRequest", L"FdtFFChannelParameter",
                                                         L"FdtFFH1Communication", L"FdtFFH1Management"};

CComBSTR SchemaNamespace(LPCWSTR schemaName)
{
    CComBSTR uri(L"x-schema:");
    uri += schemaName;
    uri += L"Schema.xml";
    return uri;
}

CComBSTR SchemaFile(LPCWSTR schemaName)
{
    CComBSTR file(schemaName);
    file += L"Schema.xml";
    return file;
}

}  // namespace

FDTXMLMsg::FDTXMLMsg(CComBSTR schemaFolder) : FDTXMLMsg(std::move(schemaFolder), Options{}) { }

FDTXMLMsg::Options FDTXMLMsg::AddressControlOptions()
{
    Options options;
    options.identificationSchemas = false;
    options.reportOptionalSchemas = true;
    options.validateReceivedDocuments = true;
    options.joinMultithreadedApartment = true;
    return options;
}

FDTXMLMsg::FDTXMLMsg(CComBSTR schemaFolder, const Options& options) : CPQXmlMsg(schemaFolder), m_options(options)
{
    // Refused on a thread that already has an apartment; either way the
    // document decides below whether it can be made.
    if (m_options.joinMultithreadedApartment)
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    const FdtDocumentKind& dpv1 = GetFdtDocumentKind(FDT_KIND_PROFIBUS_DPV1_COMMUNICATION);
    try {
        m_document = std::make_unique<XMLDoc>(CComBSTR(dpv1.emptyDocument), dpv1.NamespaceURI(),
                                              GetSchemaFilePath(dpv1.SchemaFileName()),
                                              CComBSTR(dpv1.selectionNamespaces), false);
        m_loadedSchemas.insert(dpv1.NamespaceURI().ToWString());
        for (LPCWSTR schema : kRequiredSchemas)
            AddSchema(schema);
    } catch (...) {
        // The station's error code tells the DTM's creator why it has no
        // document object; the folder at fault goes to the debugger output.
        const std::wstring line =
            L"ERROR: FDTXMLMsg: the FDT schemas of " + m_schemaFolder.ToWString() + L" could not be loaded\n";
        OutputDebugStringW(line.c_str());
        throw ERR_CREATE_XML_DOCUMENT;
    }
    LoadOptionalSchemas();
}

FDTXMLMsg::~FDTXMLMsg() = default;

void FDTXMLMsg::AddSchema(LPCWSTR schemaName, bool inIdentSubFolder)
{
    const CComBSTR path = inIdentSubFolder
                              ? GetSubfolderSchemaFilePath(SchemaFile(schemaName), CComBSTR(ProfibusIdentSubFolder))
                              : GetSchemaFilePath(SchemaFile(schemaName));
    const CComBSTR uri = SchemaNamespace(schemaName);
    try {
        m_document->addSchema(uri.m_str, path);
    } catch (...) {
        const std::wstring line = L"ERROR: FDTXMLMsg: schema " + path.ToWString() + L" could not be added\n";
        OutputDebugStringW(line.c_str());
        throw;
    }
    m_loadedSchemas.insert(uri.ToWString());
}

void FDTXMLMsg::LoadOptionalSchemas()
{
    try {
        for (LPCWSTR schema : kOptionalSchemasFirst)
            AddSchema(schema);
        if (m_options.identificationSchemas) {
            try {
                for (LPCWSTR schema : kIdentSchemas)
                    AddSchema(schema, true);
            } catch (...) {
                // Without the identification schemas only the identification
                // documents fail; everything else goes on.
            }
        }
        for (LPCWSTR schema : kOptionalSchemasLast)
            AddSchema(schema);
        m_schemasLoaded = true;
    } catch (...) {
        // The object stays usable; documents of the missing kinds do not
        // validate.
    }
    if (m_options.reportOptionalSchemas)
        GetModuleLogger().LogWide(m_schemasLoaded
                                      ? L"[DTM CORE][FDTXMLMsg::FDTXMLMsg] FDT1.2.1-specific extensions available"
                                      : L"[DTM CORE][FDTXMLMsg::FDTXMLMsg] FDT1.2.1-specific extensions not available");
}

bool FDTXMLMsg::HasSchema(const wchar_t* namespaceURI) const
{
    return namespaceURI != nullptr && m_loadedSchemas.count(namespaceURI) != 0;
}

int FDTXMLMsg::LoadedSchemaCount() const
{
    return static_cast<int>(m_loadedSchemas.size());
}

CComBSTR FDTXMLMsg::FormatErrorCode(ULONG errorNumber)
{
    wchar_t text[8] = {};
    std::swprintf(text, std::size(text), L"%02x%02x%02x", (errorNumber >> 16) & 0xFFu, (errorNumber >> 8) & 0xFFu,
                  errorNumber & 0xFFu);
    return CComBSTR(text);
}

// --- steps of the document operations ---

void FDTXMLMsg::PrepareFor(E_FDT_DOCUMENT_KIND kind)
{
    if (m_kindPrepared && kind == m_currentKind)
        return;
    const FdtDocumentKind& entry = GetFdtDocumentKind(kind);
    m_document->setXPathAccess(CComBSTR(entry.selectionNamespaces));
    m_document->setSchema(entry.NamespaceURI(), GetSchemaFilePath(entry.SchemaFileName()));
    m_currentKind = kind;
    m_kindPrepared = true;
}

bool FDTXMLMsg::LoadEmptyDocument(E_FDT_DOCUMENT_KIND kind)
{
    PrepareFor(kind);
    const LPCWSTR emptyDocument = GetFdtDocumentKind(kind).emptyDocument;
    return emptyDocument != nullptr && m_document->loadFixedXML(emptyDocument) == XMLDoc::Success;
}

bool FDTXMLMsg::LoadDocument(E_FDT_DOCUMENT_KIND kind, const CComBSTR& xmlText, bool validate)
{
    PrepareFor(kind);
    if (xmlText.m_str == nullptr)
        return false;
    if (validate && !HasSchema(GetFdtDocumentKind(kind).NamespaceURI().m_str))
        return false;
    // A DTM hands the document it was just given back for the next step: the
    // tree is still here, validated, and parsing its text would give it again.
    if (m_handedOut.valid && m_handedOut.kind == kind && m_handedOut.revision == m_document->revision() &&
        m_document->lastXML() == xmlText.View())
        return true;
    return m_document->loadXML(xmlText.m_str, validate) == XMLDoc::Success;
}

bool FDTXMLMsg::CreateElement(const CComBSTR& parentXPath, XmlElementView element, CComBSTR& newXPath)
{
    return m_document->createNode(parentXPath, element, newXPath) == XMLDoc::Success;
}

bool FDTXMLMsg::CreateElementBelow(const CXmlNode& parent, XmlElementView element, CXmlNode* created)
{
    return m_document->createNodeBelow(parent, element, created) == XMLDoc::Success;
}

bool FDTXMLMsg::CreateRecordBelow(const CXmlNode& parent, const XmlElementHeader& header,
                                  std::span<const XmlAttribute> used, CXmlNode* created)
{
    return m_document->createNodeBelow(parent, header, used, created) == XMLDoc::Success;
}

bool FDTXMLMsg::HandOutDocument(CComBSTR& xmlText)
{
    m_handedOut.valid = false;
    xmlText.Empty();
    BSTR text = nullptr;
    const bool valid = m_document->getXML(&text, true);
    xmlText.Attach(text);
    if (!valid)
        return false;
    // A document of a kind whose schema the frame did not ship is never
    // taken for valid, whatever the other schemas let through.
    const CComBSTR uri = GetFdtDocumentKind(m_currentKind).NamespaceURI();
    if (!HasSchema(uri.m_str)) {
        const std::wstring line = L"ERROR: FDTXMLMsg: no schema for " + uri.ToWString() + L"\n";
        OutputDebugStringW(line.c_str());
        return false;
    }
    m_handedOut.kind = m_currentKind;
    m_handedOut.revision = m_document->revision();
    m_handedOut.valid = true;
    return true;
}

bool FDTXMLMsg::ReadElement(const CComBSTR& xpath, XmlElementView element)
{
    return m_document->getNodeAttributes(xpath, element) == XMLDoc::Success;
}

CComBSTR FDTXMLMsg::SearchPath(const XmlElementView& element)
{
    return ChildPath(CComBSTR(L"/"), element);
}

CComBSTR FDTXMLMsg::ChildPath(const CComBSTR& parentXPath, const XmlElementView& element)
{
    XPathEnhancer builder(parentXPath, element.header.tag);
    CComBSTR xpath;
    builder.GetXPath(xpath);
    return xpath;
}

// --- common builders and readers of communication documents ---

namespace {

E_FDT_DOCUMENT_KIND BuildKind(LONG communicationKind)
{
    switch (communicationKind) {
    case FDT_COMMUNICATION_PROFIBUS_DPV1: return FDT_KIND_PROFIBUS_DPV1_COMMUNICATION;
    case FDT_COMMUNICATION_HART: return FDT_KIND_HART_COMMUNICATION;
    default: return FDT_KIND_FF_H1_COMMUNICATION;
    }
}

// Received documents are only ever DP-V1 or HART.
E_FDT_DOCUMENT_KIND ReadKind(LONG communicationKind)
{
    return communicationKind == FDT_COMMUNICATION_PROFIBUS_DPV1 ? FDT_KIND_PROFIBUS_DPV1_COMMUNICATION
                                                                : FDT_KIND_HART_COMMUNICATION;
}

// Whether the XPath by which the document layer finds a new element again
// (its tag after "def:", one comparison per attribute) selects the element
// it has just made below a parent without other children: an unprefixed
// tag in the kind's own namespace and unprefixed attributes of distinct
// names whose texts an XPath literal holds (no control characters but tab,
// line feed and carriage return). Then the element made is the next parent
// as it is, without that search.
bool FoundAgainByItsPath(const XmlElementView& element, const CComBSTR& kindNamespace)
{
    if (element.header.tag.View().find(L':') != std::wstring_view::npos ||
        (!element.header.nameSpace.IsEmpty() && element.header.nameSpace.View() != kindNamespace.View()))
        return false;
    const std::span<XmlAttribute> used = element.Used();
    for (std::size_t i = 0; i < used.size(); ++i) {
        const std::wstring_view name = used[i].name.View();
        if (name.empty() || name.find(L':') != std::wstring_view::npos || name == L"xmlns")
            return false;
        for (std::size_t j = 0; j < i; ++j) {
            if (used[j].name.View() == name)
                return false;
        }
        const VARIANT& value = used[i].value;
        if (value.vt == VT_BSTR && value.bstrVal != nullptr) {
            for (const wchar_t* c = value.bstrVal; *c != 0; ++c) {
                if (*c < 0x20 && *c != L'\t' && *c != L'\n' && *c != L'\r')
                    return false;
            }
        }
    }
    return true;
}

}  // namespace

bool FDTXMLMsg::BuildNestedDocument(E_FDT_DOCUMENT_KIND kind, std::initializer_list<XmlElementView> elements,
                                    CComBSTR& xmlText)
{
    CCriticalSectionLock lock(&m_lock);
    if (!LoadEmptyDocument(kind))
        return false;
    // The empty document's root is the FDT element of the kind's namespace,
    // without children, and "def:" stands for that namespace.
    const FdtDocumentKind& entry = GetFdtDocumentKind(kind);
    const CComBSTR kindNamespace = entry.NamespaceURI();
    const std::wstring defBinding = L"xmlns:def=\"" + kindNamespace.ToWString() + L"\"";
    CXmlNode parent = m_document->document().documentElement();
    bool direct = std::wstring_view(entry.selectionNamespaces).find(defBinding) != std::wstring_view::npos &&
                  !parent.isNull() && !parent.hasChildNodes() && parent.baseName() == L"FDT" &&
                  parent.namespaceURI() == kindNamespace.View();
    for (auto element = elements.begin(); direct && element != elements.end(); ++element) {
        if (element + 1 != elements.end())
            direct = FoundAgainByItsPath(*element, kindNamespace);
    }
    if (direct) {
        for (const XmlElementView& element : elements) {
            CXmlNode created;
            if (!CreateElementBelow(parent, element, &created))
                return false;
            parent = created;
        }
        return HandOutDocument(xmlText);
    }
    CComBSTR parentXPath(RootXPath);
    for (const XmlElementView& element : elements) {
        CComBSTR elementXPath;
        if (!CreateElement(parentXPath, element, elementXPath))
            return false;
        parentXPath = elementXPath;
    }
    return HandOutDocument(xmlText);
}

bool FDTXMLMsg::BuildCommunicationDocument(XmlElementView element, CComBSTR& xmlText, LONG communicationKind)
{
    return BuildNestedDocument(BuildKind(communicationKind), {element}, xmlText);
}

bool FDTXMLMsg::BuildCommunicationDocumentWithData(XmlElementView element, XmlElementView data, CComBSTR& xmlText)
{
    return BuildNestedDocument(FDT_KIND_PROFIBUS_DPV1_COMMUNICATION, {element, data}, xmlText);
}

bool FDTXMLMsg::ReadCommunicationElement(CComBSTR xmlText, XmlElementView element, LONG communicationKind)
{
    CCriticalSectionLock lock(&m_lock);
    return LoadDocument(ReadKind(communicationKind), xmlText, m_options.validateReceivedDocuments) &&
           ReadElement(SearchPath(element), element);
}

bool FDTXMLMsg::ReadCommunicationElementWithData(CComBSTR xmlText, XmlElementView element, XmlElementView data,
                                                 LONG communicationKind)
{
    CCriticalSectionLock lock(&m_lock);
    const CComBSTR elementXPath = SearchPath(element);
    if (!LoadDocument(ReadKind(communicationKind), xmlText, m_options.validateReceivedDocuments) ||
        !ReadElement(elementXPath, element))
        return false;
    return ReadElement(ChildPath(elementXPath, data), data);
}

bool FDTXMLMsg::ReadNetworkAddress(CComBSTR xmlText, CComBSTR xpath, NetworkAddressElement& address)
{
    CCriticalSectionLock lock(&m_lock);
    if (!LoadDocument(FDT_KIND_PROFIBUS_DPV1_COMMUNICATION, xmlText, m_options.validateReceivedDocuments) ||
        !ReadElement(xpath, address))
        return false;
    address.ConvertReadValues();
    return true;
}

bool FDTXMLMsg::AddToConnectResponse(XmlElementView container, NetworkAddressElement address, CComBSTR& xmlText)
{
    CCriticalSectionLock lock(&m_lock);
    if (xmlText.IsEmpty())
        return false;
    // Prepared here rather than relied upon from the ConnectResponse build
    // before it: another thread may have used the object in between.
    if (!LoadDocument(FDT_KIND_PROFIBUS_DPV1_COMMUNICATION, xmlText, m_options.validateReceivedDocuments))
        return false;
    CComBSTR containerXPath;
    if (!CreateElement(CComBSTR(L"//def:ConnectResponse"), container, containerXPath))
        return false;
    CComBSTR addressXPath;
    if (!CreateElement(containerXPath, address, addressXPath))
        return false;
    return HandOutDocument(xmlText);
}
