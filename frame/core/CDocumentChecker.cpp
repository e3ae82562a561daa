/*
 * Parses a text, derives a schema file name from the root element's namespace and validates the
 * document against that schema, answering with the reason of the first step that fails. Parsing
 * and the name checks run before the lock is taken; cache lookup, schema loading and validation
 * run under it because they share the cache map.
 */
#include "frame/core/CDocumentChecker.h"

#include "platform/com/Utf8.h"
#include "platform/win/Files.h"
#include "platform/win/Path.h"
#include "platform/xml/CXmlDocument.h"

namespace zv7::frame {

namespace {
constexpr std::wstring_view kSchemaPrefix = L"x-schema:";
}

CDocumentChecker::CDocumentChecker(std::wstring folder) : m_folder(std::move(folder)) { }

std::string CDocumentChecker::Check(const std::wstring& text) const
{
    CXmlDocument document = CXmlDocument::create();
    if (!document.loadXML(text))
        return "not well-formed: " + zv7::com::WideToUtf8(document.parseError().reason);
    const std::wstring ns = document.documentElement().namespaceURI();
    // A bare "x-schema:" fails the size test, so the name below has at least one character:
    // "x-schema:A.xml" gives "A.xml".
    if (ns.size() <= kSchemaPrefix.size() || ns.compare(0, kSchemaPrefix.size(), kSchemaPrefix) != 0)
        return "no schema namespace: \"" + zv7::com::WideToUtf8(ns) + "\"";
    const std::wstring file = ns.substr(kSchemaPrefix.size());
    // The name comes from the document itself, so it must not lead out of the schema folder.
    if (file.find_first_of(L"/\\") != std::wstring::npos || file.find(L"..") != std::wstring::npos)
        return "schema name with a path: \"" + zv7::com::WideToUtf8(file) + "\"";

    std::lock_guard<std::mutex> guard(m_lock);
    auto cache = m_caches.find(ns);
    if (cache == m_caches.end()) {
        // The file system's form of the path: schema imports resolve beside it.
        const std::wstring path = zv7::com::Utf8ToWide(zv7::win::ToNativePath(m_folder + file));
        if (!PathFileExistsW(path.c_str()))
            return "no schema " + zv7::com::WideToUtf8(file) + " in the schema folder";
        CXmlSchemaCache schemas = CXmlSchemaCache::create();
        std::wstring error;
        // A schema that fails to load is not cached; the next document of that namespace tries the
        // file again.
        if (FAILED(schemas.add(ns, path, &error)))
            return "schema " + zv7::com::WideToUtf8(file) + " unusable: " + zv7::com::WideToUtf8(error);
        cache = m_caches.emplace(ns, schemas).first;
    }
    const CXmlParseError result = cache->second.validate(document);
    if (result.failed())
        return "invalid: " + zv7::com::WideToUtf8(result.reason);
    return {};
}

}  // namespace zv7::frame
