#include "platform/xml/CXmlXPath.h"

#include "platform/xml/CXmlDocumentImpl.h"
#include "platform/xml/CXmlRuntime.h"
#include "platform/xml/XmlUtf8.h"

#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <new>
#include <string>
#include <unordered_map>

namespace XmlImpl {

namespace {

struct XPathContextDeleter {
    void operator()(xmlXPathContextPtr p) const { xmlXPathFreeContext(p); }
};
struct XPathCompDeleter {
    void operator()(xmlXPathCompExprPtr p) const { xmlXPathFreeCompExpr(p); }
};
struct XPathObjectDeleter {
    void operator()(xmlXPathObjectPtr p) const { xmlXPathFreeObject(p); }
};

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

// The documents ask the same few selections again and again (the parent of
// each new element, the last channel): each thread keeps what it compiled.
// A compiled expression holds no tree and no namespace binding (prefixes
// are looked up when it runs), so it serves every document.
xmlXPathCompExprPtr CompiledExpression(xmlXPathContextPtr xpath, const std::string& text)
{
    constexpr std::size_t kMostKept = 512;
    thread_local std::unordered_map<std::string, std::unique_ptr<xmlXPathCompExpr, XPathCompDeleter>> kept;
    if (const auto found = kept.find(text); found != kept.end())
        return found->second.get();
    std::unique_ptr<xmlXPathCompExpr, XPathCompDeleter> compiled(xmlXPathCtxtCompile(xpath, XmlChars(text)));
    if (!compiled)
        return nullptr;
    if (kept.size() >= kMostKept)
        kept.clear();
    return kept.emplace(text, std::move(compiled)).first->second.get();
}

}  // namespace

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
    xmlXPathCompExprPtr compiled = CompiledExpression(xpath, text);
    if (!compiled)
        return Fail(error, sink, L"The XPath expression is not valid.");
    std::unique_ptr<xmlXPathObject, XPathObjectDeleter> result(xmlXPathCompiledEval(compiled, xpath));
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

}  // namespace XmlImpl
