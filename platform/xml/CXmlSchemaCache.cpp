/*
 * Keeps one schema file for each namespace and validates whole libxml2 documents against all of
 * them together. Adding a file compiles it alone, compares its target namespace and stores its
 * path. Validation then asks for the combined schema, which for several files is compiled from a
 * generated wrapper schema naming each file by URL. Both kinds of compilation look first in a
 * store shared by the process. The entries, the combined schema and its remembered error are
 * guarded by one mutex, and a change of the entries also replaces or clears the other two.
 */
#include "platform/xml/CXmlSchemaCache.h"

#include "platform/xml/CXmlDocument.h"
#include "platform/xml/CXmlDocumentImpl.h"
#include "platform/xml/CXmlHandles.h"
#include "platform/xml/CXmlRuntime.h"
#include "platform/xml/CXmlSchemaCacheImpl.h"
#include "platform/xml/CXmlWriter.h"
#include "platform/xml/XmlUtf8.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

using namespace XmlImpl;

namespace {

struct ParserContextDeleter {
    void operator()(xmlSchemaParserCtxtPtr p) const { xmlSchemaFreeParserCtxt(p); }
};
struct ValidContextDeleter {
    void operator()(xmlSchemaValidCtxtPtr p) const { xmlSchemaFreeValidCtxt(p); }
};

// Compiles a schema from a parser context; null with the first error.
std::shared_ptr<CXmlCompiledSchema> Compile(xmlSchemaParserCtxtPtr context, CXmlErrorSink& sink)
{
    // Owned from the first line on, so the context is freed on each way out of the function. A
    // null context is no schema error but a failed allocation, and is thrown as such.
    std::unique_ptr<xmlSchemaParserCtxt, ParserContextDeleter> owner(context);
    if (!owner)
        throw std::bad_alloc();
    // libxml2 reports errors while it parses, so the handler has to be set before xmlSchemaParse
    // runs.
    xmlSchemaSetParserStructuredErrors(context, &CXmlErrorSink::Handler, &sink);
    CXmlSchemaFileScope files;
    xmlSchemaPtr schema = xmlSchemaParse(context);
    // A schema that came back although the sink holds an error is refused as well. No
    // CXmlCompiledSchema owns it yet, so it has to be freed here.
    if (schema == nullptr || sink.HasError()) {
        if (schema != nullptr)
            xmlSchemaFree(schema);
        return nullptr;
    }
    return std::make_shared<CXmlCompiledSchema>(schema);
}

std::wstring CompileReason(const CXmlErrorSink& sink, const std::string& where)
{
    std::wstring reason = sink.HasError() ? sink.FirstMessage() : L"The schema cannot be compiled.";
    const auto& first = sink.First();
    if (first && !first->file.empty()) {
        reason += L" (" + FromUtf8(first->file);
        if (first->line > 0)
            reason += L", line " + std::to_wstring(first->line);
        reason += L")";
    } else if (!where.empty()) {
        reason += L" (" + FromUtf8(where) + L")";
    }
    return reason;
}

// What a schema file was when it was compiled; a file changed since is
// compiled anew.
struct FileStamp {
    std::string path;
    std::uintmax_t size = 0;
    std::filesystem::file_time_type time{};
    // Compares path, size and time. Two lists of stamps are equal only when they hold equal stamps
    // in the same order, so callers build them in the order of the text used as key.
    bool operator==(const FileStamp&) const = default;
};

FileStamp StampOf(const std::string& path)
{
    FileStamp stamp{path};
    std::error_code ec;
    // The overloads with an error code do not throw: for a file that cannot be read they give the
    // largest size and the earliest time, and the compilation is left to report the failure.
    stamp.size = std::filesystem::file_size(path, ec);
    stamp.time = std::filesystem::last_write_time(path, ec);
    return stamp;
}

// The schemas compiled in this process, by the text they were compiled from:
// every cache of the process that adds the same files takes the same
// compiled schema instead of compiling it once more (the DTMs of a frame
// each load the whole FDT set). The oldest go when too many are kept.
class CCompiledSchemas {
public:
    // Never destroyed: documents may still validate while the process ends.
    static CCompiledSchemas& Instance()
    {
        static CCompiledSchemas* instance = new CCompiledSchemas();
        return *instance;
    }

