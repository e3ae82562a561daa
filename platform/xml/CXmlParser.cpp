/*
 * Turns a text into a libxml2 document in one pass and then trims the tree. Parse collects the
 * errors in a sink and hooks the element start so that each element's position is noted while the
 * parser runs. A failed parse frees the tree, empties the positions and fills in the error; a good
 * one loses its parsed entity contents and, unless white space is to be preserved, its blank text
 * nodes. The caller owns the document returned.
 */
#include "platform/xml/CXmlParser.h"

#include "platform/com/HResult.h"
#include "platform/xml/CXmlRuntime.h"
#include "platform/xml/XmlUtf8.h"

#include <libxml/SAX2.h>
#include <libxml/entities.h>
#include <libxml/hash.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <climits>

namespace XmlImpl {

namespace {

using PositionMap = CXmlTextPositions;

// The default element start, which also notes where the start tag ended.
void StartElementNoting(void* context, const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri,
                        int namespaceCount, const xmlChar** namespaces, int attributeCount, int defaultedCount,
                        const xmlChar** attributes)
{
    // The default handler must run first: it creates the element and makes it parser->node, the
    // key the position is noted under.
    xmlSAX2StartElementNs(context, localName, prefix, uri, namespaceCount, namespaces, attributeCount, defaultedCount,
                          attributes);
    auto parser = static_cast<xmlParserCtxtPtr>(context);
    auto positions = static_cast<PositionMap*>(parser->_private);
    if (positions != nullptr && parser->node != nullptr && parser->input != nullptr)
        positions->Note(parser->node, CXmlTextPosition{parser->input->line, parser->input->col});
}

bool IsWhiteSpaceOnly(const xmlChar* text)
{
    for (const xmlChar* c = text; c && *c; ++c) {
        if (*c != ' ' && *c != '\t' && *c != '\r' && *c != '\n')
            return false;
    }
    return true;
}

// Drops text nodes of white space only, except under xml:space="preserve".
void DropWhiteSpace(xmlNodePtr element, bool preserve)
{
    // The nearest xml:space wins, and a value other than these two leaves the inherited setting.
    // As preserve is passed by value, a child's setting does not reach its siblings.
    if (xmlChar* space = xmlGetNsProp(element, reinterpret_cast<const xmlChar*>("space"), XML_XML_NAMESPACE)) {
        if (XmlView(space) == "preserve")
            preserve = true;
        else if (XmlView(space) == "default")
            preserve = false;
        xmlFree(space);
    }
    xmlNodePtr child = element->children;
    while (child != nullptr) {
        // Read before the child may be freed.
        xmlNodePtr next = child->next;
        if (child->type == XML_ELEMENT_NODE) {
            DropWhiteSpace(child, preserve);
        } else if (child->type == XML_TEXT_NODE && !preserve && IsWhiteSpaceOnly(child->content)) {
            // Only wholly blank nodes go: <a> <b/> </a> loses both of its text nodes, while the "x
            // " in <a>x <b/></a> keeps its blank.
            xmlUnlinkNode(child);
            xmlFreeNode(child);
        }
        child = next;
    }
}

void ForgetEntityContent(void* payload, void*, const xmlChar*)
{
    auto entity = static_cast<xmlEntityPtr>(payload);
    // Frees only content whose parent is this entity, then clears both pointers so that freeing
    // the document does not free it again.
    if (entity->children != nullptr && entity->children->parent == reinterpret_cast<xmlNodePtr>(entity)) {
        xmlFreeNodeList(entity->children);
        entity->children = nullptr;
        entity->last = nullptr;
    }
}

// The parser keeps the parsed content of internal entities beside their
// declarations; reading an element's text or an XPath string value would
// expand it. The content goes, so that nothing ever expands an entity; the
// declarations (and their text in the DOCTYPE) stay.
void ForgetEntityContents(xmlDocPtr doc)
{
    if (doc->intSubset != nullptr && doc->intSubset->entities != nullptr)
        xmlHashScan(static_cast<xmlHashTablePtr>(doc->intSubset->entities), ForgetEntityContent, nullptr);
}

std::wstring SourceLine(std::string_view text, int line)
{
    if (line <= 0)
        return {};
    std::size_t start = 0;
    for (int n = 1; n < line; ++n) {
        start = text.find('\n', start);
        if (start == std::string_view::npos)
            return {};
        ++start;
    }
    std::size_t end = text.find('\n', start);
    std::string_view content = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!content.empty() && content.back() == '\r')
        content.remove_suffix(1);
    return FromUtf8(content);
}

}  // namespace

xmlDocPtr CXmlParser::Parse(std::string_view text, const Options& options, PositionMap& positions,
                            CXmlParseError& error)
{
    EnsureInitialized();
    error = CXmlParseError();
    error.url = FromUtf8(options.url);
    if (text.size() > static_cast<std::size_t>(INT_MAX)) {
        error.errorCode = E_OUTOFMEMORY;
        error.reason = L"The text is too long.";
        return nullptr;
    }

    CXmlErrorSink sink;
    // Declared after the sink, so it is destroyed first and the handlers never point at a dead
    // sink.
    CXmlErrorScope scope(sink);
    xmlParserCtxtPtr parser = xmlNewParserCtxt();
    if (parser == nullptr)
        throw std::bad_alloc();
    parser->sax->startElementNs = StartElementNoting;
    parser->_private = &positions;
    // Whatever a thread's defaults say: no external subset, no substitution.
    parser->loadsubset = 0;
    parser->replaceEntities = 0;
    parser->validate = 0;

    // Without a dictionary the names are separate allocations, so a node can move to another
    // document without depending on the first one's strings. Big lines keep line numbers above
    // 65535.
    int flags = XML_PARSE_NONET | XML_PARSE_NODICT | XML_PARSE_BIG_LINES;
    if (options.decoded)
        flags |= XML_PARSE_IGNORE_ENC;
    xmlDocPtr doc = xmlCtxtReadMemory(parser, text.data(), static_cast<int>(text.size()),
                                      options.url.empty() ? nullptr : options.url.c_str(),
                                      options.decoded ? "UTF-8" : nullptr, flags);
    // The sink is asked too because namespace errors, such as an undeclared prefix, leave
    // wellFormed set. The flag must be read before the context is freed.
    const bool wellFormed = doc != nullptr && parser->wellFormed && !sink.HasError();
    xmlFreeParserCtxt(parser);

    if (!wellFormed) {
        if (doc != nullptr)
            xmlFreeDoc(doc);
        // The noted elements were freed with the document, so their entries must go as well.
        positions.Clear();
        const std::wstring url = error.url;
        error = ParseErrorFromSink(sink);
        error.url = url;
        // Null must come with a failed error even when the sink caught nothing; the code is then
        // 0xC00C0005.
        if (!error.failed()) {
            error.errorCode = XmlErrorCodeFromLibxml(XML_ERR_DOCUMENT_END);
            error.reason = L"The text is no well-formed XML document.";
        }
        error.srcText = SourceLine(text, error.line);
        return nullptr;
    }

    ForgetEntityContents(doc);
    if (!options.preserveWhiteSpace) {
        // Only text nodes are freed here, so the positions noted for elements stay valid.
        if (xmlNodePtr root = xmlDocGetRootElement(doc))
            DropWhiteSpace(root, false);
    }
    return doc;
}

}  // namespace XmlImpl
