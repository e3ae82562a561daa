/*
 * Puts a DOM-like document handle on top of libxml2 trees. The handle shares a CXmlDocumentImpl,
 * which holds the flags, the last parse error, the attached schemas and the current tree. Each
 * load builds a new libxml2 document and passes it through TakeLoaded(), which replaces the tree
 * as a whole and may reject it again after validation. Navigation and queries start from the
 * document node, and new nodes are made as orphans of the current tree until they are inserted.
 * Flags act on loads that follow, so they must be set first. Methods called on an empty handle
 * report E_POINTER, false or an empty result.
 */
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
#include <utility>
#include <vector>

using namespace XmlImpl;

namespace {

// The literal is larger than a signed 32-bit number can hold, hence the cast. The result is
// negative, as failing HRESULT values are.
constexpr LONG kFileNotFound = static_cast<LONG>(0x80070002u);

// Reads a flag given as text; "-1" counts as true. The comparison is exact, so "True" or " 1" is
// refused, and result keeps its value then.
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

// The library's check gives 0 for a valid name, and its second argument of 0 forbids blanks around
// the name.
bool IsXmlName(const std::string& name)
{
    return !name.empty() && xmlValidateName(XmlChars(name), 0) == 0;
}

// Callers may pass null when they do not want the result code.
void SetResult(HRESULT* hr, HRESULT value)
{
    if (hr != nullptr)
        *hr = value;
}

}  // namespace

// Puts a new tree object in place of the old one instead of emptying it, so whoever still shares
// the old tree keeps it. doc may be null, and a tree object is made even then, so tree itself is
// not null after create(). The tree gets a weak reference back, as a strong one would form a cycle
// that keeps both alive.
void CXmlDocumentImpl::ReplaceTree(xmlDocPtr doc)
{
    tree = std::make_shared<CXmlTree>(doc, weak_from_this());
}

CXmlDocument CXmlDocument::create()
{
    EnsureInitialized();
    auto impl = std::make_shared<CXmlDocumentImpl>();
    // Cannot be done in the constructor: weak_from_this() gives an empty reference until
    // make_shared has finished.
    impl->ReplaceTree(nullptr);
    return CXmlDocument(std::move(impl));
}

// --- loading and saving --------------------------------------------------------

namespace {

// Takes the loaded document (null when it did not load) and validates it
// when the flags ask for it.
bool TakeLoaded(CXmlDocumentImpl& impl, xmlDocPtr doc, CXmlTextPositions positions)
{
    // Done before the null check, so a failed load also discards the content from before.
    impl.ReplaceTree(doc);
    if (doc == nullptr)
        return false;
    // Set before the validation, which works on the tree as installed here.
    impl.tree->SetPositions(std::move(positions));
    // The flag has no effect without an attached cache; the document then counts as loaded.
    if (impl.validateOnParse && impl.schemas) {
        CXmlParseError invalid = impl.schemas.validate(CXmlHandles::Document(impl.shared_from_this()));
        if (invalid.failed()) {
            // The validation error replaces the whole parse error, so the address noted by the
            // load is carried over first.
            invalid.url = impl.parseError.url;
            impl.parseError = std::move(invalid);
            // An invalid document is dropped and leaves the same state as one that did not parse:
            // false, an error and no content.
            impl.ReplaceTree(nullptr);
            return false;
        }
    }
    return true;
}

// Common end of the loads from text and from a file. The white space setting comes from the
// document and overrides what the caller's options say. Parse() fills in the positions and the
// parse error, and a null result is dealt with in TakeLoaded().
bool LoadInto(CXmlDocumentImpl& impl, std::string_view text, CXmlParser::Options options)
{
    options.preserveWhiteSpace = impl.preserveWhiteSpace;
    CXmlTextPositions positions;
    xmlDocPtr doc = CXmlParser::Parse(text, options, positions, impl.parseError);
    return TakeLoaded(impl, doc, std::move(positions));
}

// A copied tree starts without handles; the layer's own namespace
// declarations and the places of the elements are carried over from the
// tree it was copied from, which has the same shape.
void CarryOver(const CXmlTree& from, xmlNodePtr source, xmlNodePtr copy, CXmlTextPositions& positions)
{
    // A list of pending pairs instead of recursion, so that a deeply nested document cannot use up
    // the call stack.
    std::vector<std::pair<xmlNodePtr, xmlNodePtr>> pending{{source, copy}};
    while (!pending.empty()) {
        auto [original, made] = pending.back();
        pending.pop_back();
        // The copy must not keep a pointer that belongs to the original node.
        made->_private = nullptr;
        if (made->type == XML_ELEMENT_NODE) {
            if (const CXmlTextPosition* position = from.PositionOf(original))
                positions.Note(made, *position);
            // Both lists of declarations are in the same order, so they are walked in step and the
            // mark is copied pair by pair.
            for (xmlNsPtr a = original->nsDef, b = made->nsDef; a != nullptr && b != nullptr; a = a->next, b = b->next)
                MarkLayerDeclaration(b, IsLayerDeclaration(a));
            // Attributes and their text hang on properties, not on children, so the walk below
            // would not reach them.
            for (xmlAttrPtr attribute = made->properties; attribute != nullptr; attribute = attribute->next) {
                attribute->_private = nullptr;
                for (xmlNodePtr child = attribute->children; child != nullptr; child = child->next)
                    child->_private = nullptr;
            }
        }
        xmlNodePtr a = original->children;
        xmlNodePtr b = made->children;
        for (; b != nullptr; b = b->next) {
            // Nodes are paired by place and checked by type. When the types differ or the original
            // has run out of nodes, the copied node is paired with itself, so that its subtree is
            // still walked and cleared.
            const bool paired = a != nullptr && a->type == b->type;
            if (paired)
                pending.emplace_back(a, b);
            else
                pending.emplace_back(b, b);
            // Moves on even after a mismatch, to keep the two lists in step, and stays null once
            // the original's list has ended.
            a = a != nullptr ? a->next : nullptr;
        }
    }
}

}  // namespace

