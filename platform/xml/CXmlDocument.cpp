#include "platform/xml/CXmlDocument.h"

#include "platform/xml/CXmlDocumentImpl.h"
#include "platform/xml/CXmlHandles.h"
#include "platform/xml/CXmlNodeRef.h"
#include "platform/xml/CXmlParser.h"
#include "platform/xml/CXmlRuntime.h"
#include "platform/xml/CXmlSelectionNamespaces.h"
#include "platform/xml/CXmlTreeEdit.h"
#include "platform/xml/CXmlWriter.h"
#include "platform/xml/XmlUtf8.h"

#include <fstream>
#include <iterator>

using namespace XmlImpl;

namespace {

constexpr LONG kFileNotFound = static_cast<LONG>(0x80070002u);

bool TextToBool(std::wstring_view value, bool& result)
{
    if (value == L"true" || value == L"-1" || value == L"1") {
        result = true;
        return true;
    }
    if (value == L"false" || value == L"0") {
        result = false;
        return true;
    }
    return false;
}

bool IsXmlName(const std::string& name)
{
    return !name.empty() && xmlValidateName(XmlChars(name), 0) == 0;
}

void SetResult(HRESULT* hr, HRESULT value)
{
    if (hr != nullptr)
        *hr = value;
}

}  // namespace

void CXmlDocumentImpl::ReplaceTree(xmlDocPtr doc)
{
    tree = std::make_shared<CXmlTree>(doc, weak_from_this());
}

CXmlDocument CXmlDocument::create()
{
    EnsureInitialized();
    auto impl = std::make_shared<CXmlDocumentImpl>();
    impl->ReplaceTree(nullptr);
    return CXmlDocument(std::move(impl));
}

// --- loading and saving --------------------------------------------------------

namespace {

bool LoadInto(CXmlDocumentImpl& impl, std::string_view text, CXmlParser::Options options)
{
    options.preserveWhiteSpace = impl.preserveWhiteSpace;
    CXmlTextPositions positions;
    xmlDocPtr doc = CXmlParser::Parse(text, options, positions, impl.parseError);
    impl.ReplaceTree(doc);
    if (doc == nullptr)
        return false;
    impl.tree->SetPositions(std::move(positions));
    if (impl.validateOnParse && impl.schemas) {
        CXmlParseError invalid = impl.schemas.validate(CXmlHandles::Document(impl.shared_from_this()));
        if (invalid.failed()) {
            invalid.url = impl.parseError.url;
            impl.parseError = std::move(invalid);
            impl.ReplaceTree(nullptr);
            return false;
        }
    }
    return true;
}

}  // namespace

bool CXmlDocument::loadXML(CXmlTextArg text)
{
    return loadXMLUtf8(ToUtf8(text.view()));
}

bool CXmlDocument::loadXMLUtf8(std::string_view text)
{
    if (!m_impl)
        return false;
    return LoadInto(*m_impl, text, CXmlParser::Options{});
}