    std::shared_ptr<CXmlCompiledSchema> Find(const std::string& key, const std::vector<FileStamp>& stamps)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The key alone is not enough: an entry whose files have changed since is passed over, so
        // the caller compiles again and Keep puts the new schema in its place.
        for (const Kept& kept : m_kept) {
            if (kept.key == key && kept.stamps == stamps)
                return kept.schema;
        }
        return nullptr;
    }

    void Keep(const std::string& key, std::vector<FileStamp> stamps, std::shared_ptr<CXmlCompiledSchema> schema)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Removing the entry of the same key first leaves one entry per key and makes the new one
        // the youngest.
        std::erase_if(m_kept, [&key](const Kept& kept) { return kept.key == key; });
        // With 96 entries held, a new key pushes out the front one, so the list stays at 96. Find
        // does not reorder, so age counts from Keep and not from the last use. Caches that hold
        // the removed schema keep it alive through their shared pointer.
        if (m_kept.size() >= kMostKept)
            m_kept.erase(m_kept.begin());
        m_kept.push_back({key, std::move(stamps), std::move(schema)});
    }

private:
    static constexpr std::size_t kMostKept = 96;
    struct Kept {
        std::string key;
        std::vector<FileStamp> stamps;
        std::shared_ptr<CXmlCompiledSchema> schema;
    };
    std::mutex m_mutex;
    std::vector<Kept> m_kept;
};

}  // namespace

std::shared_ptr<CXmlCompiledSchema> CXmlSchemaCacheImpl::CompileFile(const std::string& path, std::wstring& reason)
{
    // The first line keeps the keys of single files apart from those of Combined, which are
    // wrapper texts starting with "<xs:schema".
    const std::string key = "file\n" + path;
    // Taken before the compilation: if the file is written while it is being parsed, the stamp is
    // the older one and the next Find misses. A stamp taken afterwards could vouch for text that
    // was not compiled.
    std::vector<FileStamp> stamps{StampOf(path)};
    if (auto kept = CCompiledSchemas::Instance().Find(key, stamps))
        return kept;
    CXmlErrorSink sink;
    CXmlErrorScope scope(sink);
    auto compiled = Compile(xmlSchemaNewParserCtxt(FileUrlOfPath(path).c_str()), sink);
    // A failure is not kept, so the next call for the path compiles again. The reason is written
    // in this case alone.
    if (!compiled)
        reason = CompileReason(sink, path);
    else
        CCompiledSchemas::Instance().Keep(key, std::move(stamps), compiled);
    return compiled;
}

std::string CXmlSchemaCacheImpl::WrapperSchema() const
{
    // One import per namespace, by absolute URL, so that a schema that
    // imports another by a relative location meets the same document.
    std::string text = "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">\n";
    for (const Entry& entry : entries) {
        const std::string location = CXmlWriter::EscapedAttributeValue(FileUrlOfPath(entry.path));
        // The wrapper has no target namespace itself, and XSD does not let such a schema import
        // components of no namespace. A schema held under the empty URI is therefore included, the
        // others imported.
        if (entry.namespaceUtf8.empty()) {
            text += "  <xs:include schemaLocation=\"" + location + "\"/>\n";
        } else {
            text += "  <xs:import namespace=\"" + CXmlWriter::EscapedAttributeValue(entry.namespaceUtf8) +
                    "\" schemaLocation=\"" + location + "\"/>\n";
        }
    }
    text += "</xs:schema>\n";
    return text;
}