// Takes over another document's tree without parsing it again. The target's own flags and schemas
// decide on validation, while preserveWhiteSpace plays no part as no text is read. The source tree
// is last used before TakeLoaded(), so a document may be copied onto itself.
bool CXmlDocument::loadCopy(const CXmlDocument& loaded)
{
    if (!m_impl || !loaded.m_impl)
        return false;
    const CXmlTree& from = *loaded.m_impl->tree;
    xmlDocPtr copy = nullptr;
    {
        // The block ends the error scope right after the copy, before a validation can start.
        CXmlErrorSink sink;
        CXmlErrorScope scope(sink);
        // The 1 asks for a deep copy, with all the content.
        copy = xmlCopyDoc(from.Doc(), 1);
    }
    if (copy == nullptr)
        throw std::bad_alloc();
    CXmlTextPositions positions;
    CarryOver(from, from.DocNode(), reinterpret_cast<xmlNodePtr>(copy), positions);
    // Cleared before TakeLoaded(), because that may store a validation error, which must not be
    // wiped out afterwards.
    m_impl->parseError = CXmlParseError();
    return TakeLoaded(*m_impl, copy, std::move(positions));
}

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
    // The path may come in the system's form; the stream needs the one this platform opens.
    const std::string file = NormalizeFilePath(path.view());
    std::ifstream stream(file, std::ios::binary);
    // As with text that does not parse, a file that cannot be opened leaves the document empty.
    // The parse error is built anew, so nothing of an earlier one remains.
    if (file.empty() || !stream) {
        m_impl->ReplaceTree(nullptr);
        m_impl->parseError = CXmlParseError();
        m_impl->parseError.errorCode = kFileNotFound;
        m_impl->parseError.reason = L"The file cannot be opened: " + FromUtf8(file);
        m_impl->parseError.url = FromUtf8(file);
        return false;
    }
    // The whole file is held in memory before parsing starts. The extra parentheses keep this from
    // being read as a function declaration.
    const std::string content((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    CXmlParser::Options options;
    // These are the raw bytes of the file, unlike the text of loadXML(), which has already been
    // converted to UTF-8.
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
    std::wstring text;
    xml(text);
    return text;
}

// Writes into the caller's string, which lets a caller use one string again for many documents. An
// empty handle clears it, so no text from an earlier call is left.
void CXmlDocument::xml(std::wstring& text) const
{
    if (m_impl)
        CXmlWriter::DocumentWideText(m_impl->tree->Doc(), text);
    else
        text.clear();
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
        // A document prepared for one kind of document after another is
        // given the same declarations again and again.
        if (value.view() == m_impl->selectionNamespacesText && !m_impl->selectionNamespaces.empty())
            return S_OK;
        // Parsed into a local first: when the text is malformed, the former bindings and their
        // text both stay in force.
        CXmlSelectionNamespaces::Bindings bindings;
        if (!CXmlSelectionNamespaces::Parse(value.view(), bindings))
            return E_FAIL;
        m_impl->selectionNamespaces = std::move(bindings);
        // The text is kept beside the bindings because getProperty() gives it back and the
        // comparison above needs it.
        m_impl->selectionNamespacesText = std::wstring(value.view());
        return S_OK;
    }
    if (property == L"SelectionLanguage") {
        // The one language supported; another is refused with E_NOTIMPL and changes nothing.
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
    // Tells an empty handle apart from a property that does not take a flag.
    if (name.view() != L"NewParser")
        return m_impl ? E_INVALIDARG : E_POINTER;
    return setProperty(name, value ? L"true" : L"false");
}

// Leaves value untouched when it fails. NewParser comes back in one fixed spelling: set as "1" or
// "-1", it reads "true".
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

// For this flag and those below, an empty handle reads as false and the setters do nothing on it.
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
// Takes effect at the next load; the present tree is not checked by setting it.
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
// Read when text is parsed, so it must be set before the load and does not alter a tree already
// there.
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

// Attaching a cache does not validate anything yet; that is left to validate() or to the next load
// with validateOnParse set.
void CXmlDocument::setSchemas(const CXmlSchemaCache& cache)
{
    if (m_impl)
        m_impl->schemas = cache;
}

// Checks the tree as it is now, including edits made since the load. The result is only returned:
// parseError() still tells of the last load, and an invalid tree is kept, unlike in TakeLoaded().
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
    // Null when the document has no root element, which gives a null node here.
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

// The search starts at the document node, so a relative path such as "a/b" begins with the root
// element. On an empty handle only hr is set and error is left as it was.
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
    // Split at the first colon: "p:item" gives prefix "p" and local name "item". A second colon
    // would stay in the local part, but the check below refuses such names.
    if (const auto colon = qualified.find(':'); colon != std::string::npos) {
        prefix = qualified.substr(0, colon);
        local = qualified.substr(colon + 1);
    }
    const bool named = type == NODE_ELEMENT || type == NODE_ATTRIBUTE || type == NODE_PROCESSING_INSTRUCTION;
    // Elements and attributes must also be valid as qualified names, whereas the target of a
    // processing instruction only has to be a valid name. For the other types the name is ignored.
    if (named && (!IsXmlName(qualified) ||
                  (type != NODE_PROCESSING_INSTRUCTION && xmlValidateQName(XmlChars(qualified), 0) != 0))) {
        SetResult(hr, E_INVALIDARG);
        return {};
    }
    // A null prefix stands for a namespace declared without one.
    const xmlChar* prefixChars = prefix.empty() ? nullptr : XmlChars(prefix);

    xmlNodePtr node = nullptr;
    switch (type) {
    case NODE_ELEMENT:
        // Without a namespace the prefix cannot be bound, so "p:item" stays whole as the element's
        // name.
        if (uri.empty()) {
            node = xmlNewDocNode(doc, nullptr, XmlChars(qualified), nullptr);
        } else {
            // The namespace is declared on the element itself, so the element must exist first and
            // carries the local name only.
            node = xmlNewDocNode(doc, nullptr, XmlChars(local), nullptr);
            if (node != nullptr)
                CXmlTreeEdit::DeclareElementNamespace(node, XmlChars(uri), prefixChars);
        }
        break;
    case NODE_ATTRIBUTE:
        // Namespace declarations are made as attributes under their full name, even when a
        // namespace is given.
        if (uri.empty() || qualified == "xmlns" || prefix == "xmlns") {
            node = CXmlTreeEdit::NewAttribute(doc, qualified, {});
        } else {
            node = CXmlTreeEdit::NewAttribute(doc, local, {});
            // The prefix "xml" is predefined, so the library's own entry is looked up and the
            // given uri is not used. Another namespace is held by the tree, because the attribute
            // has no element yet that could declare it.
            node->ns = prefix == "xml" ? xmlSearchNs(doc, tree.DocNode(), prefixChars)
                                       : tree.FloatingNamespace(XmlChars(uri), prefixChars);
        }
        break;
    // Text, CDATA and comment nodes start empty; the methods below fill them through WithText().
    case NODE_TEXT: node = xmlNewDocText(doc, nullptr); break;
    case NODE_CDATA_SECTION: node = xmlNewCDataBlock(doc, nullptr, 0); break;
    case NODE_COMMENT: node = xmlNewDocComment(doc, nullptr); break;
    case NODE_PROCESSING_INSTRUCTION: node = xmlNewDocPI(doc, XmlChars(qualified), nullptr); break;
    default: SetResult(hr, E_NOTIMPL); return {};
    }
    if (node == nullptr)
        throw std::bad_alloc();
    // Registered with the tree before the handle is made, since nothing in the document links to
    // the node yet.
    tree.AddOrphan(node);
    SetResult(hr, S_OK);
    return CXmlNode(CXmlNodeRef::For(node, m_impl->tree));
}

CXmlNode CXmlDocument::createElement(CXmlTextArg tagName, HRESULT* hr)
{
    // With an empty namespace a colon is allowed but not resolved; for a bound prefix,
    // createNode() has to be called with the namespace.
    return createNode(NODE_ELEMENT, tagName, L"", hr);
}

CXmlNode CXmlDocument::createAttribute(CXmlTextArg name, HRESULT* hr)
{
    return createNode(NODE_ATTRIBUTE, name, L"", hr);
}

namespace {

// Fills a fresh node. A null node passes through unchanged, so a failed creation reaches the
// caller as such.
CXmlNode WithText(CXmlNode node, CXmlTextArg text)
{
    if (!node.isNull())
        node.setText(text);
    return node;
}

}  // namespace

CXmlNode CXmlDocument::createTextNode(CXmlTextArg text)
{
    // Names mean nothing for this type. No result code is passed on, so an empty handle shows only
    // as a null node.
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
    // hr tells whether the target was accepted. With a bad one it is E_INVALIDARG, the node is
    // null and data is not used.
    return WithText(createNode(NODE_PROCESSING_INSTRUCTION, target, L"", hr), data);
}
