// A list of nodes: the result of an XPath selection (fixed when selected) or
// the children of a node (live). Positions count from 0.
#pragma once

#include "platform/win/WinTypes.h"
#include "platform/xml/CXmlNode.h"

#include <memory>
#include <vector>

class CXmlNodeList
{
public:
    CXmlNodeList() = default;

    LONG length() const;
    // The node at the position; an empty node beyond the end.
    CXmlNode item(LONG index) const;

private:
    friend class CXmlNode;
    friend class CXmlDocument;

    std::vector<std::shared_ptr<XmlImpl::CXmlNodeRef>> m_items;  // a selection
    std::shared_ptr<XmlImpl::CXmlNodeRef> m_parent;              // or the parent of live children
};
