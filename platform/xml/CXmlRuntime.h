// The process-wide set-up of libxml2 and the per-operation capture of its
// errors. Private to platform/xml.
#pragma once

#include "platform/xml/CXmlParseError.h"

#include <libxml/xmlerror.h>

#include <optional>
#include <string>
#include <string_view>

namespace XmlImpl {

// Initialises libxml2 once per process (parser, schema types, XPath) and
// installs the entity loader that refuses every external resource. Every
// entry point of the layer calls it first.
void EnsureInitialized();

// The errors libxml2 reports during one operation: the first error (warnings
// are not kept) and how many there were.
class CXmlErrorSink {
public:
    struct Record {
        int code = 0;
        std::string message;
        int line = 0;
        int column = 0;
        const void* node = nullptr;  // the node in error, for validation errors
        std::string file;
    };

    void Report(const xmlError& error);
    bool HasError() const { return m_first.has_value(); }
    const std::optional<Record>& First() const { return m_first; }
    std::wstring FirstMessage() const;

#if LIBXML_VERSION >= 21200
    static void Handler(void* sink, const xmlError* error);
#else
    static void Handler(void* sink, xmlError* error);
#endif

private:
    std::optional<Record> m_first;
};

// While it lives, every libxml2 error raised on this thread goes to the sink
// and none to standard error.
class CXmlErrorScope {
public:
    explicit CXmlErrorScope(CXmlErrorSink& sink);
    ~CXmlErrorScope();
    CXmlErrorScope(const CXmlErrorScope&) = delete;
    CXmlErrorScope& operator=(const CXmlErrorScope&) = delete;

private:
    // This thread's handler settings, found once: the element-by-element
    // builds open a scope per element.
    xmlStructuredErrorFunc* m_structuredSetting;
    void** m_structuredContextSetting;
    xmlGenericErrorFunc* m_genericSetting;
    void** m_genericContextSetting;
    xmlStructuredErrorFunc m_structured;
    void* m_structuredContext;
    xmlGenericErrorFunc m_generic;
    void* m_genericContext;
};

// While it lives, the entity loader lets the schema compiler on this thread
// open the schema documents it imports or includes, as long as they are
// local files. Entities and DTDs inside them stay refused.
class CXmlSchemaFileScope {
public:
    CXmlSchemaFileScope();
    ~CXmlSchemaFileScope();
    CXmlSchemaFileScope(const CXmlSchemaFileScope&) = delete;
    CXmlSchemaFileScope& operator=(const CXmlSchemaFileScope&) = delete;
};

// A file path as the callers write it (back slashes allowed, a file: URL
// allowed) made absolute and lexically normal, in UTF-8.
std::string NormalizeFilePath(std::wstring_view path);

// A file: URL of an absolute path, every byte but unreserved ones and the
// slash percent-encoded.
std::string FileUrlOfPath(const std::string& path);

// A parse error object from the first error of a sink.
CXmlParseError ParseErrorFromSink(const CXmlErrorSink& sink);

}  // namespace XmlImpl
