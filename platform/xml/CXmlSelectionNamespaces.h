// The SelectionNamespaces text of a document: namespace declarations as in a
// start tag, xmlns:def="x-schema:Foo.xml" xmlns:fdt="...", that bind the
// prefixes of XPath expressions. Private to platform/xml.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace XmlImpl {

class CXmlSelectionNamespaces {
public:
    using Bindings = std::vector<std::pair<std::string, std::string>>;  // (prefix, URI), UTF-8

    // False for a text that is no such list. A default declaration
    // (xmlns="...") is accepted and ignored: XPath 1.0 has no default
    // namespace. Quotes may be single or double; the five predefined entity
    // references and character references are read in values.
    static bool Parse(std::wstring_view text, Bindings& bindings);
};

}  // namespace XmlImpl
