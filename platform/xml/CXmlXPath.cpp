#include "platform/xml/CXmlXPath.h"

#include "platform/xml/CXmlDocumentImpl.h"
#include "platform/xml/CXmlRuntime.h"
#include "platform/xml/XmlUtf8.h"

#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <new>

namespace XmlImpl {

namespace {

struct XPathContextDeleter { void operator()(xmlXPathContextPtr p) const { xmlXPathFreeContext(p); } };
struct XPathCompDeleter { void operator()(xmlXPathCompExprPtr p) const { xmlXPathFreeCompExpr(p); } };
struct XPathObjectDeleter { void operator()(xmlXPathObjectPtr p) const { xmlXPathFreeObject(p); } };

HRESULT Fail(std::wstring* error, const CXmlErrorSink& sink, const wchar_t* fallback)
{
    if (error != nullptr)
        *error = sink.HasError() ? sink.FirstMessage() : std::wstring(fallback);
    return E_FAIL;
}

// Making an XPath context registers every function of the language, which
// costs more than most selections: each thread keeps one and points it at
// the tree and the namespaces of each selection.
xmlXPathContextPtr ThreadContext(xmlDocPtr doc)
{
    thread_local std::unique_ptr<xmlXPathContext, XPathContextDeleter> context;
    if (!context) {
        context.reset(xmlXPathNewContext(doc));
        if (!context)
            throw std::bad_alloc();
    }
    xmlXPathContextPtr xpath = context.get();
    xmlXPathRegisteredNsCleanup(xpath);
    xpath->doc = doc;
    xpath->node = nullptr;
    xpath->contextSize = -1;
    xpath->proximityPosition = -1;
    return xpath;
}

} // namespace

HRESULT CXmlXPath::Select(const CXmlNodeRef& context, std::wstring_view expression, bool first,
                          std::vector<std::shared_ptr<CXmlNodeRef>>& nodes, std::wstring* error)
{
    EnsureInitialized();
    nodes.clear();
    CXmlErrorSink sink;
    if (context.IsDeclaration())
        return Fail(error, sink, L"A namespace declaration cannot be the context of a selection.");
    const std::shared_ptr<CXmlTree> tree = context.Tree();
    const std::shared_ptr<CXmlDocumentImpl> document = context.Document();

    CXmlErrorScope scope(sink);
    xmlXPathContextPtr xpath = ThreadContext(tree->Doc());
    xpath->node = context.Node();
    if (document) {
        for (const auto& [prefix, uri] : document->selectionNamespaces) {
            if (xmlXPathRegisterNs(xpath, XmlChars(prefix), XmlChars(uri)) != 0)
                return Fail(error, sink, L"A selection namespace cannot be bound.");
        }
    }
    const std::string text = ToUtf8(expression);
    std::unique_ptr<xmlXPathCompExpr, XPathCompDeleter> compiled(xmlXPathCtxtCompile(xpath, XmlChars(text)));
    if (!compiled)
        return Fail(error, sink, L"The XPath expression is not valid.");
    std::unique_ptr<xmlXPathObject, XPathObjectDeleter> result(xmlXPathCompiledEval(compiled.get(), xpath));
    // The context keeps no pointer into this tree beyond the selection.
    xpath->doc = nullptr;
    xpath->node = nullptr;
    if (!result || sink.HasError())
        return Fail(error, sink, L"The XPath expression cannot be evaluated.");
    if (result->type != XPATH_NODESET)
        return Fail(error, sink, L"The XPath expression does not select nodes.");
    if (xmlNodeSetPtr set = result->nodesetval) {
        for (int i = 0; i < set->nodeNr; ++i) {
            xmlNodePtr node = set->nodeTab[i];
            if (node == nullptr || node->type == XML_NAMESPACE_DECL)
                continue;
            nodes.push_back(CXmlNodeRef::For(node, tree));
            if (first)
                break;
        }
    }
    return nodes.empty() ? S_FALSE : S_OK;
}

} // namespace XmlImpl
