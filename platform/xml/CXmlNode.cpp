/*
 * Answers the DOM's questions about a node from libxml2's tree, turning wide strings into the
 * tree's UTF-8 and back. A handle's CXmlNodeRef stands either for a libxml2 node or for a
 * namespace declaration, which libxml2 does not keep as an attribute node; the readers therefore
 * test for an empty handle, then for a declaration, and only then look at Node(). Names, values
 * and neighbours are read here, while edits go to CXmlTreeEdit, text output to CXmlWriter and
 * queries to CXmlXPath. Handles on neighbours, copies and new elements are made with the tree of
 * the node they came from.
 */
#include "platform/xml/CXmlNode.h"

#include "platform/xml/CXmlDocument.h"
#include "platform/xml/CXmlDocumentImpl.h"
#include "platform/xml/CXmlNamedNodeMap.h"
#include "platform/xml/CXmlNodeList.h"
#include "platform/xml/CXmlHandles.h"
#include "platform/xml/CXmlNodeRef.h"
#include "platform/xml/CXmlTreeEdit.h"
#include "platform/xml/CXmlWriter.h"
#include "platform/xml/CXmlXPath.h"
#include "platform/xml/XmlUtf8.h"

using namespace XmlImpl;

namespace {

// What namespaceURI() reports for a declaration. The URI being declared is the declaration's
// nodeValue().
const std::string kXmlnsNamespace = "http://www.w3.org/2000/xmlns/";

// The text of a node and its descendants; entity references add nothing.
void AppendText(const xmlNode* node, std::string& text)
{
    // Comments and processing instructions add nothing either, so <a>x<b>y</b><!--c-->z</a> gives
    // "xyz". The recursion goes as deep as the elements are nested.
    for (const xmlNode* child = node->children; child; child = child->next) {
        switch (child->type) {
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE: text += XmlView(child->content); break;
        case XML_ELEMENT_NODE: AppendText(child, text); break;
        default: break;
        }
    }
}

}  // namespace

// Handles on a tree node are equal only when they share one CXmlNodeRef, and two empty handles are
// equal too. Two refs may stand for the same declaration, so those are compared by owning element
// and prefix.
bool CXmlNode::operator==(const CXmlNode& other) const
{
    if (m_ref == other.m_ref)
        return true;
    if (!m_ref || !other.m_ref || !m_ref->IsDeclaration() || !other.m_ref->IsDeclaration())
        return false;
    return m_ref->DeclarationOwner() == other.m_ref->DeclarationOwner() &&
           m_ref->DeclaredPrefix() == other.m_ref->DeclaredPrefix();
}

DOMNodeType CXmlNode::nodeType() const
{
    if (!m_ref)
        return NODE_INVALID;
    if (m_ref->IsDeclaration())
        return NODE_ATTRIBUTE;
    switch (m_ref->Node()->type) {
    case XML_ELEMENT_NODE: return NODE_ELEMENT;
    case XML_ATTRIBUTE_NODE: return NODE_ATTRIBUTE;
    case XML_TEXT_NODE: return NODE_TEXT;
    case XML_CDATA_SECTION_NODE: return NODE_CDATA_SECTION;
    case XML_ENTITY_REF_NODE: return NODE_ENTITY_REFERENCE;
    case XML_ENTITY_DECL: return NODE_ENTITY;
    case XML_PI_NODE: return NODE_PROCESSING_INSTRUCTION;
    case XML_COMMENT_NODE: return NODE_COMMENT;
    case XML_DOCUMENT_NODE: return NODE_DOCUMENT;
    case XML_DTD_NODE: return NODE_DOCUMENT_TYPE;
    case XML_DOCUMENT_FRAG_NODE: return NODE_DOCUMENT_FRAGMENT;
    case XML_NOTATION_NODE: return NODE_NOTATION;
    default: return NODE_INVALID;
    }
}

