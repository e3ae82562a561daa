// A node of an XML document, shaped like the DOM node the XML layer calls:
// names, namespace, value and text, attributes, children, tree changes,
// cloning and XPath selection.
//
// A CXmlNode is a counted handle: copies refer to the same node, and a handle
// keeps its node and the node's document alive, so a node held after its
// document object was dropped (or after the document loaded a new text) stays
// valid. An empty handle (isNull) stands for "no node"; its getters answer
// empty values and its changes fail with E_POINTER.
//
// Texts are wide at this surface and UTF-8 inside libxml2.
#pragma once

#include "platform/com/HResult.h"
#include "platform/xml/CXmlTextArg.h"

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace XmlImpl {
class CXmlNodeRef;
struct CXmlHandles;
}  // namespace XmlImpl

class CXmlDocument;
class CXmlNodeList;
class CXmlNamedNodeMap;

// The node types, numbered as the platform's DOM numbers them.
enum DOMNodeType {
    NODE_INVALID = 0,
    NODE_ELEMENT = 1,
    NODE_ATTRIBUTE = 2,
    NODE_TEXT = 3,
    NODE_CDATA_SECTION = 4,
    NODE_ENTITY_REFERENCE = 5,
    NODE_ENTITY = 6,
    NODE_PROCESSING_INSTRUCTION = 7,
    NODE_COMMENT = 8,
    NODE_DOCUMENT = 9,
    NODE_DOCUMENT_TYPE = 10,
    NODE_DOCUMENT_FRAGMENT = 11,
    NODE_NOTATION = 12
};

class CXmlNode {
public:
    CXmlNode() = default;

    bool isNull() const { return !m_ref; }
    explicit operator bool() const { return !isNull(); }
    // Two handles of the same node compare equal.
    bool operator==(const CXmlNode& other) const;

    DOMNodeType nodeType() const;
    // The qualified name ("fdt:CommunicationData"); "#text", "#comment",
    // "#cdata-section" or "#document" for nodes without a name.
    std::wstring nodeName() const;
    // The name without its prefix.
    std::wstring baseName() const;
    std::wstring prefix() const;
    std::wstring namespaceURI() const;

    // The value of an attribute, text, comment, CDATA section or processing
    // instruction; the empty text for elements and documents (which have none).
    std::wstring nodeValue() const;
    // Fails with E_FAIL on nodes without a value (elements, documents).
    HRESULT setNodeValue(CXmlTextArg value);
    // The text of the node and all its descendants, in document order.
    // References to entities declared in the document add nothing: the layer
    // never expands entities.
    std::wstring text() const;
    // Replaces the content: an element's children by one text node, an
    // attribute's value, a character node's text.
    HRESULT setText(CXmlTextArg text);

    // The node's own serialisation (for an attribute: name="value").
    std::wstring xml() const;

    // The attribute map of an element (namespace declarations written in the
    // text count as attributes named xmlns or xmlns:prefix); empty otherwise.
    CXmlNamedNodeMap attributes() const;
    // The qualified names and values of an element's attributes in document
    // order, as attributes().getNamedItem(name).nodeValue() gives them, in one
    // pass (namespace declarations are left out); empty for other nodes. The
    // list's storage is reused, so that reading many rows allocates little.
    void attributeTexts(std::vector<std::pair<std::wstring, std::wstring>>& texts) const;
    // The children, live: the list follows later changes of the node.
    CXmlNodeList childNodes() const;
    CXmlNode firstChild() const;
    CXmlNode lastChild() const;
    CXmlNode previousSibling() const;
    CXmlNode nextSibling() const;
    // The parent; none for the document, for an attribute and for a node
    // that is in no tree.
    CXmlNode parentNode() const;
    bool hasChildNodes() const;
    CXmlDocument ownerDocument() const;

    // Tree changes. A node that is somewhere else (in this tree, or in another
    // document) moves; namespaces it uses are declared where it lands unless
    // they are in scope there already. Fails with E_INVALIDARG for a child that
    // cannot go there (an attribute, a document, an ancestor of the parent, a
    // second document element) and E_FAIL when the reference node is no child.
    HRESULT appendChild(const CXmlNode& child);
    HRESULT insertBefore(const CXmlNode& child, const CXmlNode& referenceChild);
    HRESULT removeChild(const CXmlNode& child);
    HRESULT replaceChild(const CXmlNode& newChild, const CXmlNode& oldChild);
    // An unprefixed attribute name of a new element and its value.
    using NewAttribute = std::pair<std::wstring_view, std::wstring_view>;
    // Makes an element as the document's createNode makes it, with the given
    // attributes (in no namespace; a later one of the same name replaces an
    // earlier one), and appends it as the last child: the tree that
    // createNode, an attribute node per value and appendChild give, in one
    // step and without a handle per node, for documents built element by
    // element. Fails with E_INVALIDARG, making nothing, for a name that is no
    // XML name, a prefixed or xmlns attribute name, or a place where appendChild
    // refuses an element. created (when given) receives the new element.
    HRESULT appendNewElement(CXmlTextArg qualifiedName, CXmlTextArg namespaceURI,
                             std::span<const NewAttribute> attributes, CXmlNode* created = nullptr);
    // A copy that belongs to the same document and has no parent; deep copies
    // the descendants as well. Attributes are always copied with an element.
    CXmlNode cloneNode(bool deep) const;

    // XPath 1.0 with this node as the context node and the prefixes of the
    // document's SelectionNamespaces. hr (when given) receives S_OK when a node
    // matched, S_FALSE when none did and E_FAIL when the expression (or a
    // prefix in it) is wrong or does not give nodes; the message of a failure
    // goes to error when given.
    CXmlNode selectSingleNode(CXmlTextArg xpath, HRESULT* hr = nullptr, std::wstring* error = nullptr) const;
    CXmlNodeList selectNodes(CXmlTextArg xpath, HRESULT* hr = nullptr, std::wstring* error = nullptr) const;

private:
    friend struct XmlImpl::CXmlHandles;
    friend class CXmlDocument;
    friend class CXmlNodeList;
    friend class CXmlNamedNodeMap;
    friend class CXmlSchemaCache;
    explicit CXmlNode(std::shared_ptr<XmlImpl::CXmlNodeRef> ref) : m_ref(std::move(ref)) { }

    std::shared_ptr<XmlImpl::CXmlNodeRef> m_ref;
};

// What a node hands out, so that one include serves its callers.
#include "platform/xml/CXmlNamedNodeMap.h"
#include "platform/xml/CXmlNodeList.h"
