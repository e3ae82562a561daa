// Changes of a document tree that keep the layer's promises: no node is freed
// while its tree lives (what leaves the tree becomes an orphan of it), text
// nodes are never merged away, and the namespaces a moved or new node uses
// are declared where it lands. Private to platform/xml.
#pragma once

#include "platform/com/HResult.h"
#include "platform/xml/CXmlNodeRef.h"

#include <libxml/tree.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace XmlImpl {

class CXmlTreeEdit {
public:
    // Puts child under parent, before the reference child (at the end when
    // null). The child may come from anywhere, another document included.
    static HRESULT InsertChild(const CXmlNodeRef& parent, const CXmlNodeRef& child, xmlNodePtr referenceChild);
    // A new element with attributes in no namespace, appended to the parent
    // as its last child (see CXmlNode::appendNewElement).
    static HRESULT AppendNewElement(const CXmlNodeRef& parent, const std::string& qualifiedName,
                                    const std::string& namespaceURI,
                                    const std::vector<std::pair<std::string, std::string>>& attributes,
                                    xmlNodePtr& created);
    static HRESULT RemoveChild(const CXmlNodeRef& parent, const CXmlNodeRef& child);

    // Puts an attribute on an element, replacing one of the same name and
    // namespace; an attribute named xmlns or xmlns:p declares a namespace.
    static HRESULT SetAttribute(const CXmlNodeRef& element, const CXmlNodeRef& attribute);
    // Takes an attribute (or a written namespace declaration) off; S_FALSE
    // when the element has none of that qualified name.
    static HRESULT RemoveAttribute(const CXmlNodeRef& element, const std::string& qualifiedName);

    // An element's or attribute's content becomes one text; a character
    // node's text is replaced; a namespace declaration gets a new URI.
    static HRESULT SetText(const CXmlNodeRef& node, const std::string& text);

    // A copy without parent, an orphan of the node's tree; null for nodes
    // that cannot be copied.
    static xmlNodePtr Clone(const CXmlNodeRef& node, bool deep);

    // Declares a namespace for a new element (a layer declaration on the
    // element itself).
    static void DeclareElementNamespace(xmlNodePtr element, const xmlChar* href, const xmlChar* prefix);

    // A new attribute of the document, in no element, whose value is the text
    // as it is (no entity references are read in it).
    static xmlNodePtr NewAttribute(xmlDocPtr doc, const std::string& name, std::string_view value);

    // The qualified name of an element or attribute, UTF-8.
    static std::string QualifiedName(const xmlNode* node);
    // The text value of an attribute (its children), UTF-8.
    static std::string AttributeValue(const xmlNode* attribute);
};

}  // namespace XmlImpl
