#include "platform/xml/CXmlWriter.h"

#include "platform/xml/CXmlRuntime.h"
#include "platform/xml/XmlUtf8.h"

#include <libxml/parserInternals.h>
#include <libxml/xmlsave.h>

#include <algorithm>
#include <new>
#include <string>

namespace XmlImpl {

namespace {

template <typename Save>
std::string Saved(Save save)
{
    EnsureInitialized();
    CXmlErrorSink sink;
    CXmlErrorScope scope(sink);
    xmlBufferPtr buffer = xmlBufferCreate();
    if (buffer == nullptr)
        throw std::bad_alloc();
    xmlSaveCtxtPtr context = xmlSaveToBuffer(buffer, "UTF-8", XML_SAVE_NO_DECL | XML_SAVE_AS_XML);
    if (context == nullptr) {
        xmlBufferFree(buffer);
        throw std::bad_alloc();
    }
    save(context);
    xmlSaveClose(context);
    std::string text(reinterpret_cast<const char*>(xmlBufferContent(buffer)),
                     static_cast<std::size_t>(xmlBufferLength(buffer)));
    xmlBufferFree(buffer);
    return text;
}

}  // namespace

namespace {

// The XML declaration, only when the loaded text had one (standalone is -1
// when it had none).
std::string DeclarationOf(xmlDocPtr doc)
{
    std::string text;
    if (doc->standalone != -1) {
        text = "<?xml version=\"";
        text += doc->version ? std::string(XmlView(doc->version)) : std::string("1.0");
        text += '"';
        if (doc->standalone == 1)
            text += " standalone=\"yes\"";
        else if (doc->standalone == 0)
            text += " standalone=\"no\"";
        text += "?>\n";
    }
    return text;
}

}  // namespace

std::string CXmlWriter::DocumentText(xmlDocPtr doc)
{
    std::string text = DeclarationOf(doc);
    text += Saved([doc](xmlSaveCtxtPtr context) { xmlSaveDoc(context, doc); });
    return text;
}

namespace {

// Writes a document of the usual shape - elements, their namespace
// declarations and attributes of plain text, and text - as libxml2's writer
// does (no added white space, empty elements closed with "/>", a line break
// after each top-level node), decoded into wide characters on the way.
// Anything else (a document type, comments, processing instructions, CDATA
// sections, entity references, quotes in a namespace name) leaves the
// writing to libxml2: Write() then answers false.
class CWideTreeWriter {
public:
    // Writes after what the text holds. The text's room is written into
    // directly, grown by doubling where it is short, and cut to what was
    // written at the end: a text handed out again and again reuses its room.
    explicit CWideTreeWriter(std::wstring& out) : m_out(out), m_size(out.size()) { }

