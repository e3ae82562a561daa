#include "platform/xml/CXmlWriter.h"

#include "platform/xml/CXmlRuntime.h"
#include "platform/xml/XmlUtf8.h"

#include <libxml/xmlsave.h>

#include <new>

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

std::string CXmlWriter::DocumentText(xmlDocPtr doc)
{
    std::string text;
    // standalone is -1 when the loaded text had no declaration.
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
    text += Saved([doc](xmlSaveCtxtPtr context) { xmlSaveDoc(context, doc); });
    return text;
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
