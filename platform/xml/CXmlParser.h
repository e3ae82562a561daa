// Parsing a text into a libxml2 document, safely: no DTD is loaded, no
// entity is expanded or fetched, nothing goes to the network, and errors are
// collected rather than printed. Private to platform/xml.
#pragma once

#include "platform/xml/CXmlParseError.h"
#include "platform/xml/CXmlTree.h"

#include <libxml/tree.h>

#include <string>
#include <string_view>

namespace XmlImpl {

class CXmlParser {
public:
    struct Options {
        // The text is UTF-8 already: an encoding its declaration names is
        // ignored. Otherwise the declaration or byte-order mark decides.
        bool decoded = true;
        bool preserveWhiteSpace = false;
        // The file the text came from, for messages.
        std::string url;
    };

    // The document, or null with the error filled in. positions receives
    // where each element's start tag ended.
    static xmlDocPtr Parse(std::string_view text, const Options& options, CXmlTextPositions& positions,
                           CXmlParseError& error);
};

}  // namespace XmlImpl
