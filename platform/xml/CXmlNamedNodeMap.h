// The attributes of an element, live: lookups and changes go straight to the
// element. Namespace declarations written as attributes (xmlns, xmlns:p)
// appear here as the platform's DOM shows them; setting such an attribute
// declares the namespace on the element.
#pragma once

#include "platform/win/WinTypes.h"
#include "platform/xml/CXmlNode.h"

#include <memory>

class CXmlNamedNodeMap {
public:
    CXmlNamedNodeMap() = default;

    LONG length() const;
    CXmlNode item(LONG index) const;
    // By qualified name ("fdt:storageState"); an empty node when absent.
    CXmlNode getNamedItem(CXmlTextArg name) const;
    // By local name and namespace URI.
    CXmlNode getQualifiedItem(CXmlTextArg baseName, CXmlTextArg namespaceURI) const;
    // Puts an attribute node on the element, replacing one of the same name
    // and namespace. The attribute may come from another document. Fails with
    // E_INVALIDARG for a node that is no attribute and E_FAIL for an attribute
    // that another element holds.
    HRESULT setNamedItem(const CXmlNode& attribute);
    // Takes the attribute off the element; S_FALSE when there is none.
    HRESULT removeNamedItem(CXmlTextArg name);

private:
    friend class CXmlNode;
    std::shared_ptr<XmlImpl::CXmlNodeRef> m_element;
};
