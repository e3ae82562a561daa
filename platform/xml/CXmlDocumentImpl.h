// The state behind a CXmlDocument handle. Private to platform/xml.
#pragma once

#include "platform/xml/CXmlParseError.h"
#include "platform/xml/CXmlSchemaCache.h"
#include "platform/xml/CXmlTree.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace XmlImpl {

class CXmlDocumentImpl : public std::enable_shared_from_this<CXmlDocumentImpl> {
public:
    // The current tree; a load replaces it.
    std::shared_ptr<CXmlTree> tree;

    bool async = true;
    bool validateOnParse = true;
    bool resolveExternals = true;
    bool preserveWhiteSpace = false;
    bool newParser = false;
    std::wstring selectionLanguage = L"XPath";
    std::wstring selectionNamespacesText;
    // (prefix, namespace URI) pairs, UTF-8, from the SelectionNamespaces text.
    std::vector<std::pair<std::string, std::string>> selectionNamespaces;

    CXmlSchemaCache schemas;
    CXmlParseError parseError;

    // Replaces the tree by a new one holding the document (empty when null).
    void ReplaceTree(xmlDocPtr doc);
};

}  // namespace XmlImpl