std::wstring CXmlNode::nodeName() const
{
    if (!m_ref)
        return {};
    if (m_ref->IsDeclaration()) {
        const auto& prefix = m_ref->DeclaredPrefix();
        return prefix ? L"xmlns:" + FromUtf8(*prefix) : std::wstring(L"xmlns");
    }
    const xmlNode* node = m_ref->Node();
    switch (node->type) {
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE: return FromUtf8(CXmlTreeEdit::QualifiedName(node));
    case XML_TEXT_NODE: return L"#text";
    case XML_CDATA_SECTION_NODE: return L"#cdata-section";
    case XML_COMMENT_NODE: return L"#comment";
    case XML_DOCUMENT_NODE: return L"#document";
    case XML_DOCUMENT_FRAG_NODE: return L"#document-fragment";
    // The remaining types go by libxml2's own name field, such as the target of a processing
    // instruction or the name of an entity reference.
    default: return FromXml(node->name);
    }
}

std::wstring CXmlNode::baseName() const
{
    if (!m_ref)
        return {};
    if (m_ref->IsDeclaration()) {
        const auto& prefix = m_ref->DeclaredPrefix();
        return prefix ? FromUtf8(*prefix) : std::wstring(L"xmlns");
    }
    const xmlNode* node = m_ref->Node();
    if (node->type != XML_ELEMENT_NODE && node->type != XML_ATTRIBUTE_NODE)
        return nodeName();
    std::string_view name = XmlView(node->name);
    // A prefixed name whose prefix is not bound yet.
    if (node->ns == nullptr && name.find(':') != std::string_view::npos)
        name.remove_prefix(name.find(':') + 1);
    return FromUtf8(name);
}

std::wstring CXmlNode::prefix() const
{
    if (!m_ref)
        return {};
    if (m_ref->IsDeclaration())
        return m_ref->DeclaredPrefix() ? L"xmlns" : L"";
    const xmlNode* node = m_ref->Node();
    if (node->type != XML_ELEMENT_NODE && node->type != XML_ATTRIBUTE_NODE)
        return {};
    // A bound node has its prefix in ns and only the local part in name. Until it is bound, name
    // holds both parts, so "p:x" must be cut at the colon to give "p".
    if (node->ns != nullptr)
        return FromXml(node->ns->prefix);
    std::string_view name = XmlView(node->name);
    const auto colon = name.find(':');
    return colon == std::string_view::npos ? std::wstring() : FromUtf8(name.substr(0, colon));
}

std::wstring CXmlNode::namespaceURI() const
{
    if (!m_ref)
        return {};
    if (m_ref->IsDeclaration())
        return FromUtf8(kXmlnsNamespace);
    const xmlNode* node = m_ref->Node();
    // A node whose prefix is not bound yet gives an empty URI, just like a node in no namespace.
    if ((node->type == XML_ELEMENT_NODE || node->type == XML_ATTRIBUTE_NODE) && node->ns != nullptr)
        return FromXml(node->ns->href);
    return {};
}

std::wstring CXmlNode::nodeValue() const
{
    if (!m_ref)
        return {};
    if (m_ref->IsDeclaration()) {
        xmlNsPtr declaration = m_ref->Declaration();
        // Declaration() can give null, and the value is then empty. nodeName() still works in that
        // case, as it needs only the prefix kept in the ref.
        return declaration ? FromXml(declaration->href) : std::wstring();
    }
    const xmlNode* node = m_ref->Node();
    switch (node->type) {
    case XML_ATTRIBUTE_NODE: return FromUtf8(CXmlTreeEdit::AttributeValue(node));
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE: return FromXml(node->content);
    default: return {};
    }
}

HRESULT CXmlNode::setNodeValue(CXmlTextArg value)
{
    if (!m_ref)
        return E_POINTER;
    // Only types that have a value of their own pass. Without this test an element would go on to
    // SetText(), which setText() uses to change an element's content.
    if (!m_ref->IsDeclaration()) {
        switch (m_ref->Node()->type) {
        case XML_ATTRIBUTE_NODE:
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
        case XML_COMMENT_NODE:
        case XML_PI_NODE: break;
        default: return E_FAIL;
        }
    }
    return CXmlTreeEdit::SetText(*m_ref, ToUtf8(value.view()));
}

