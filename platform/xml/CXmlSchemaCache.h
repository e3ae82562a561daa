// A collection of XSD schemas, one per target namespace, against which whole
// documents are validated - as the platform's schema cache does it.
//
// libxml2 validates against one schema only, so the cache compiles one
// combined schema: a generated schema that imports each namespace from its
// file (schemas that import each other share the imported one). It is built
// again, on the next validation, after the collection changed. A cache may be
// attached to several documents and used from several threads.
#pragma once

#include "platform/com/HResult.h"
#include "platform/win/WinTypes.h"
#include "platform/xml/CXmlParseError.h"
#include "platform/xml/CXmlTextArg.h"

#include <memory>
#include <string>

namespace XmlImpl {
class CXmlSchemaCacheImpl;
struct CXmlHandles;
}  // namespace XmlImpl

class CXmlDocument;

class CXmlSchemaCache {
public:
    CXmlSchemaCache() = default;
    static CXmlSchemaCache create();

    bool isNull() const { return !m_impl; }
    explicit operator bool() const { return !isNull(); }
    bool operator==(const CXmlSchemaCache& other) const { return m_impl == other.m_impl; }

    // Adds the schema file under the namespace URI (an empty URI for a schema
    // without target namespace), replacing one held for it. The file must be
    // a valid XSD schema whose target namespace is the URI; the schemas it
    // imports or includes are read from their places (local files only).
    // S_OK; E_FAIL when the file is missing, no valid schema or of another
    // namespace, with the reason in error when given; E_POINTER on an empty
    // handle. Back slashes in the path count as folder separators.
    HRESULT add(CXmlTextArg namespaceURI, CXmlTextArg schemaPath, std::wstring* error = nullptr);
    // Whether the cache holds a schema added under the namespace URI.
    bool has(CXmlTextArg namespaceURI) const;
    // The absolute path of the schema held for the namespace; empty when none.
    std::wstring get(CXmlTextArg namespaceURI) const;
    LONG length() const;
    // The namespace URI at a position (in the order of addition); empty beyond.
    std::wstring namespaceURI(LONG index) const;
    // S_OK, or S_FALSE when the namespace held no schema.
    HRESULT remove(CXmlTextArg namespaceURI);

    // Validates the whole document against all schemas of the cache; the
    // first error found, or error code 0 when the document is valid.
    CXmlParseError validate(const CXmlDocument& document) const;

private:
    friend struct XmlImpl::CXmlHandles;
    friend class CXmlDocument;
    explicit CXmlSchemaCache(std::shared_ptr<XmlImpl::CXmlSchemaCacheImpl> impl) : m_impl(std::move(impl)) { }

    std::shared_ptr<XmlImpl::CXmlSchemaCacheImpl> m_impl;
};
