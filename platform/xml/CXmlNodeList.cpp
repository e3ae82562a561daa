/*
 * Serves two kinds of list through one interface: a list without a parent answers from its stored
 * references, while a live one answers from a snapshot of child pointers that is rebuilt once the
 * tree's generation has moved on.
 */
#include "platform/xml/CXmlNodeList.h"

#include "platform/xml/CXmlNodeRef.h"

using namespace XmlImpl;

const std::vector<void*>& CXmlNodeList::Children() const
{
    const std::uint64_t generation = m_parent->Tree()->Generation();
    if (generation != m_childrenGeneration) {
        m_children.clear();
        for (xmlNodePtr child = m_parent->Node()->children; child; child = child->next)
            m_children.push_back(child);
        m_childrenGeneration = generation;
    }
    return m_children;
}

LONG CXmlNodeList::length() const
{
    return static_cast<LONG>(m_parent ? Children().size() : m_items.size());
}

CXmlNode CXmlNodeList::item(LONG index) const
{
    if (index < 0)
        return {};
    const auto position = static_cast<std::size_t>(index);
    if (!m_parent)
        return position < m_items.size() ? CXmlNode(m_items[position]) : CXmlNode();
    const std::vector<void*>& children = Children();
    if (position >= children.size())
        return {};
    // The snapshot owns no nodes, so its pointers may be used only after Children() has compared
    // generations.
    return CXmlNode(CXmlNodeRef::For(static_cast<xmlNodePtr>(children[position]), m_parent->Tree()));
}
