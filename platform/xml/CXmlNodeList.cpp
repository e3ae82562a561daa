#include "platform/xml/CXmlNodeList.h"

#include "platform/xml/CXmlNodeRef.h"

using namespace XmlImpl;

LONG CXmlNodeList::length() const
{
    if (!m_parent)
        return static_cast<LONG>(m_items.size());
    LONG count = 0;
    for (const xmlNode* child = m_parent->Node()->children; child; child = child->next)
        ++count;
    return count;
}

CXmlNode CXmlNodeList::item(LONG index) const
{
    if (index < 0)
        return {};
    if (!m_parent)
        return static_cast<std::size_t>(index) < m_items.size() ? CXmlNode(m_items[static_cast<std::size_t>(index)]) : CXmlNode();
    for (xmlNodePtr child = m_parent->Node()->children; child; child = child->next) {
        if (index-- == 0)
            return CXmlNode(CXmlNodeRef::For(child, m_parent->Tree()));
    }
    return {};
}