std::wstring CXmlNode::text() const
{
    if (!m_ref)
        return {};
    if (m_ref->IsDeclaration())
        return nodeValue();
    const xmlNode* node = m_ref->Node();
    switch (node->type) {
    case XML_ELEMENT_NODE:
    case XML_DOCUMENT_NODE: {
        std::string text;
        AppendText(node, text);
        return FromUtf8(text);
    }
    case XML_ENTITY_REF_NODE:
    case XML_DTD_NODE: return {};
    default: return nodeValue();
    }
}

HRESULT CXmlNode::setText(CXmlTextArg text)
{
    if (!m_ref)
        return E_POINTER;
    // No type is refused here, unlike in setNodeValue(); SetText() decides what it accepts.
    return CXmlTreeEdit::SetText(*m_ref, ToUtf8(text.view()));
}

std::wstring CXmlNode::xml() const
{
    if (!m_ref)
        return {};
    if (m_ref->IsDeclaration()) {
        xmlNsPtr declaration = m_ref->Declaration();
        return declaration ? FromUtf8(CXmlWriter::DeclarationText(declaration)) : std::wstring();
    }
    return FromUtf8(CXmlWriter::NodeText(m_ref->Node()));
}

CXmlNamedNodeMap CXmlNode::attributes() const
{
    // The map shares this handle's ref, so it works on the same element. For anything but an
    // element it stays empty.
    CXmlNamedNodeMap map;
    if (m_ref && !m_ref->IsDeclaration() && m_ref->Node()->type == XML_ELEMENT_NODE)
        map.m_element = m_ref;
    return map;
}

namespace {

// The UTF-8 text into the wide text, in the storage the text has already
// where it is plain ASCII (names and numbers of table rows are).
void AssignUtf8(std::wstring& out, std::string_view text)
{
    // The whole text is checked before anything is written. The cast matters where char is signed:
    // the byte 0xC3 would be -61 there and pass for ASCII.
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            out = FromUtf8(text);
            return;
        }
    }
    out.assign(text.begin(), text.end());
}

}  // namespace

// Writes names and values over the pairs left in the vector by an earlier call, so that reading
// row after row reuses their strings; a new pair is added only when count reaches the vector's
// size. Unlike attributes(), it leaves out namespace declarations.
void CXmlNode::attributeTexts(std::vector<std::pair<std::wstring, std::wstring>>& texts) const
{
    std::size_t count = 0;
    if (m_ref && !m_ref->IsDeclaration() && m_ref->Node()->type == XML_ELEMENT_NODE) {
        for (xmlAttrPtr attribute = m_ref->Node()->properties; attribute; attribute = attribute->next) {
            const auto node = reinterpret_cast<const xmlNode*>(attribute);
            if (count == texts.size())
                texts.emplace_back();
            auto& [name, value] = texts[count++];
            // Only a bound prefix has to be joined to the name, which builds a new string.
            // Otherwise the name field already holds the full name and is read directly.
            if (node->ns != nullptr && node->ns->prefix != nullptr)
                AssignUtf8(name, CXmlTreeEdit::QualifiedName(node));
            else
                AssignUtf8(name, XmlView(node->name));
            // A value of one text child, as a parsed document has it, is read in place.
            const xmlNode* child = node->children;
            // An empty value may have no child at all, and one with entity references has several
            // or one of another type; these go through AttributeValue().
            if (child != nullptr && child->next == nullptr && child->type == XML_TEXT_NODE)
                AssignUtf8(value, XmlView(child->content));
            else
                AssignUtf8(value, CXmlTreeEdit::AttributeValue(node));
        }
    }
    // Cuts off pairs left from a longer row: after five attributes, a row of three keeps the first
    // three pairs. For a handle that is no element count is still 0, so the vector comes back
    // empty.
    texts.resize(count);
}

CXmlNodeList CXmlNode::childNodes() const
{
    // The list is given the parent, not the children. selectNodes() fills m_items instead.
    CXmlNodeList list;
    if (m_ref && !m_ref->IsDeclaration())
        list.m_parent = m_ref;
    return list;
}

