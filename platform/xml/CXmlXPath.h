// XPath 1.0 selection of nodes with the prefixes a document's selection
// namespaces bind. Private to platform/xml.
#pragma once

#include "platform/com/HResult.h"
#include "platform/xml/CXmlNodeRef.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace XmlImpl {

class CXmlXPath {
public:
    // The nodes the expression selects from the context node, in document
    // order (only the first when first is set). S_OK when some matched,
    // S_FALSE when none did, E_FAIL (with the message) when the expression is
    // wrong, uses an unbound prefix or gives no node-set.
    static HRESULT Select(const CXmlNodeRef& context, std::wstring_view expression, bool first,
                          std::vector<std::shared_ptr<CXmlNodeRef>>& nodes, std::wstring* error);
};

}  // namespace XmlImpl
