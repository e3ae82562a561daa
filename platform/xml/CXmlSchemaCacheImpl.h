// The state behind a CXmlSchemaCache handle: the schema files by namespace and
// the combined schema compiled from them. Private to platform/xml.
#pragma once

#include "platform/xml/CXmlParseError.h"

#include <libxml/schemasInternals.h>
#include <libxml/xmlschemas.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace XmlImpl {

// A compiled schema; validations share it, each with its own context.
class CXmlCompiledSchema {
public:
    explicit CXmlCompiledSchema(xmlSchemaPtr schema) : m_schema(schema) { }
    ~CXmlCompiledSchema() { xmlSchemaFree(m_schema); }
    CXmlCompiledSchema(const CXmlCompiledSchema&) = delete;
    CXmlCompiledSchema& operator=(const CXmlCompiledSchema&) = delete;
    xmlSchemaPtr Get() const { return m_schema; }

private:
    xmlSchemaPtr m_schema;
};

class CXmlSchemaCacheImpl {
public:
    struct Entry {
        std::wstring namespaceURI;
        std::string namespaceUtf8;
        std::string path;  // absolute, UTF-8
    };

    // Compiles one schema file (with what it imports); null with the reason.
    static std::shared_ptr<CXmlCompiledSchema> CompileFile(const std::string& path, std::wstring& reason);

    // The combined schema of all entries, compiled on first use after a
    // change; null with the error when it does not compile.
    std::shared_ptr<CXmlCompiledSchema> Combined(CXmlParseError& error);

    std::mutex mutex;
    std::vector<Entry> entries;
    // The combined schema, or the error of its last compilation; both empty
    // until the next validation after a change.
    std::shared_ptr<CXmlCompiledSchema> combined;
    CXmlParseError combinedError;

private:
    std::string WrapperSchema() const;
};

}  // namespace XmlImpl
