/*
 * Shows an element's attributes as one list: first the written xmlns declarations, which libxml2
 * keeps on nsDef, then the ordinary attributes on properties. No position is stored, so each call
 * walks those lists again and an index holds only until the next change. A lookup returns a handle
 * on the attribute it found or, for a declaration, one made from the element and the prefix; both
 * changing methods hand over to CXmlTreeEdit. Without an element the map reads as empty and
 * refuses changes with E_POINTER.
 */
#include "platform/xml/CXmlNamedNodeMap.h"

#include "platform/xml/CXmlNodeRef.h"
#include "platform/xml/CXmlTreeEdit.h"
#include "platform/xml/XmlUtf8.h"

#include <optional>

using namespace XmlImpl;

namespace {

// The namespace declarations that count as attributes: those written in a
// text or set as xmlns attributes, not those the layer made.
template <typename Visit>
bool ForEachWrittenDeclaration(const xmlNode* element, Visit visit)
{
    // The visitor returns true to end the walk, so one that counts must return false throughout.
    for (xmlNsPtr ns = element->nsDef; ns; ns = ns->next) {
        if (!IsLayerDeclaration(ns) && visit(ns))
            return true;
    }
    return false;
}

// A default declaration gives nullopt, which CXmlNode::nodeName() later turns into plain "xmlns".
std::optional<std::string> PrefixOf(const xmlNs* ns)
{
    return ns->prefix ? std::optional<std::string>(std::string(XmlView(ns->prefix))) : std::nullopt;
}

}  // namespace

LONG CXmlNamedNodeMap::length() const
{
    if (!m_element)
        return 0;
    LONG count = 0;
    // With xmlns="u", xmlns:p="v" and p:x="1" on the element the length is 3: two from here, one
    // from the loop below.
    ForEachWrittenDeclaration(m_element->Node(), [&count](xmlNsPtr) {
        ++count;
        return false;
    });
    for (xmlAttrPtr attribute = m_element->Node()->properties; attribute; attribute = attribute->next)
        ++count;
    return count;
}

CXmlNode CXmlNamedNodeMap::item(LONG index) const
{
    if (!m_element || index < 0)
        return {};
    std::optional<CXmlNode> found;
    // One index counts down across both lists. With two declarations, index 2 arrives at the loop
    // below as 0 and picks the first ordinary attribute.
    ForEachWrittenDeclaration(m_element->Node(), [&](xmlNsPtr ns) {
        if (index-- != 0)
            return false;
        found = CXmlNode(CXmlNodeRef::ForDeclaration(m_element, PrefixOf(ns)));
        return true;
    });
    if (found)
        return *found;
    for (xmlAttrPtr attribute = m_element->Node()->properties; attribute; attribute = attribute->next) {
        if (index-- == 0)
            return CXmlNode(CXmlNodeRef::For(reinterpret_cast<xmlNodePtr>(attribute), m_element->Tree()));
    }
    return {};
}

CXmlNode CXmlNamedNodeMap::getNamedItem(CXmlTextArg name) const
{
    if (!m_element)
        return {};
    const std::string wanted = ToUtf8(name.view());
    for (xmlAttrPtr attribute = m_element->Node()->properties; attribute; attribute = attribute->next) {
        auto node = reinterpret_cast<xmlNodePtr>(attribute);
        if (CXmlTreeEdit::QualifiedName(node) == wanted)
            return CXmlNode(CXmlNodeRef::For(node, m_element->Tree()));
    }
    std::optional<CXmlNode> found;
    ForEachWrittenDeclaration(m_element->Node(), [&](xmlNsPtr ns) {
        const std::string declared = ns->prefix ? "xmlns:" + std::string(XmlView(ns->prefix)) : std::string("xmlns");
        if (declared != wanted)
            return false;
        found = CXmlNode(CXmlNodeRef::ForDeclaration(m_element, PrefixOf(ns)));
        return true;
    });
    return found ? *found : CXmlNode();
}

CXmlNode CXmlNamedNodeMap::getQualifiedItem(CXmlTextArg baseName, CXmlTextArg namespaceURI) const
{
    if (!m_element)
        return {};
    const std::string local = ToUtf8(baseName.view());
    const std::string uri = ToUtf8(namespaceURI.view());
    for (xmlAttrPtr attribute = m_element->Node()->properties; attribute; attribute = attribute->next) {
        // No namespace counts as the empty URI, so an empty namespaceURI finds unqualified
        // attributes. Declarations are not searched here.
        const std::string_view href = attribute->ns ? XmlView(attribute->ns->href) : std::string_view();
        if (XmlView(attribute->name) == local && href == uri)
            return CXmlNode(CXmlNodeRef::For(reinterpret_cast<xmlNodePtr>(attribute), m_element->Tree()));
    }
    return {};
}

HRESULT CXmlNamedNodeMap::setNamedItem(const CXmlNode& attribute)
{
    if (!m_element || !attribute.m_ref)
        return E_POINTER;
    return CXmlTreeEdit::SetAttribute(*m_element, *attribute.m_ref);
}

HRESULT CXmlNamedNodeMap::removeNamedItem(CXmlTextArg name)
{
    if (!m_element)
        return E_POINTER;
    return CXmlTreeEdit::RemoveAttribute(*m_element, ToUtf8(name.view()));
}
