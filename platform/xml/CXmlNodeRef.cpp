/*
 * Keeps one shared reference per libxml2 node by storing a bare back pointer in the node's
 * _private field. For finds or makes the reference, Release clears the back pointer when the last
 * handle goes, and Rehome walks a moved subtree to point the existing references at their new
 * tree. References to namespace declarations bypass that field and search their element's
 * declarations at each call.
 */
#include "platform/xml/CXmlNodeRef.h"

#include "platform/xml/CXmlDocumentImpl.h"
#include "platform/xml/XmlUtf8.h"

namespace XmlImpl {

namespace {

// The marker in a namespace's _private field for declarations of the layer.
char g_layerDeclarationMarker;

template <typename Visit>
void ForEachNodeAndAttribute(xmlNodePtr top, Visit visit)
{
    visit(top);
    // Other types end here: an entity reference's children pointer leads to the entity's
    // declaration, which is no part of the subtree.
    if (top->type != XML_ELEMENT_NODE && top->type != XML_ATTRIBUTE_NODE && top->type != XML_DOCUMENT_NODE)
        return;
    if (top->type == XML_ELEMENT_NODE) {
        for (xmlAttrPtr attribute = top->properties; attribute; attribute = attribute->next)
            ForEachNodeAndAttribute(reinterpret_cast<xmlNodePtr>(attribute), visit);
    }
    for (xmlNodePtr child = top->children; child; child = child->next)
        ForEachNodeAndAttribute(child, visit);
}

}  // namespace

bool IsLayerDeclaration(const xmlNs* ns)
{
    return ns != nullptr && ns->_private == &g_layerDeclarationMarker;
}

void MarkLayerDeclaration(xmlNsPtr ns, bool layer)
{
    ns->_private = layer ? &g_layerDeclarationMarker : nullptr;
}

std::shared_ptr<CXmlNodeRef> CXmlNodeRef::For(xmlNodePtr node, const std::shared_ptr<CXmlTree>& tree)
{
    if (node == nullptr)
        return nullptr;
    if (node->_private != nullptr) {
        // The lock fails once the last handle is gone, even if Release has not run yet. A new
        // reference then takes over the field, which is why Release clears it only while it still
        // points to the object being deleted.
        if (auto existing = static_cast<CXmlNodeRef*>(node->_private)->weak_from_this().lock())
            return existing;
    }
    std::shared_ptr<CXmlNodeRef> ref(new CXmlNodeRef(), &CXmlNodeRef::Release);
    ref->m_node = node;
    ref->SetTree(tree);
    node->_private = ref.get();
    return ref;
}

std::shared_ptr<CXmlNodeRef> CXmlNodeRef::ForDeclaration(const std::shared_ptr<CXmlNodeRef>& element,
                                                         std::optional<std::string> prefix)
{
    std::shared_ptr<CXmlNodeRef> ref(new CXmlNodeRef(), &CXmlNodeRef::Release);
    ref->m_declarationOwner = element;
    ref->m_declaredPrefix = std::move(prefix);
    return ref;
}

void CXmlNodeRef::Release(CXmlNodeRef* ref)
{
    // The node outlives its reference: the reference holds the tree.
    if (ref->m_node != nullptr && ref->m_node->_private == ref)
        ref->m_node->_private = nullptr;
    delete ref;
}

void CXmlNodeRef::SetTree(const std::shared_ptr<CXmlTree>& tree)
{
    m_tree = tree;
    // With the owner already gone, m_document keeps its earlier value.
    if (auto owner = tree->Owner().lock())
        m_document = std::move(owner);
}

xmlNsPtr CXmlNodeRef::Declaration() const
{
    if (!m_declarationOwner)
        return nullptr;
    xmlNodePtr element = m_declarationOwner->Node();
    for (xmlNsPtr ns = element->nsDef; ns; ns = ns->next) {
        const bool samePrefix =
            m_declaredPrefix ? (ns->prefix && XmlView(ns->prefix) == *m_declaredPrefix) : ns->prefix == nullptr;
        if (samePrefix)
            return ns;
    }
    return nullptr;
}

void CXmlNodeRef::Rehome(xmlNodePtr subtree, const std::shared_ptr<CXmlTree>& tree)
{
    ForEachNodeAndAttribute(subtree, [&tree](xmlNodePtr node) {
        // Nodes without a reference need nothing: For gives them a tree when first asked.
        if (node->_private != nullptr)
            static_cast<CXmlNodeRef*>(node->_private)->SetTree(tree);
    });
}

}  // namespace XmlImpl
