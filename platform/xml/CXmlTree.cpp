/*
 * Owns a libxml2 document together with what xmlFreeDoc would not reach: nodes taken out of the
 * tree and namespaces declared on no element. A change of children takes a new number from a
 * counter shared by the process. Text positions are collected unordered, sorted once by Seal and
 * then found by binary search, so Find and Forget need a sealed list.
 */
#include "platform/xml/CXmlTree.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <new>

namespace XmlImpl {

namespace {

// Shared by all trees, so that a number never stands for two states.
std::atomic<std::uint64_t> g_nextGeneration{1};

std::uint64_t NextGeneration()
{
    // The atomic addition alone makes the numbers distinct. No other data is handed over through
    // the counter, so relaxed order is enough.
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
    // Orphans go before the document, because their strings may lie in the document's dictionary,
    // which xmlFreeDoc releases.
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
    return m_positions.Find(element);
}

void CXmlTextPositions::Seal()
{
    // Stable, so that of two entries of one node the later stays last.
    std::stable_sort(m_entries.begin(), m_entries.end(),
                     [](const Entry& a, const Entry& b) { return std::less<const xmlNode*>()(a.element, b.element); });
    // Runs from the back, so the later of two equal entries is kept. A1 A2 B1 leaves A2 B1 packed
    // at the end of the array, and last.base() points at A2; the erase then drops what lies in
    // front.
    auto last = std::unique(m_entries.rbegin(), m_entries.rend(),
                            [](const Entry& a, const Entry& b) { return a.element == b.element; });
    m_entries.erase(m_entries.begin(), last.base());
    m_entries.shrink_to_fit();
}

std::vector<CXmlTextPositions::Entry>::const_iterator CXmlTextPositions::Lookup(const xmlNode* element) const
{
    auto it = std::lower_bound(m_entries.begin(), m_entries.end(), element, [](const Entry& entry, const xmlNode* key) {
        return std::less<const xmlNode*>()(entry.element, key);
    });
    // lower_bound gives the first entry that is not less, which may be another node's, hence the
    // test for equality.
    return it != m_entries.end() && it->element == element ? it : m_entries.end();
}

const CXmlTextPosition* CXmlTextPositions::Find(const xmlNode* element) const
{
    auto it = Lookup(element);
    return it == m_entries.end() ? nullptr : &it->position;
}

void CXmlTextPositions::Forget(const xmlNode* element)
{
    auto it = Lookup(element);
    // Erasing keeps the order, and Seal left one entry per node, so the list stays searchable and
    // the node is gone.
    if (it != m_entries.end())
        m_entries.erase(it);
}

}  // namespace XmlImpl