std::shared_ptr<CXmlCompiledSchema> CXmlSchemaCacheImpl::Combined(CXmlParseError& error)
{
    // Held through the compilation, so a second validating thread waits and then finds the result
    // instead of compiling the same wrapper.
    std::lock_guard<std::mutex> lock(mutex);
    // Neither a schema nor an error means that nothing was tried since the last change. A
    // remembered error is returned again without another compilation.
    if (!combined && !combinedError.failed()) {
        if (entries.empty()) {
            combinedError.errorCode = E_FAIL;
            combinedError.reason = L"The schema cache holds no schema.";
        } else {
            const std::string wrapper = WrapperSchema();
            std::vector<FileStamp> stamps;
            for (const Entry& entry : entries)
                stamps.push_back(StampOf(entry.path));
            CXmlErrorSink sink;
            CXmlErrorScope scope(sink);
            combined = CCompiledSchemas::Instance().Find(wrapper, stamps);
            if (!combined) {
                combined = Compile(xmlSchemaNewMemParserCtxt(wrapper.data(), static_cast<int>(wrapper.size())), sink);
                if (combined)
                    CCompiledSchemas::Instance().Keep(wrapper, std::move(stamps), combined);
            }
            if (!combined) {
                combinedError = ParseErrorFromSink(sink);
                // The position in the sink belongs to a schema text, while callers read these
                // fields as a place in the document. The schema's file and line go into the reason
                // instead.
                combinedError.line = 0;
                combinedError.linepos = 0;
                combinedError.reason = L"The schemas of the cache do not compile together: " + CompileReason(sink, {});
                // An error without a code would look like success to validate's caller, and the
                // test at the top would compile again on each call.
                if (!combinedError.failed())
                    combinedError.errorCode = E_FAIL;
            }
        }
    }
    error = combinedError;
    return combined;
}

CXmlSchemaCache CXmlSchemaCache::create()
{
    EnsureInitialized();
    return CXmlSchemaCache(std::make_shared<CXmlSchemaCacheImpl>());
}

HRESULT CXmlSchemaCache::add(CXmlTextArg namespaceURI, CXmlTextArg schemaPath, std::wstring* error)
{
    if (!m_impl)
        return E_POINTER;
    auto fail = [error](std::wstring reason) {
        if (error != nullptr)
            *error = std::move(reason);
        return E_FAIL;
    };
    EnsureInitialized();
    const std::string path = NormalizeFilePath(schemaPath.view());
    std::error_code ec;
    // The overload with an error code turns a path that cannot be examined into an ordinary
    // failure instead of an exception.
    if (path.empty() || !std::filesystem::is_regular_file(path, ec))
        return fail(L"The schema file does not exist: " + FromUtf8(path));

    std::wstring reason;
    // Compiled before the mutex is taken: this step touches no entry, so other threads can go on
    // using the collection while a large schema is parsed.
    auto compiled = CXmlSchemaCacheImpl::CompileFile(path, reason);
    if (!compiled)
        return fail(reason);
    const std::string uri = ToUtf8(namespaceURI.view());
    const std::string_view target = XmlView(compiled->Get()->targetNamespace);
    // The URIs are compared character by character, so "urn:A" and "urn:a" differ. A mismatch
    // returns before the collection is touched, and a schema held for the namespace stays.
    if (target != uri) {
        return fail(L"The schema " + FromUtf8(path) + L" has the target namespace '" + FromUtf8(target) + L"', not '" +
                    std::wstring(namespaceURI.view()) + L"'.");
    }

    std::lock_guard<std::mutex> lock(m_impl->mutex);
    auto& entries = m_impl->entries;
    // A namespace that is already held gets the new path at its old position, so the indexes that
    // namespaceURI answers for do not shift.
    auto it = std::find_if(entries.begin(), entries.end(), [&uri](const auto& e) { return e.namespaceUtf8 == uri; });
    if (it != entries.end())
        it->path = path;
    else
        entries.push_back({std::wstring(namespaceURI.view()), uri, path});
    // A cache of one schema validates with that schema as it is.
    m_impl->combined = entries.size() == 1 ? compiled : nullptr;
    // The old error belongs to the old collection; if it stayed, Combined would return it without
    // trying the new one.
    m_impl->combinedError = CXmlParseError();
    return S_OK;
}

bool CXmlSchemaCache::has(CXmlTextArg namespaceURI) const
{
    // add refuses an empty path, so an empty answer means that there is no entry.
    return !get(namespaceURI).empty();
}