namespace {

// The types whose children pointer may be followed as DOM content. In libxml2 an entity
// reference's children pointer leads to the entity's declaration, so following it would leave the
// node's own subtree.
bool HasTreeChildren(const xmlNode* node)
{
    return node->type == XML_ELEMENT_NODE || node->type == XML_DOCUMENT_NODE || node->type == XML_ATTRIBUTE_NODE;
}

// A null neighbour, such as the next sibling of the last child, becomes an empty handle.
CXmlNode Related(const std::shared_ptr<CXmlNodeRef>& ref, xmlNodePtr related)
{
    return related ? CXmlHandles::Node(CXmlNodeRef::For(related, ref->Tree())) : CXmlNode();
}

}  // namespace

CXmlNode CXmlNode::firstChild() const
{
    if (!m_ref || m_ref->IsDeclaration() || !HasTreeChildren(m_ref->Node()))
        return {};
    return Related(m_ref, m_ref->Node()->children);
}

CXmlNode CXmlNode::lastChild() const
{
    if (!m_ref || m_ref->IsDeclaration() || !HasTreeChildren(m_ref->Node()))
        return {};
    return Related(m_ref, m_ref->Node()->last);
}

CXmlNode CXmlNode::previousSibling() const
{
    // libxml2 chains attributes through prev and next and makes the element their parent, but in
    // the DOM an attribute has neither siblings nor a parent. nextSibling() and parentNode() test
    // for the same reason.
    if (!m_ref || m_ref->IsDeclaration() || m_ref->Node()->type == XML_ATTRIBUTE_NODE)
        return {};
    return Related(m_ref, m_ref->Node()->prev);
}

CXmlNode CXmlNode::nextSibling() const
{
    if (!m_ref || m_ref->IsDeclaration() || m_ref->Node()->type == XML_ATTRIBUTE_NODE)
        return {};
    return Related(m_ref, m_ref->Node()->next);
}

CXmlNode CXmlNode::parentNode() const
{
    if (!m_ref || m_ref->IsDeclaration() || m_ref->Node()->type == XML_ATTRIBUTE_NODE)
        return {};
    return Related(m_ref, m_ref->Node()->parent);
}

bool CXmlNode::hasChildNodes() const
{
    return m_ref && !m_ref->IsDeclaration() && HasTreeChildren(m_ref->Node()) && m_ref->Node()->children != nullptr;
}

CXmlDocument CXmlNode::ownerDocument() const
{
    return m_ref ? CXmlDocument(m_ref->Document()) : CXmlDocument();
}

HRESULT CXmlNode::appendChild(const CXmlNode& child)
{
    // An empty reference child means the end of the list.
    return insertBefore(child, CXmlNode());
}

namespace {

// The UTF-8 form of a name or value into a string whose room is reused:
// ASCII as it is, the rest as ToUtf8 converts it.
void AssignUtf8(std::string& out, std::wstring_view text)
{
    // Joining all characters with OR lets one test after the loop cover them: any character from
    // 0x80 up leaves a high bit set, as in 0x61 | 0xE9 = 0xE9. An empty text leaves 0 and empties
    // the string.
    unsigned long all = 0;
    for (const wchar_t c : text)
        all |= static_cast<unsigned long>(c);
    if (all >= 0x80) {
        out = ToUtf8(text);
        return;
    }
    out.resize(text.size());
    char* written = out.data();
    for (std::size_t i = 0; i < text.size(); ++i)
        written[i] = static_cast<char>(text[i]);
}

}  // namespace