    bool Document(xmlDocPtr doc)
    {
        bool written = true;
        for (xmlNodePtr child = doc->children; written && child != nullptr; child = child->next) {
            written = child->type == XML_ELEMENT_NODE && Element(child);
            if (written)
                Put(L'\n');
        }
        m_out.resize(m_size);
        return written;
    }

private:
    // Room for count more characters, at the end of what is written.
    wchar_t* Room(std::size_t count)
    {
        if (m_out.size() - m_size < count)
            m_out.resize(std::max({m_size + count, 2 * m_out.size(), std::size_t{256}}));
        return m_out.data() + m_size;
    }
    void Put(wchar_t c)
    {
        *Room(1) = c;
        ++m_size;
    }
    void Append(const wchar_t* text, std::size_t count)
    {
        std::char_traits<wchar_t>::copy(Room(count), text, count);
        m_size += count;
    }
    template <std::size_t N>
    void Literal(const wchar_t (&text)[N])
    {
        Append(text, N - 1);
    }
    // Markup and names: mostly ASCII.
    void Plain(const xmlChar* text)
    {
        Run(text, text + std::char_traits<char>::length(reinterpret_cast<const char*>(text)));
    }
    // A run of characters between the characters that are escaped; a byte
    // sequence beyond ASCII is never split, as the escaped ones are ASCII.
    void Run(const xmlChar* begin, const xmlChar* end)
    {
        const std::size_t count = static_cast<std::size_t>(end - begin);
        unsigned all = 0;
        for (std::size_t i = 0; i < count; ++i)
            all |= begin[i];
        if (all >= 0x80) {
            const std::wstring wide = FromUtf8(std::string_view(reinterpret_cast<const char*>(begin), count));
            Append(wide.data(), wide.size());
            return;
        }
        wchar_t* written = Room(count);
        for (std::size_t i = 0; i < count; ++i)
            written[i] = static_cast<wchar_t>(begin[i]);
        m_size += count;
    }
    template <typename Escape>
    void Escaped(const xmlChar* text, Escape escape)
    {
        const xmlChar* run = text;
        const xmlChar* c = text;
        for (; *c != 0; ++c) {
            if (const wchar_t* reference = escape(*c)) {
                Run(run, c);
                Append(reference, std::char_traits<wchar_t>::length(reference));
                run = c + 1;
            }
        }
        Run(run, c);
    }
    static const wchar_t* TextReference(xmlChar c)
    {
        switch (c) {
        case '<': return L"&lt;";
        case '>': return L"&gt;";
        case '&': return L"&amp;";
        case '\r': return L"&#13;";
        default: return nullptr;
        }
    }
    static const wchar_t* AttributeReference(xmlChar c)
    {
        switch (c) {
        case '\n': return L"&#10;";
        case '\r': return L"&#13;";
        case '\t': return L"&#9;";
        case '"': return L"&quot;";
        default: return TextReference(c);
        }
    }
    void QualifiedName(const xmlNs* ns, const xmlChar* name)
    {
        if (ns != nullptr && ns->prefix != nullptr) {
            Plain(ns->prefix);
            Put(L':');
        }
        Plain(name);
    }
    bool Declarations(const xmlNs* ns)
    {
        for (; ns != nullptr; ns = ns->next) {
            if (ns->type != XML_LOCAL_NAMESPACE || ns->href == nullptr || XmlView(ns->prefix) == "xml")
                continue;
            if (XmlView(ns->href).find_first_of("\"'") != std::string_view::npos)
                return false;
            Literal(L" xmlns");
            if (ns->prefix != nullptr) {
                Put(L':');
                Plain(ns->prefix);
            }
            Literal(L"=\"");
            Plain(ns->href);
            Put(L'"');
        }
        return true;
    }
    bool Attributes(const xmlAttr* attribute)
    {
        for (; attribute != nullptr; attribute = attribute->next) {
            Put(L' ');
            QualifiedName(attribute->ns, attribute->name);
            Literal(L"=\"");
            for (const xmlNode* child = attribute->children; child != nullptr; child = child->next) {
                if (child->type != XML_TEXT_NODE)
                    return false;
                if (child->content != nullptr)
                    Escaped(child->content, AttributeReference);
            }
            Put(L'"');
        }
        return true;
    }
    bool Element(const xmlNode* element, int depth = 0)
    {
        // A tree deeper than any document of the station is left to
        // libxml2's writer, which needs no stack per level.
        if (depth > kDeepest)
            return false;
        Put(L'<');
        QualifiedName(element->ns, element->name);
        if (!Declarations(element->nsDef) || !Attributes(element->properties))
            return false;
        if (element->children == nullptr) {
            Literal(L"/>");
            return true;
        }
        Put(L'>');
        for (const xmlNode* child = element->children; child != nullptr; child = child->next) {
            if (child->type == XML_ELEMENT_NODE) {
                if (!Element(child, depth + 1))
                    return false;
            } else if (child->type == XML_TEXT_NODE && child->name != xmlStringTextNoenc) {
                if (child->content != nullptr)
                    Escaped(child->content, TextReference);
            } else {
                return false;
            }
        }
        Literal(L"</");
        QualifiedName(element->ns, element->name);
        Put(L'>');
        return true;
    }

    static constexpr int kDeepest = 256;
    std::wstring& m_out;
    // What is written so far; the text may be longer (room not yet used).
    std::size_t m_size;
};

}  // namespace

void CXmlWriter::DocumentWideText(xmlDocPtr doc, std::wstring& text)
{
    // The declaration is plain ASCII.
    const std::string declaration = DeclarationOf(doc);
    text.assign(declaration.begin(), declaration.end());
    const std::size_t body = text.size();
    CWideTreeWriter writer(text);
    if (!writer.Document(doc)) {
        text.resize(body);
        text += FromUtf8(Saved([doc](xmlSaveCtxtPtr context) { xmlSaveDoc(context, doc); }));
    }
}

std::string CXmlWriter::NodeText(xmlNodePtr node)
{
    if (node->type == XML_DOCUMENT_NODE)
        return DocumentText(reinterpret_cast<xmlDocPtr>(node));
    std::string text = Saved([node](xmlSaveCtxtPtr context) { xmlSaveTree(context, node); });
    if (node->type == XML_ATTRIBUTE_NODE && !text.empty() && text.front() == ' ')
        text.erase(0, 1);
    return text;
}

std::string CXmlWriter::EscapedAttributeValue(std::string_view value)
{
    std::string out;
    for (char c : value) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '"': out += "&quot;"; break;
        default: out.push_back(c); break;
        }
    }
    return out;
}

std::string CXmlWriter::DeclarationText(const xmlNs* ns)
{
    std::string text = "xmlns";
    if (ns->prefix) {
        text += ':';
        text += XmlView(ns->prefix);
    }
    text += "=\"";
    text += EscapedAttributeValue(XmlView(ns->href));
    text += '"';
    return text;
}

}  // namespace XmlImpl
