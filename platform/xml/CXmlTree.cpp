#include "platform/xml/CXmlTree.h"

#include <atomic>
#include <new>

namespace XmlImpl {

namespace {

// Shared by all trees, so that a number never stands for two states.
std::atomic<std::uint64_t> g_nextGeneration{1};

std::uint64_t NextGeneration()
{
    return g_nextGeneration.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

CXmlTree::CXmlTree(xmlDocPtr doc, std::weak_ptr<CXmlDocumentImpl> owner)
    : m_doc(doc), m_owner(std::move(owner)), m_generation(NextGeneration())
{
    if (m_doc == nullptr) {
        m_doc = xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"));
        if (m_doc == nullptr)
            throw std::bad_alloc();
        m_doc->standalone = -1;  // no declaration to write back
    }
    // Serialise characters as they are: libxml2 writes attribute characters
    // beyond ASCII as references when the document names no encoding.
    if (m_doc->encoding == nullptr)
        m_doc->encoding = xmlStrdup(reinterpret_cast<const xmlChar*>("UTF-8"));
}

CXmlTree::~CXmlTree()
{
    for (xmlNodePtr orphan : m_orphans) {
        if (orphan->type == XML_ATTRIBUTE_NODE)
            xmlFreeProp(reinterpret_cast<xmlAttrPtr>(orphan));
        else
            xmlFreeNode(orphan);
    }
    for (xmlNsPtr ns : m_floatingNamespaces)
        xmlFreeNs(ns);
    xmlFreeDoc(m_doc);
}

void CXmlTree::ChildrenChanged()
{
    m_generation = NextGeneration();
}

xmlNsPtr CXmlTree::FloatingNamespace(const xmlChar* href, const xmlChar* prefix)
{
    xmlNsPtr ns = xmlNewNs(nullptr, href, prefix);
    if (ns == nullptr)
        throw std::bad_alloc();
    m_floatingNamespaces.push_back(ns);
    return ns;
}

const CXmlTextPosition* CXmlTree::PositionOf(const xmlNode* element) const
{
    auto it = m_positions.find(element);
    return it == m_positions.end() ? nullptr : &it->second;
}

}  // namespace XmlImpl
