// What a CXmlNode handle holds: the libxml2 node, the tree it lives in and
// the document object that owns that tree. Private to platform/xml.
//
// There is at most one reference object per libxml2 node (found through the
// node's _private field), so a node that moves to another tree is re-homed
// by updating that one object. A namespace declaration written as an
// attribute has no libxml2 node of its own; its reference names the element
// and the declared prefix instead.
#pragma once

#include "platform/xml/CXmlTree.h"

#include <libxml/tree.h>

#include <memory>
#include <optional>
#include <string>

namespace XmlImpl {

class CXmlDocumentImpl;

class CXmlNodeRef : public std::enable_shared_from_this<CXmlNodeRef> {
public:
    // The reference of a node of the tree (elements, attributes, character
    // nodes, the document node itself).
    static std::shared_ptr<CXmlNodeRef> For(xmlNodePtr node, const std::shared_ptr<CXmlTree>& tree);
    // A namespace declaration (prefix none for xmlns="...") of an element.
    static std::shared_ptr<CXmlNodeRef> ForDeclaration(const std::shared_ptr<CXmlNodeRef>& element,
                                                       std::optional<std::string> prefix);

    bool IsDeclaration() const { return m_declarationOwner != nullptr; }
    xmlNodePtr Node() const { return m_node; }
    // A declaration follows its element wherever that goes.
    const std::shared_ptr<CXmlTree>& Tree() const { return m_declarationOwner ? m_declarationOwner->Tree() : m_tree; }
    const std::shared_ptr<CXmlDocumentImpl>& Document() const
    {
        return m_declarationOwner ? m_declarationOwner->Document() : m_document;
    }

    // For a declaration: the element and the prefix.
    const std::shared_ptr<CXmlNodeRef>& DeclarationOwner() const { return m_declarationOwner; }
    const std::optional<std::string>& DeclaredPrefix() const { return m_declaredPrefix; }
    // The declaration itself, when the element still has it.
    xmlNsPtr Declaration() const;

    // After a node moved to another tree: every reference inside the moved
    // sub-tree now belongs to that tree.
    static void Rehome(xmlNodePtr subtree, const std::shared_ptr<CXmlTree>& tree);

private:
    CXmlNodeRef() = default;
    static void Release(CXmlNodeRef* ref);
    void SetTree(const std::shared_ptr<CXmlTree>& tree);

    xmlNodePtr m_node = nullptr;
    std::shared_ptr<CXmlTree> m_tree;
    std::shared_ptr<CXmlDocumentImpl> m_document;
    std::shared_ptr<CXmlNodeRef> m_declarationOwner;
    std::optional<std::string> m_declaredPrefix;
};

// Whether a namespace declaration was made by the layer (for a created node)
// rather than written in a text or set as an xmlns attribute. Such
// declarations are not shown as attributes and are dropped where the same
// binding is in scope anyway.
bool IsLayerDeclaration(const xmlNs* ns);
void MarkLayerDeclaration(xmlNsPtr ns, bool layer);

}  // namespace XmlImpl
