// How the layer's insides make and read the public handles. Private to
// platform/xml.
#pragma once

#include "platform/xml/CXmlDocument.h"
#include "platform/xml/CXmlNode.h"
#include "platform/xml/CXmlSchemaCache.h"

#include <memory>

namespace XmlImpl {

class CXmlDocumentImpl;
class CXmlNodeRef;
class CXmlSchemaCacheImpl;

struct CXmlHandles {
    static CXmlNode Node(std::shared_ptr<CXmlNodeRef> ref) { return CXmlNode(std::move(ref)); }
    static CXmlDocument Document(std::shared_ptr<CXmlDocumentImpl> impl) { return CXmlDocument(std::move(impl)); }
    static const std::shared_ptr<CXmlDocumentImpl>& Impl(const CXmlDocument& document) { return document.m_impl; }
    static const std::shared_ptr<CXmlSchemaCacheImpl>& Impl(const CXmlSchemaCache& cache) { return cache.m_impl; }
};

}  // namespace XmlImpl
