// What a load or a validation reports: the parse-error object of the
// document. An error code of 0 means no error.
#pragma once

#include "platform/win/WinTypes.h"

#include <string>

struct CXmlParseError {
    // Codes of errors that libxml2 reports are 0xC00C0000 plus libxml2's own
    // error number (xmlParserErrors); the few failures found before libxml2
    // runs use the platform's result codes (file not found, general failure).
    LONG errorCode = 0;
    std::wstring reason;  // the message, without a trailing line break
    LONG line = 0;  // 1-based; 0 when the error has no place in a source text
    LONG linepos = 0;  // 1-based character position in the line; 0 when unknown
    std::wstring srcText;  // the text of the source line, when known
    std::wstring url;  // the file a load read, when it read one

    bool failed() const { return errorCode != 0; }
};

// The code of an error that libxml2 reported with its own error number.
constexpr LONG XmlErrorCodeFromLibxml(int libxmlCode)
{
    return static_cast<LONG>(0xC00C0000u | (static_cast<unsigned>(libxmlCode) & 0xFFFFu));
}