bool CXmlDocument::load(CXmlTextArg path)
{
    if (!m_impl)
        return false;
    const std::string file = NormalizeFilePath(path.view());
    std::ifstream stream(file, std::ios::binary);
    if (file.empty() || !stream) {
        m_impl->ReplaceTree(nullptr);
        m_impl->parseError = CXmlParseError();
        m_impl->parseError.errorCode = kFileNotFound;
        m_impl->parseError.reason = L"The file cannot be opened: " + FromUtf8(file);
        m_impl->parseError.url = FromUtf8(file);
        return false;
    }
    const std::string content((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    CXmlParser::Options options;
    options.decoded = false;
    options.url = file;
    return LoadInto(*m_impl, content, options);
}

CXmlParseError CXmlDocument::parseError() const
{
    return m_impl ? m_impl->parseError : CXmlParseError();
}

std::wstring CXmlDocument::xml() const
{
    return FromUtf8(xmlUtf8());
}

std::string CXmlDocument::xmlUtf8() const
{
    return m_impl ? CXmlWriter::DocumentText(m_impl->tree->Doc()) : std::string();
}

// --- properties and flags --------------------------------------------------------

HRESULT CXmlDocument::setProperty(CXmlTextArg name, CXmlTextArg value)
{
    if (!m_impl)
        return E_POINTER;
    const std::wstring_view property = name.view();
    if (property == L"SelectionNamespaces") {
        CXmlSelectionNamespaces::Bindings bindings;
        if (!CXmlSelectionNamespaces::Parse(value.view(), bindings))
            return E_FAIL;
        m_impl->selectionNamespaces = std::move(bindings);
        m_impl->selectionNamespacesText = std::wstring(value.view());
        return S_OK;
    }
    if (property == L"SelectionLanguage") {
        if (value.view() != L"XPath")
            return E_NOTIMPL;
        m_impl->selectionLanguage = std::wstring(value.view());
        return S_OK;
    }
    if (property == L"NewParser") {
        bool flag = false;
        if (!TextToBool(value.view(), flag))
            return E_INVALIDARG;
        m_impl->newParser = flag;
        return S_OK;
    }
    return E_INVALIDARG;
}

HRESULT CXmlDocument::setProperty(CXmlTextArg name, bool value)
{
    if (name.view() != L"NewParser")
        return m_impl ? E_INVALIDARG : E_POINTER;
    return setProperty(name, value ? L"true" : L"false");
}

HRESULT CXmlDocument::getProperty(CXmlTextArg name, std::wstring& value) const
{
    if (!m_impl)
        return E_POINTER;
    const std::wstring_view property = name.view();
    if (property == L"SelectionNamespaces")
        value = m_impl->selectionNamespacesText;
    else if (property == L"SelectionLanguage")
        value = m_impl->selectionLanguage;
    else if (property == L"NewParser")
        value = m_impl->newParser ? L"true" : L"false";
    else
        return E_INVALIDARG;
    return S_OK;
}

bool CXmlDocument::async() const
{
    return m_impl && m_impl->async;
}
void CXmlDocument::setAsync(bool value)
{
    if (m_impl)
        m_impl->async = value;
}
bool CXmlDocument::validateOnParse() const
{
    return m_impl && m_impl->validateOnParse;
}
void CXmlDocument::setValidateOnParse(bool value)
{
    if (m_impl)
        m_impl->validateOnParse = value;
}
bool CXmlDocument::resolveExternals() const
{
    return m_impl && m_impl->resolveExternals;
}
void CXmlDocument::setResolveExternals(bool value)
{
    if (m_impl)
        m_impl->resolveExternals = value;
}
bool CXmlDocument::preserveWhiteSpace() const
{
    return m_impl && m_impl->preserveWhiteSpace;
}
void CXmlDocument::setPreserveWhiteSpace(bool value)
{
    if (m_impl)
        m_impl->preserveWhiteSpace = value;
}

// --- schemas and validation --------------------------------------------------------

CXmlSchemaCache CXmlDocument::schemas() const
{
    return m_impl ? m_impl->schemas : CXmlSchemaCache();
}

void CXmlDocument::setSchemas(const CXmlSchemaCache& cache)
{
    if (m_impl)
        m_impl->schemas = cache;
}

CXmlParseError CXmlDocument::validate() const
{
    CXmlParseError error;
    if (!m_impl || !m_impl->schemas) {
        error.errorCode = E_FAIL;
        error.reason = L"No schema cache is attached to the document.";
        return error;
    }
    return m_impl->schemas.validate(*this);
}

// --- tree ---------------------------------------------------------------------------

CXmlNode CXmlDocument::documentNode() const
{
    return m_impl ? CXmlNode(CXmlNodeRef::For(m_impl->tree->DocNode(), m_impl->tree)) : CXmlNode();
}

CXmlNode CXmlDocument::documentElement() const
{
    if (!m_impl)
        return {};
    xmlNodePtr root = xmlDocGetRootElement(m_impl->tree->Doc());
    return root ? CXmlNode(CXmlNodeRef::For(root, m_impl->tree)) : CXmlNode();
}

CXmlNodeList CXmlDocument::childNodes() const
{
    return documentNode().childNodes();
}

HRESULT CXmlDocument::appendChild(const CXmlNode& child)
{
    return m_impl ? documentNode().appendChild(child) : E_POINTER;
}

CXmlNode CXmlDocument::selectSingleNode(CXmlTextArg xpath, HRESULT* hr, std::wstring* error) const
{
    if (!m_impl) {
        SetResult(hr, E_POINTER);
        return {};
    }
    return documentNode().selectSingleNode(xpath, hr, error);
}

CXmlNodeList CXmlDocument::selectNodes(CXmlTextArg xpath, HRESULT* hr, std::wstring* error) const
{
    if (!m_impl) {
        SetResult(hr, E_POINTER);
        return {};
    }
    return documentNode().selectNodes(xpath, hr, error);
}

// --- node creation ---------------------------------------------------------------------

CXmlNode CXmlDocument::createNode(DOMNodeType type, CXmlTextArg name, CXmlTextArg namespaceURI, HRESULT* hr)
{
    if (!m_impl) {
        SetResult(hr, E_POINTER);
        return {};
    }
    CXmlErrorSink sink;
    CXmlErrorScope scope(sink);
    CXmlTree& tree = *m_impl->tree;
    xmlDocPtr doc = tree.Doc();
    const std::string qualified = ToUtf8(name.view());
    const std::string uri = ToUtf8(namespaceURI.view());
    std::string prefix;
    std::string local = qualified;
    if (const auto colon = qualified.find(':'); colon != std::string::npos) {
        prefix = qualified.substr(0, colon);
        local = qualified.substr(colon + 1);
    }
    const bool named = type == NODE_ELEMENT || type == NODE_ATTRIBUTE || type == NODE_PROCESSING_INSTRUCTION;
    if (named && (!IsXmlName(qualified) ||
                  (type != NODE_PROCESSING_INSTRUCTION && xmlValidateQName(XmlChars(qualified), 0) != 0))) {
        SetResult(hr, E_INVALIDARG);
        return {};
    }
    const xmlChar* prefixChars = prefix.empty() ? nullptr : XmlChars(prefix);

    xmlNodePtr node = nullptr;
    switch (type) {
    case NODE_ELEMENT:
        if (uri.empty()) {
            node = xmlNewDocNode(doc, nullptr, XmlChars(qualified), nullptr);
        } else {
            node = xmlNewDocNode(doc, nullptr, XmlChars(local), nullptr);
            if (node != nullptr)
                CXmlTreeEdit::DeclareElementNamespace(node, XmlChars(uri), prefixChars);
        }
        break;
    case NODE_ATTRIBUTE:
        if (uri.empty() || qualified == "xmlns" || prefix == "xmlns") {
            node = CXmlTreeEdit::NewAttribute(doc, qualified, {});
        } else {
            node = CXmlTreeEdit::NewAttribute(doc, local, {});
            node->ns = prefix == "xml" ? xmlSearchNs(doc, tree.DocNode(), prefixChars)
                                       : tree.FloatingNamespace(XmlChars(uri), prefixChars);
        }
        break;
    case NODE_TEXT: node = xmlNewDocText(doc, nullptr); break;
    case NODE_CDATA_SECTION: node = xmlNewCDataBlock(doc, nullptr, 0); break;
    case NODE_COMMENT: node = xmlNewDocComment(doc, nullptr); break;
    case NODE_PROCESSING_INSTRUCTION: node = xmlNewDocPI(doc, XmlChars(qualified), nullptr); break;
    default: SetResult(hr, E_NOTIMPL); return {};
    }
    if (node == nullptr)
        throw std::bad_alloc();
    tree.AddOrphan(node);
    SetResult(hr, S_OK);
    return CXmlNode(CXmlNodeRef::For(node, m_impl->tree));
}

CXmlNode CXmlDocument::createElement(CXmlTextArg tagName, HRESULT* hr)
{
    return createNode(NODE_ELEMENT, tagName, L"", hr);
}

CXmlNode CXmlDocument::createAttribute(CXmlTextArg name, HRESULT* hr)
{
    return createNode(NODE_ATTRIBUTE, name, L"", hr);
}

namespace {

CXmlNode WithText(CXmlNode node, CXmlTextArg text)
{
    if (!node.isNull())
        node.setText(text);
    return node;
}

}  // namespace

CXmlNode CXmlDocument::createTextNode(CXmlTextArg text)
{
    return WithText(createNode(NODE_TEXT, L"", L""), text);
}

CXmlNode CXmlDocument::createComment(CXmlTextArg text)
{
    return WithText(createNode(NODE_COMMENT, L"", L""), text);
}

CXmlNode CXmlDocument::createCDATASection(CXmlTextArg text)
{
    return WithText(createNode(NODE_CDATA_SECTION, L"", L""), text);
}

CXmlNode CXmlDocument::createProcessingInstruction(CXmlTextArg target, CXmlTextArg data, HRESULT* hr)
{
    return WithText(createNode(NODE_PROCESSING_INSTRUCTION, target, L"", hr), data);
}