HRESULT CXmlNode::appendNewElement(CXmlTextArg qualifiedName, CXmlTextArg namespaceURI,
                                   std::span<const NewAttribute> attributes, CXmlNode* created)
{
    if (!m_ref)
        return E_POINTER;
    // The texts of one element after another go through the same strings,
    // so that a document built element by element allocates no text twice.
    thread_local std::string name;
    // Each thread has its own set, as different documents may be built on different threads at
    // once. The next call on the thread overwrites the contents.
    thread_local std::string uri;
    thread_local std::vector<std::pair<std::string, std::string>> texts;
    // The size must match exactly, because the whole vector is passed on: pairs left from an
    // element with more attributes would end up on this one.
    texts.resize(attributes.size());
    for (std::size_t i = 0; i < attributes.size(); ++i) {
        AssignUtf8(texts[i].first, attributes[i].first);
        AssignUtf8(texts[i].second, attributes[i].second);
    }
    AssignUtf8(name, qualifiedName.view());
    AssignUtf8(uri, namespaceURI.view());
    xmlNodePtr element = nullptr;
    const HRESULT hr = CXmlTreeEdit::AppendNewElement(*m_ref, name, uri, texts, element);
    // A handle is made only for a caller that asks for one. On failure *created keeps its old
    // value.
    if (SUCCEEDED(hr) && created != nullptr)
        *created = CXmlNode(CXmlNodeRef::For(element, m_ref->Tree()));
    return hr;
}

HRESULT CXmlNode::insertBefore(const CXmlNode& child, const CXmlNode& referenceChild)
{
    if (!m_ref || !child.m_ref)
        return E_POINTER;
    // A declaration has no place among the children, so nothing can be put before it.
    if (referenceChild.m_ref && referenceChild.m_ref->IsDeclaration())
        return E_FAIL;
    return CXmlTreeEdit::InsertChild(*m_ref, *child.m_ref,
                                     referenceChild.m_ref ? referenceChild.m_ref->Node() : nullptr);
}

HRESULT CXmlNode::removeChild(const CXmlNode& child)
{
    if (!m_ref || !child.m_ref)
        return E_POINTER;
    return CXmlTreeEdit::RemoveChild(*m_ref, *child.m_ref);
}

HRESULT CXmlNode::replaceChild(const CXmlNode& newChild, const CXmlNode& oldChild)
{
    if (!m_ref || !newChild.m_ref || !oldChild.m_ref)
        return E_POINTER;
    // A node replacing itself must stop here, since the steps below would insert it before itself
    // and then take it out.
    if (newChild == oldChild)
        return S_OK;
    // Checked before the tree is touched, so a node that is no child of this one changes nothing.
    if (oldChild.m_ref->IsDeclaration() || oldChild.m_ref->Node()->parent != m_ref->Node())
        return E_INVALIDARG;
    // The new child goes in first because the old one marks the place: a, old, c becomes a, new,
    // old, c and then a, new, c. If the insertion fails, the old child has not been removed.
    const HRESULT inserted = insertBefore(newChild, oldChild);
    if (FAILED(inserted))
        return inserted;
    return removeChild(oldChild);
}

CXmlNode CXmlNode::cloneNode(bool deep) const
{
    if (!m_ref)
        return {};
    xmlNodePtr copy = CXmlTreeEdit::Clone(*m_ref, deep);
    // The handle on the copy shares the source's tree; a null copy gives an empty node.
    return copy ? CXmlNode(CXmlNodeRef::For(copy, m_ref->Tree())) : CXmlNode();
}

CXmlNode CXmlNode::selectSingleNode(CXmlTextArg xpath, HRESULT* hr, std::wstring* error) const
{
    std::vector<std::shared_ptr<CXmlNodeRef>> nodes;
    // The true asks Select() for a single node, where selectNodes() passes false. An empty result
    // can mean no match or a failed query, so a caller who must know which passes hr; it is set
    // for an empty handle too.
    const HRESULT result = m_ref ? CXmlXPath::Select(*m_ref, xpath.view(), true, nodes, error) : E_POINTER;
    if (hr != nullptr)
        *hr = result;
    return nodes.empty() ? CXmlNode() : CXmlNode(nodes.front());
}

CXmlNodeList CXmlNode::selectNodes(CXmlTextArg xpath, HRESULT* hr, std::wstring* error) const
{
    CXmlNodeList list;
    // The matches go straight into the list that is returned. An empty handle gives an empty list
    // and E_POINTER.
    const HRESULT result = m_ref ? CXmlXPath::Select(*m_ref, xpath.view(), false, list.m_items, error) : E_POINTER;
    if (hr != nullptr)
        *hr = result;
    return list;
}
