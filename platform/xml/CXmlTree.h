// One document tree: the libxml2 document together with every node that was
// ever part of it. Private to platform/xml.
//
// Nodes taken out of the tree are never freed while the tree lives: they are
// kept as orphans (roots of detached sub-trees) and freed with the tree. So a
// handle, which keeps its tree alive, can never point at freed memory. A
// document that loads a new text gets a new tree; handles of the old one keep
// the old tree alive.
#pragma once

#include "platform/win/WinTypes.h"

#include <libxml/tree.h>

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

namespace XmlImpl {

class CXmlDocumentImpl;

// Where an element's start tag ended in the loaded text.
struct CXmlTextPosition {
    LONG line = 0;
    LONG column = 0;
};

// The places of a loaded text's elements: noted one after another while the
// text is parsed, ordered by node once the parse is done, looked up only
// when a validation error is reported. One flat array, so that loading a
// large document costs no allocation per element.
class CXmlTextPositions {
public:
    void Note(const xmlNode* element, CXmlTextPosition position) { m_entries.push_back({element, position}); }
    void Clear() { m_entries.clear(); }
    // Orders the entries for lookup; a node noted twice keeps its last place.
    void Seal();
    const CXmlTextPosition* Find(const xmlNode* element) const;
    void Forget(const xmlNode* element);

private:
    struct Entry {
        const xmlNode* element;
        CXmlTextPosition position;
    };
    std::vector<Entry>::const_iterator Lookup(const xmlNode* element) const;
    std::vector<Entry> m_entries;
};

class CXmlTree {
public:
    // Takes ownership of the document (a new empty one when null).
    explicit CXmlTree(xmlDocPtr doc, std::weak_ptr<CXmlDocumentImpl> owner);
    ~CXmlTree();
    CXmlTree(const CXmlTree&) = delete;
    CXmlTree& operator=(const CXmlTree&) = delete;

    xmlDocPtr Doc() const { return m_doc; }
    xmlNodePtr DocNode() const { return reinterpret_cast<xmlNodePtr>(m_doc); }
    const std::weak_ptr<CXmlDocumentImpl>& Owner() const { return m_owner; }

    // Every change of a child list in this tree takes a number that no tree
    // has had before, so that a list that copied the children under one
    // number knows whether its copy still holds.
    std::uint64_t Generation() const { return m_generation; }
    void ChildrenChanged();

    // A node (or attribute) that is in no tree now but belongs to this one.
    void AddOrphan(xmlNodePtr node) { m_orphans.insert(node); }
    void RemoveOrphan(xmlNodePtr node) { m_orphans.erase(node); }

    // A namespace for an attribute that is in no element yet; it lives as long
    // as the tree. The attribute gets a declared one when it is put on an
    // element.
    xmlNsPtr FloatingNamespace(const xmlChar* href, const xmlChar* prefix);

    // Positions as the parser noted them (sealed here).
    void SetPositions(CXmlTextPositions positions)
    {
        m_positions = std::move(positions);
        m_positions.Seal();
    }
    const CXmlTextPosition* PositionOf(const xmlNode* element) const;
    // A node that left for another tree has no place in this tree's text.
    void ForgetPosition(const xmlNode* element) { m_positions.Forget(element); }

private:
    xmlDocPtr m_doc;
    std::weak_ptr<CXmlDocumentImpl> m_owner;
    std::unordered_set<xmlNodePtr> m_orphans;
    std::vector<xmlNsPtr> m_floatingNamespaces;
    CXmlTextPositions m_positions;
    std::uint64_t m_generation;
};

}  // namespace XmlImpl