std::wstring CXmlSchemaCache::get(CXmlTextArg namespaceURI) const
{
    if (!m_impl)
        return {};
    const std::string uri = ToUtf8(namespaceURI.view());
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    for (const auto& entry : m_impl->entries) {
        if (entry.namespaceUtf8 == uri)
            return FromUtf8(entry.path);
    }
    return {};
}

LONG CXmlSchemaCache::length() const
{
    if (!m_impl)
        return 0;
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    return static_cast<LONG>(m_impl->entries.size());
}

std::wstring CXmlSchemaCache::namespaceURI(LONG index) const
{
    if (!m_impl || index < 0)
        return {};
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    const auto position = static_cast<std::size_t>(index);
    return position < m_impl->entries.size() ? m_impl->entries[position].namespaceURI : std::wstring();
}

HRESULT CXmlSchemaCache::remove(CXmlTextArg namespaceURI)
{
    if (!m_impl)
        return E_POINTER;
    const std::string uri = ToUtf8(namespaceURI.view());
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    auto& entries = m_impl->entries;
    auto it = std::find_if(entries.begin(), entries.end(), [&uri](const auto& e) { return e.namespaceUtf8 == uri; });
    // Nothing changed, so the combined schema stays usable.
    if (it == entries.end())
        return S_FALSE;
    entries.erase(it);
    // Cleared even when one entry is left; the next validation then compiles a wrapper around that
    // single file.
    m_impl->combined = nullptr;
    m_impl->combinedError = CXmlParseError();
    return S_OK;
}

CXmlParseError CXmlSchemaCache::validate(const CXmlDocument& document) const
{
    CXmlParseError error;
    const auto& documentImpl = CXmlHandles::Impl(document);
    if (!m_impl || !documentImpl) {
        error.errorCode = E_POINTER;
        error.reason = L"No schema cache or no document.";
        return error;
    }
    // The mutex is free again once this returns, so validations run side by side. The shared
    // pointer keeps the schema alive if another thread changes the collection meanwhile.
    auto schema = m_impl->Combined(error);
    if (!schema)
        return error;

    const std::shared_ptr<CXmlTree> tree = documentImpl->tree;
    if (xmlDocGetRootElement(tree->Doc()) == nullptr) {
        error.errorCode = XmlErrorCodeFromLibxml(XML_ERR_DOCUMENT_EMPTY);
        error.reason = L"The document has no document element.";
        return error;
    }
    CXmlErrorSink sink;
    CXmlErrorScope scope(sink);
    std::unique_ptr<xmlSchemaValidCtxt, ValidContextDeleter> context(xmlSchemaNewValidCtxt(schema->Get()));
    if (!context)
        throw std::bad_alloc();
    xmlSchemaSetValidStructuredErrors(context.get(), &CXmlErrorSink::Handler, &sink);
    const int result = xmlSchemaValidateDoc(context.get(), tree->Doc());
    // Both must agree that the document is valid: a result of 0 with an error in the sink is still
    // a failure.
    if (result == 0 && !sink.HasError())
        return error;

    error = ParseErrorFromSink(sink);
    // A validation that failed without reporting an error needs a code of its own, or the caller
    // would take the document for valid.
    if (!error.failed()) {
        error.errorCode = XmlErrorCodeFromLibxml(XML_SCHEMAV_INTERNAL);
        error.reason = L"The document cannot be validated.";
    }
    // The place of the element in error in the loaded text.
    error.line = 0;
    error.linepos = 0;
    if (const auto& first = sink.First(); first && first->node) {
        auto node = static_cast<const xmlNode*>(first->node);
        // Places are noted for elements, so an error at an attribute is shown at the element that
        // carries it.
        if (node->type == XML_ATTRIBUTE_NODE)
            node = node->parent;
        // An element without a noted place, such as one created after loading, leaves line and
        // column at 0.
        if (const CXmlTextPosition* position = node ? tree->PositionOf(node) : nullptr) {
            error.line = position->line;
            error.linepos = position->column;
        }
    }
    return error;
}
