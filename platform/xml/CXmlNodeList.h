// A list of nodes: the result of an XPath selection (fixed when selected) or
// the children of a node (live). Positions count from 0.
//
// length and item take constant time: the live list keeps a copy of the
// children and takes a new one only after the tree's child lists changed.
// Like the other handles, one list object serves one thread at a time.
#pragma once

#include "platform/win/WinTypes.h"
#include "platform/xml/CXmlNode.h"

#include <cstdint>
#include <memory>
#include <vector>

class CXmlNodeList {
public:
    CXmlNodeList() = default;

    LONG length() const;
    // The node at the position; an empty node beyond the end.
    CXmlNode item(LONG index) const;

private:
    friend class CXmlNode;
    friend class CXmlDocument;

    // The children as they are now (live lists only).
    const std::vector<void*>& Children() const;

    std::vector<std::shared_ptr<XmlImpl::CXmlNodeRef>> m_items;  // a selection
    std::shared_ptr<XmlImpl::CXmlNodeRef> m_parent;  // or the parent of live children
    // The copy of the live children and the tree's generation it was taken at
    // (0: none taken yet).
    mutable std::vector<void*> m_children;
    mutable std::uint64_t m_childrenGeneration = 0;
};
