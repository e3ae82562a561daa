#include "platform/xml/CXmlRuntime.h"

#include "platform/xml/XmlUtf8.h"

#include <libxml/globals.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/uri.h>
#include <libxml/xmlschemastypes.h>
#include <libxml/xpath.h>

#include <cstdarg>
#include <filesystem>
#include <mutex>

namespace XmlImpl {

namespace {

thread_local int t_schemaFileDepth = 0;

bool StartsWith(std::string_view text, std::string_view start)
{
    return text.substr(0, start.size()) == start;
}

// The local file an URL names, or nothing for any other resource.
std::optional<std::string> LocalFileOf(const char* url)
{
    std::string_view text(url);
    if (StartsWith(text, "file://localhost/"))
        text.remove_prefix(16);
    else if (StartsWith(text, "file:///"))
        text.remove_prefix(7);
    else if (text.find("://") != std::string_view::npos || !StartsWith(text, "/"))
        return std::nullopt;
    std::string path(text);
    std::error_code ec;
    if (!std::filesystem::exists(path, ec) && path.find('%') != std::string::npos) {
        if (char* unescaped = xmlURIUnescapeString(path.c_str(), 0, nullptr)) {
            path = unescaped;
            xmlFree(unescaped);
        }
    }
    return path;
}

// Whether the parser context is opening the document it was made for, rather
// than an entity or DTD of a document: the schema compiler opens each schema
// document with a fresh context (input 1, no options yet); an external entity
// gets a sub-context that counts its inputs on from its parent's and carries
// the parent's options (the schema compiler's substitute entities).
bool OpensItsOwnDocument(const xmlParserCtxt& context)
{
    return context.inputNr == 0 && context.input_id == 1 && (context.options & XML_PARSE_NOENT) == 0;
}

// The only entity loader of the process. It gives the schema compiler its
// schema documents and refuses everything else.
xmlParserInputPtr RefusingEntityLoader(const char* url, const char* /*publicId*/, xmlParserCtxtPtr context)
{
    if (t_schemaFileDepth > 0 && url != nullptr && context != nullptr && OpensItsOwnDocument(*context)) {
        if (auto path = LocalFileOf(url)) {
            xmlParserInputPtr input = xmlNewInputFromFile(context, path->c_str());
            // The document's base is its input's name, taken as a URI: a
            // folder holding '#', '?' or '%' would cut or change it, and the
            // schema's relative imports would miss their files. Such a name
            // stays the escaped file URL.
            if (input != nullptr && path->find_first_of("#?%") != std::string::npos) {
                xmlFree(const_cast<char*>(input->filename));
                input->filename = reinterpret_cast<const char*>(xmlStrdup(BAD_CAST FileUrlOfPath(*path).c_str()));
            }
            return input;
        }
    }
    return nullptr;
}

void SilentGenericError(void*, const char*, ...) { }

#if LIBXML_VERSION >= 21200
void SilentStructuredError(void*, const xmlError*) { }
#else
void SilentStructuredError(void*, xmlError*) { }
#endif

}  // namespace

void EnsureInitialized()
{
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
#if LIBXML_VERSION < 21100
        // Later versions do this in xmlInitParser; before, the first schema
        // parse did it without a lock.
        xmlSchemaInitTypes();
#endif
        xmlSetExternalEntityLoader(RefusingEntityLoader);
        // Nothing libxml2 reports outside an operation that collects its
        // errors goes to standard error, on this thread or any other.
        xmlSetStructuredErrorFunc(nullptr, SilentStructuredError);
        xmlSetGenericErrorFunc(nullptr, SilentGenericError);
#if LIBXML_VERSION < 21200
        xmlThrDefSetStructuredErrorFunc(nullptr, SilentStructuredError);
        xmlThrDefSetGenericErrorFunc(nullptr, SilentGenericError);
#endif
    });
}

void CXmlErrorSink::Report(const xmlError& error)
{
    if (error.level < XML_ERR_ERROR || m_first)
        return;
    Record record;
    record.code = error.code;
    record.message = error.message ? error.message : "unknown XML error";
    while (!record.message.empty() && (record.message.back() == '\n' || record.message.back() == '\r'))
        record.message.pop_back();
    record.line = error.line;
    record.column = error.int2;
    record.node = error.node;
    record.file = error.file ? error.file : "";
    m_first = std::move(record);
}

std::wstring CXmlErrorSink::FirstMessage() const
{
    return m_first ? FromUtf8(m_first->message) : std::wstring();
}

#if LIBXML_VERSION >= 21200
void CXmlErrorSink::Handler(void* sink, const xmlError* error)
#else
void CXmlErrorSink::Handler(void* sink, xmlError* error)
#endif
{
    if (sink != nullptr && error != nullptr)
        static_cast<CXmlErrorSink*>(sink)->Report(*error);
}

// The settings are written where xmlSetStructuredErrorFunc and
// xmlSetGenericErrorFunc write them (this thread's, or the process's on the
// main thread), without asking for the place again at every write.
CXmlErrorScope::CXmlErrorScope(CXmlErrorSink& sink)
    : m_structuredSetting(&xmlStructuredError), m_structuredContextSetting(&xmlStructuredErrorContext),
      m_genericSetting(&xmlGenericError), m_genericContextSetting(&xmlGenericErrorContext),
      m_structured(*m_structuredSetting), m_structuredContext(*m_structuredContextSetting),
      m_generic(*m_genericSetting), m_genericContext(*m_genericContextSetting)
{
    *m_structuredContextSetting = &sink;
    *m_structuredSetting = &CXmlErrorSink::Handler;
    *m_genericContextSetting = nullptr;
    *m_genericSetting = &SilentGenericError;
}

CXmlErrorScope::~CXmlErrorScope()
{
    *m_structuredContextSetting = m_structuredContext;
    *m_structuredSetting = m_structured;
    *m_genericContextSetting = m_genericContext;
    *m_genericSetting = m_generic;
}

CXmlSchemaFileScope::CXmlSchemaFileScope()
{
    ++t_schemaFileDepth;
}
CXmlSchemaFileScope::~CXmlSchemaFileScope()
{
    --t_schemaFileDepth;
}

std::string NormalizeFilePath(std::wstring_view path)
{
    std::string text = ToUtf8(path);
    for (char& c : text) {
        if (c == '\\')
            c = '/';
    }
    if (StartsWith(text, "file://localhost/"))
        text.erase(0, 16);
    else if (StartsWith(text, "file:///"))
        text.erase(0, 7);
    if (text.empty())
        return text;
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(text), ec);
    if (ec)
        return text;
    return absolute.lexically_normal().string();
}

std::string FileUrlOfPath(const std::string& path)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (unsigned char c : path) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
        if (unreserved) {
            url.push_back(static_cast<char>(c));
        } else {
            url.push_back('%');
            url.push_back(hex[c >> 4]);
            url.push_back(hex[c & 0x0F]);
        }
    }
    return url;
}

CXmlParseError ParseErrorFromSink(const CXmlErrorSink& sink)
{
    CXmlParseError error;
    if (const auto& first = sink.First()) {
        error.errorCode = XmlErrorCodeFromLibxml(first->code);
        error.reason = FromUtf8(first->message);
        error.line = first->line;
        error.linepos = first->column;
    }
    return error;
}

}  // namespace XmlImpl
