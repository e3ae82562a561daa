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
    std::unique_ptr<xmlXPathContext, XPathContextDeleter> xpath(xmlXPathNewContext(tree->Doc()));
    if (!xpath)
        throw std::bad_alloc();
    xpath->node = context.Node();
    if (document) {
        for (const auto& [prefix, uri] : document->selectionNamespaces) {
            if (xmlXPathRegisterNs(xpath.get(), XmlChars(prefix), XmlChars(uri)) != 0)
                return Fail(error, sink, L"A selection namespace cannot be bound.");
        }
    }
    const std::string text = ToUtf8(expression);
    std::unique_ptr<xmlXPathCompExpr, XPathCompDeleter> compiled(xmlXPathCtxtCompile(xpath.get(), XmlChars(text)));
    if (!compiled)
        return Fail(error, sink, L"The XPath expression is not valid.");
    std::unique_ptr<xmlXPathObject, XPathObjectDeleter> result(xmlXPathCompiledEval(compiled.get(), xpath.get()));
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
