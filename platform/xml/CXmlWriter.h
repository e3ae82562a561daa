// The text form of documents and nodes, as the platform's DOM writes it: no
// declaration unless the loaded text had one, double quotes, no added
// indentation, characters as they are. Private to platform/xml.
#pragma once

#include <libxml/tree.h>

#include <string>
#include <string_view>

namespace XmlImpl {

class CXmlWriter {
public:
    static std::string DocumentText(xmlDocPtr doc);
    // The same text decoded into wide characters, written straight from the
    // tree into the caller's buffer (its room is kept from call to call).
    static void DocumentWideText(xmlDocPtr doc, std::wstring& text);
    // A node's own text; an attribute gives name="value".
    static std::string NodeText(xmlNodePtr node);
    // A text as an attribute value between double quotes.
    static std::string EscapedAttributeValue(std::string_view value);
    // A namespace declaration as an attribute: xmlns:p="uri".
    static std::string DeclarationText(const xmlNs* ns);
};

}  // namespace XmlImpl
