// An XML document on libxml2, shaped like the platform's DOM document that
// the XML layer calls: load a text or a file, read the text back, the
// properties and flags, the attached schema cache and validation, XPath
// selection with namespace prefixes, and node creation.
//
// A CXmlDocument is a counted handle (copies refer to the same document);
// create() makes a new empty document. A document is used by one thread at a
// time; different documents may be used on different threads at once.
//
// Parsing is safe whatever the flags say: no DTD is loaded, no entity is
// expanded or fetched, nothing goes to the network. Entity references stay
// in the tree as references.
#pragma once

#include "platform/com/HResult.h"
#include "platform/xml/CXmlNode.h"
#include "platform/xml/CXmlNodeList.h"
#include "platform/xml/CXmlParseError.h"
#include "platform/xml/CXmlSchemaCache.h"
#include "platform/xml/CXmlTextArg.h"

#include <memory>
#include <string>
#include <string_view>

namespace XmlImpl {
class CXmlDocumentImpl;
struct CXmlHandles;
}  // namespace XmlImpl

class CXmlDocument {
public:
    CXmlDocument() = default;
    static CXmlDocument create();

    bool isNull() const { return !m_impl; }
    explicit operator bool() const { return !isNull(); }
    bool operator==(const CXmlDocument& other) const { return m_impl == other.m_impl; }

    // --- loading and saving -------------------------------------------------
    // Parses the text and replaces the document with it; true on success.
    // On failure the document is empty and parseError() says why (code,
    // reason, line and position, the source line). The encoding named in the
    // text's declaration is ignored: the text is already decoded.
    bool loadXML(CXmlTextArg text);
    bool loadXMLUtf8(std::string_view text);
    // Replaces the document by a copy of the other document's tree, as if
    // the text that document was loaded from were loaded here again (the
    // places of its elements in that text come along, and validation on
    // parse applies as to a load). The other document stays as it is; a
    // text loaded over and over (an empty document to build on) is parsed
    // once and copied after that. False for an empty handle on either side.
    bool loadCopy(const CXmlDocument& loaded);
    // Reads and parses a file (its declaration or byte-order mark names the
    // encoding). Back slashes in the path count as folder separators.
    bool load(CXmlTextArg path);
    // The error of the last load (error code 0 after a successful one).
    CXmlParseError parseError() const;

    // The document's text: the XML declaration only when the loaded text had
    // one (without its encoding, as the text is not encoded), attributes in
    // double quotes, no indentation added, a line break after each top-level
    // node, characters as they are (no character references for non-ASCII).
    std::wstring xml() const;
    std::string xmlUtf8() const;
    // The same text into the caller's buffer, whose room is reused: a
    // document handed out again and again costs no growing buffer each time.
    void xml(std::wstring& text) const;

    // --- properties and flags -----------------------------------------------
    // "SelectionNamespaces": declarations such as
    //   xmlns:def="x-schema:Foo.xml" xmlns:fdt="x-schema:FDTDataTypesSchema.xml"
    // (E_FAIL for a text that is no such list; the old value stays);
    // "SelectionLanguage": "XPath" (other languages: E_NOTIMPL);
    // "NewParser": "true"/"false" (kept; the one parser serves both).
    // Unknown names give E_INVALIDARG.
    HRESULT setProperty(CXmlTextArg name, CXmlTextArg value);
    // A wide literal or BSTR value must not turn into a bool.
    HRESULT setProperty(CXmlTextArg name, const wchar_t* value) { return setProperty(name, CXmlTextArg(value)); }
    HRESULT setProperty(CXmlTextArg name, bool value);
    HRESULT getProperty(CXmlTextArg name, std::wstring& value) const;

    // Loading is always synchronous; the flag is kept for callers that set it.
    bool async() const;
    void setAsync(bool value);
    // When set and a schema cache is attached, a load validates the new text
    // against the cache and fails when it is not valid.
    bool validateOnParse() const;
    void setValidateOnParse(bool value);
    // Kept for callers that set it; external entities and DTDs are never
    // resolved, whatever it says.
    bool resolveExternals() const;
    void setResolveExternals(bool value);
    // When off (the default), text nodes of white space only are dropped
    // while loading, except under xml:space="preserve".
    bool preserveWhiteSpace() const;
    void setPreserveWhiteSpace(bool value);

    // --- schemas and validation -----------------------------------------------
    // The attached schema cache; an empty handle when none is attached.
    CXmlSchemaCache schemas() const;
    // Attaches a cache (an empty handle detaches it).
    void setSchemas(const CXmlSchemaCache& cache);
    // Validates the whole document against the attached cache. The result's
    // line and position are those of the element in the loaded text (the end
    // of its start tag); 0 for nodes created after the load.
    CXmlParseError validate() const;

    // --- tree -----------------------------------------------------------------
    // The document as a node (for childNodes, appendChild and XPath).
    CXmlNode documentNode() const;
    CXmlNode documentElement() const;
    CXmlNodeList childNodes() const;
    HRESULT appendChild(const CXmlNode& child);
    CXmlNode selectSingleNode(CXmlTextArg xpath, HRESULT* hr = nullptr, std::wstring* error = nullptr) const;
    CXmlNodeList selectNodes(CXmlTextArg xpath, HRESULT* hr = nullptr, std::wstring* error = nullptr) const;

    // --- node creation (the new node belongs to the document, in no tree) ------
    // An element or attribute with a qualified name in a namespace. With an
    // empty namespace URI a prefixed name takes the namespace its prefix has
    // where the node is put. Other types: text, CDATA section, comment
    // (the name is ignored) and processing instruction (the name is the
    // target). Fails (empty node, hr E_INVALIDARG) for a name that is no XML
    // name; E_NOTIMPL for other node types.
    CXmlNode createNode(DOMNodeType type, CXmlTextArg name, CXmlTextArg namespaceURI, HRESULT* hr = nullptr);
    CXmlNode createElement(CXmlTextArg tagName, HRESULT* hr = nullptr);
    CXmlNode createAttribute(CXmlTextArg name, HRESULT* hr = nullptr);
    CXmlNode createTextNode(CXmlTextArg text);
    CXmlNode createComment(CXmlTextArg text);
    CXmlNode createCDATASection(CXmlTextArg text);
    CXmlNode createProcessingInstruction(CXmlTextArg target, CXmlTextArg data, HRESULT* hr = nullptr);

private:
    friend struct XmlImpl::CXmlHandles;
    friend class CXmlNode;
    friend class CXmlSchemaCache;
    explicit CXmlDocument(std::shared_ptr<XmlImpl::CXmlDocumentImpl> impl) : m_impl(std::move(impl)) { }

    std::shared_ptr<XmlImpl::CXmlDocumentImpl> m_impl;
};
