// Looks into a document text that a builder handed out: how many nodes an
// XPath selects, an attribute of the first of them, and the local names of
// a node's element children, under the prefixes the tests use.
#pragma once

#include <string>
#include <vector>

#include "platform/com/CComBSTR.h"
#include "platform/xml/CXmlDocument.h"
#include "platform/xml/CXmlNamedNodeMap.h"
#include "platform/xml/CXmlNodeList.h"

namespace fdttest {

class DocumentProbe {
public:
    // def: the document's own namespace, fdt: the data types.
    DocumentProbe(const CComBSTR& text, const wchar_t* ownNamespace)
    {
        m_document = CXmlDocument::create();
        m_loaded = m_document.loadXML(text.m_str);
        const std::wstring selection = std::wstring(L"xmlns:def=\"") + ownNamespace +
                                       L"\" xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\""
                                       L" xmlns:pi=\"x-schema:FDTProfibusIdentSchema.xml\""
                                       L" xmlns:ffm=\"x-schema:FdtFFH1ManagementSchema.xml\""
                                       L" xmlns:appId=\"x-schema:FDTApplicationIdSchema.xml\""
                                       L" xmlns:func=\"x-schema:DTMFunctionsSchema.xml\"";
        m_document.setProperty(L"SelectionNamespaces", selection.c_str());
        m_document.setProperty(L"SelectionLanguage", L"XPath");
    }

    bool Loaded() const { return m_loaded; }

    long Count(const wchar_t* xpath) const { return m_document.selectNodes(xpath).length(); }

    // The attribute's text on the first node the XPath selects; "<none>"
    // when there is no such node or attribute.
    std::wstring Attribute(const wchar_t* xpath, const wchar_t* name) const
    {
        const CXmlNode node = m_document.selectSingleNode(xpath);
        if (node.isNull())
            return L"<none>";
        const CXmlNode attribute = node.attributes().getNamedItem(name);
        return attribute.isNull() ? L"<none>" : attribute.nodeValue();
    }

    // The qualified names of the element children of the first node the
    // XPath selects, in document order.
    std::vector<std::wstring> Children(const wchar_t* xpath) const
    {
        std::vector<std::wstring> names;
        const CXmlNode node = m_document.selectSingleNode(xpath);
        if (node.isNull())
            return names;
        const CXmlNodeList children = node.childNodes();
        for (long i = 0; i < children.length(); ++i) {
            if (children.item(i).nodeType() == NODE_ELEMENT)
                names.push_back(children.item(i).nodeName());
        }
        return names;
    }

private:
    CXmlDocument m_document;
    bool m_loaded = false;
};

}  // namespace fdttest
