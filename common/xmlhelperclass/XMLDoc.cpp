/*
 * Keeps one XML document and reads, changes and creates its elements by XPath, with element
 * records carrying the attribute names and values. The constructor fixes the parser options,
 * schema and XPath prefixes that later calls rely on, and it throws when it fails. The reading and
 * writing calls mostly catch exceptions and return Success, Failure or CreateFailure. Element
 * creation ends in the second createNodeBelow, which picks a one-step or a node-by-node way of
 * writing. Calls that may change the tree raise m_revision, even when they then fail.
 */
#include "common/xmlhelperclass/XMLDoc.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/xmlhelperclass/XPathEnhancer.h"
#include "common/xmlhelperclass/XmlValueText.h"
#include "platform/com/CComError.h"
#include "platform/win/DebugOutput.h"
#include "platform/xml/CXmlNamedNodeMap.h"

namespace {

// Where a failed node creation is reported from, as the station's service
// staff know it from the debugger output.
constexpr const char* kCreateNodeSourceFile = "common\\xmlhelperclass\\xmldoc";
constexpr int kCreateNodeSourceLine = 193;

void WriteCreateFailureLine()
{
    const std::string line = std::string("\nERROR in sourcefile: ") + kCreateNodeSourceFile +
                             ", line: " + std::to_string(kCreateNodeSourceLine) + "\n";
    OutputDebugStringA(line.c_str());
}

// The text goes to the debugger only and the exception carries just E_FAIL. The constructor lets
// it out to its caller; appendNode and createNodeBelow turn it into CreateFailure.
[[noreturn]] void FailWith(const wchar_t* debugLine)
{
    OutputDebugStringW(debugLine);
    throw CComError(E_FAIL);
}

// The text an attribute is written with; a value that has no text form
// cannot be written at all.
std::wstring AttributeText(const VARIANT& value)
{
    CComBSTR text;
    if (!XmlValueToText(value, text))
        throw CComError(DISP_E_TYPEMISMATCH);
    return text.ToWString();
}

// An unprefixed attribute is written unqualified, as the FDT documents
// carry it, even where its record names the namespace of its element's
// data types: a namespace on it would need a prefix in the text.
CComBSTR AttributeNamespace(const XmlAttribute& attribute)
{
    // So "fdt:tag" keeps the namespace of its record, while "tag" is created with an empty one.
    if (attribute.name.View().find(L':') == std::wstring_view::npos)
        return CComBSTR(L"");
    return attribute.nameSpace;
}

// The text up to its first NUL, as the C string it is written as; the
// stored length bounds the search.
std::wstring_view TextUpToNul(const wchar_t* text, std::size_t length)
{
    std::size_t end = 0;
    while (end < length && text[end] != L'\0')
        ++end;
    return std::wstring_view(text, end);
}

std::wstring_view NameText(const CComBSTR& name)
{
    return name.m_str != nullptr ? TextUpToNul(name.m_str, name.Length()) : std::wstring_view();
}

// Whether every attribute of the element is unprefixed and no namespace
// declaration, so that the element can be written in one step.
bool WritesPlainAttributes(std::span<const XmlAttribute> used)
{
    // An element without attributes passes too and is written in one step.
    for (const XmlAttribute& attribute : used) {
        const std::wstring_view name = NameText(attribute.name);
        if (name.find(L':') != std::wstring_view::npos || name == L"xmlns")
            return false;
    }
    return true;
}

// The texts of an element's attributes as they are written: a text value
// as it is, any other value converted once. One element after another uses
// the same room.
class AttributeTexts {
public:
    // The values live in storage shared by the whole thread, so only one AttributeTexts may be in
    // use at a time: making a second one clears the first. The entries are views into the records
    // and the converted texts, so the records must stay unchanged until the element is written.
    explicit AttributeTexts(std::span<const XmlAttribute> used) : m_values(Values(used.size()))
    {
        // Room for every converted value before the first is taken: the
        // texts stay where they are while the element is made.
        thread_local std::vector<std::wstring> converted;
        // Growing the vector inside the loop could move short strings and leave views taken
        // earlier dangling. The room is never reduced, so later elements reuse it.
        if (converted.size() < used.size())
            converted.resize(used.size());
        std::size_t next = 0;
        for (const XmlAttribute& attribute : used) {
            const VARIANT& value = attribute.value;
            std::wstring_view text;
            if (value.vt == VT_BSTR) {
                text = value.bstrVal != nullptr ? std::wstring_view(value.bstrVal) : std::wstring_view();
            } else {
                // Only values that need converting take a slot: for a text, a number and a text,
                // the number uses slot 0 and next ends at 1.
                std::wstring& written = converted[next++];
                if (!XmlValueToText(value, written))
                    throw CComError(DISP_E_TYPEMISMATCH);
                // Written as the C string it is, up to a first NUL.
                text = std::wstring_view(written.c_str());
            }
            m_values.emplace_back(NameText(attribute.name), text);
        }
    }
    std::span<const CXmlNode::NewAttribute> Values() const { return m_values; }

private:
    static std::vector<CXmlNode::NewAttribute>& Values(std::size_t count)
    {
        thread_local std::vector<CXmlNode::NewAttribute> values;
        values.clear();
        values.reserve(count);
        return values;
    }

    std::vector<CXmlNode::NewAttribute>& m_values;
};

}  // namespace

XMLDoc::XMLDoc(CComBSTR xmlText, CComBSTR namespaceURI, CComBSTR schemaFilePath, CComBSTR selectionNamespaces,
               bool validateOnParse)
{
    m_document = CXmlDocument::create();
    if (m_document.isNull())
        FailWith(L"ERROR: XMLDoc::XMLDoc createInstance failed");
    // Parser options and schema have to be in place before loadXML below, because they govern how
    // that text is parsed and checked.
    ThrowIfFailed(m_document.setProperty(L"NewParser", true));
    m_document.setAsync(false);
    m_document.setValidateOnParse(validateOnParse);
    m_document.setResolveExternals(validateOnParse);
    m_document.setPreserveWhiteSpace(true);
    setSchema(namespaceURI, schemaFilePath);
    // A false result does not stop the construction, but a schema that the cache refuses to add
    // throws out of the constructor.
    addSchema(namespaceURI.m_str, schemaFilePath);
    if (!m_document.loadXML(xmlText.m_str))
        FailWith(L"ERROR: XMLDoc::XMLDoc load XMLBody failed");
    if (!setXPathAccess(selectionNamespaces))
        FailWith(L"ERROR: XMLDoc::XMLDoc setXPathAccess failed");
}

XMLDoc::~XMLDoc() = default;

void XMLDoc::setSchema(CComBSTR namespaceURI, CComBSTR schemaFilePath)
{
    // Only remembers the values; addSchema does the attaching. The namespace kept here is also the
    // one createNodeBelow gives to elements whose record names none.
    m_namespaceURI = namespaceURI;
    m_schemaFilePath = schemaFilePath;
}

bool XMLDoc::addSchema(const wchar_t* namespaceURI, CComBSTR schemaFilePath)
{
    CXmlSchemaCache cache = m_document.schemas();
    // A cache already attached is extended in place, and a namespace it already knows keeps its
    // schema. A new cache is attached only after the add has succeeded, so a schema that cannot be
    // added leaves the document without a cache.
    const bool attached = !cache.isNull();
    if (!attached) {
        cache = CXmlSchemaCache::create();
        if (cache.isNull())
            return false;
    } else if (cache.has(namespaceURI)) {
        return false;
    }
    ThrowIfFailed(cache.add(namespaceURI, schemaFilePath.m_str));
    if (!attached)
        m_document.setSchemas(cache);
    return true;
}

bool XMLDoc::setXPathAccess(CComBSTR selectionNamespaces)
{
    // XPath expressions can use only the prefixes declared in this text, whatever prefixes the
    // document itself uses.
    if (FAILED(m_document.setProperty(L"SelectionNamespaces", selectionNamespaces.m_str)))
        return false;
    return SUCCEEDED(m_document.setProperty(L"SelectionLanguage", L"XPath"));
}

int XMLDoc::loadXML(const wchar_t* xmlText, bool validateText)
{
    // Counted before the attempt, since a load that fails can also replace the old content.
    ++m_revision;
    try {
        if (!m_document.loadXML(xmlText))
            return Failure;
        // A text that loads but breaks the schema returns Failure and still stays in the document;
        // the previous content does not come back.
        if (validateText && !validate())
            return Failure;
        return Success;
    } catch (...) {
        return Failure;
    }
}

int XMLDoc::loadFixedXML(const wchar_t* xmlText)
{
    if (xmlText == nullptr)
        return loadXML(xmlText, false);
    // The text is parsed once into a tree of its own, and later calls copy that tree instead of
    // parsing again. No schema validation takes place on this path.
    auto kept = m_fixedTrees.find(xmlText);
    if (kept == m_fixedTrees.end()) {
        // A text that does not load is loaded the usual way each time, so
        // that the document reports its error as it always did.
        CXmlDocument tree = CXmlDocument::create();
        tree.setValidateOnParse(false);
        tree.setResolveExternals(false);
        // White space is treated as in this document, so that the copy has the same text nodes as
        // a direct load would give.
        tree.setPreserveWhiteSpace(m_document.preserveWhiteSpace());
        try {
            if (tree.isNull() || !tree.loadXML(xmlText))
                return loadXML(xmlText, false);
        } catch (...) {
            return loadXML(xmlText, false);
        }
        kept = m_fixedTrees.emplace(xmlText, std::move(tree)).first;
    }
    // The fallbacks above go through loadXML, which counts the change itself; only the copying
    // path has to count here.
    ++m_revision;
    try {
        return m_document.loadCopy(kept->second) ? Success : Failure;
    } catch (...) {
        return Failure;
    }
}

bool XMLDoc::getXML(BSTR* xmlText, bool validateText)
{
    if (xmlText == nullptr)
        return false;
    try {
        // The member buffer is reused from call to call, while the caller gets a BSTR of its own
        // and must free it.
        m_document.xml(m_textBuffer);
        const std::wstring& text = m_textBuffer;
        *xmlText = ::SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        if (*xmlText == nullptr)
            return false;
    } catch (...) {
        return false;
    }
    // The text has been handed out by now, so when validation fails the caller gets false together
    // with a string that it still has to free.
    return validateText ? validate() : true;
}

bool XMLDoc::validate()
{
    try {
        return checkParseError(m_document.validate()) == 0;
    } catch (...) {
        return false;
    }
}

int XMLDoc::checkParseError(const CXmlParseError& error)
{
    // Returns 0 for no error and 1 for any error, not the parser's own code; validate depends on
    // the 0.
    if (error.errorCode == 0)
        return 0;
    // The whole reason: schema errors name the element and the broken rule,
    // which is what the reader of this line needs.
    const std::wstring line = L"\nFehler im XML-Dokument.\nDescription: " + error.reason + L" in Zeile: " +
                              std::to_wstring(error.line) + L"\n an Position: " + std::to_wstring(error.linepos) +
                              L"\n";
    OutputDebugStringW(line.c_str());
    return 1;
}

int XMLDoc::readFirstNode(const CComBSTR& xpath, XmlElementView element)
{
    // With several matches the first in document order is read, unlike updateNode, which refuses
    // an ambiguous path. Exceptions pass to the callers, which turn them into Failure.
    const CXmlNode node = m_document.selectSingleNode(xpath.m_str);
    if (node.isNull())
        return Failure;
    getAttributes(node, element);
    return Success;
}

int XMLDoc::getNodeAttributes(CComBSTR xpath, XmlElementView element)
{
    try {
        return readFirstNode(xpath, element);
    } catch (...) {
        return Failure;
    }
}

int XMLDoc::getNodeAttributesAt(LONG position, CComBSTR xpath, XmlElementView element)
{
    try {
        const CXmlNodeList nodes = m_document.selectNodes(xpath.m_str);
        // Positions count from 0: with three matches 0 to 2 are valid and 3 gives Failure.
        if (position < 0 || position >= nodes.length())
            return Failure;
        getAttributes(nodes.item(position), element);
        return Success;
    } catch (...) {
        return Failure;
    }
}

int XMLDoc::getNodeAttributesByKey(CComBSTR parentXPath, XmlElementView element, CComBSTR& xpath, LONG position)
{
    try {
        XPathEnhancer builder(parentXPath, element.header.tag);
        builder.addIndex(position);
        // The path is handed out before the element is looked up, so the caller has it even when
        // nothing is found there.
        builder.GetXPath(xpath);
        return readFirstNode(xpath, element);
    } catch (...) {
        return Failure;
    }
}

void XMLDoc::getAttributes(const CXmlNode& node, XmlElementView element)
{
    if (node.isNull())
        throw CComError(E_POINTER);
    const CXmlNamedNodeMap nodeAttributes = node.attributes();
    // The record decides what is read: its names are looked up and other attributes of the node
    // are ignored. An attribute the node lacks leaves the value already in the record, which
    // therefore acts as the default. Values found arrive as texts, whatever type the record held
    // before.
    for (XmlAttribute& attribute : element.Used()) {
        try {
            const CXmlNode found = nodeAttributes.getNamedItem(attribute.name.m_str);
            if (!found.isNull())
                attribute.value = CComBSTR(found.nodeValue());
        } catch (...) {
            // Caught for each attribute separately, so that one unreadable attribute does not keep
            // the rest from being read.
            OutputDebugStringW(L"\nXMLDOC: getAttributes: Ausnahme abgefangen! \n");
        }
    }
}

int XMLDoc::updateNode(CComBSTR xpath, XmlElementView element)
{
    ++m_revision;
    try {
        const CXmlNodeList nodes = m_document.selectNodes(xpath.m_str);
        if (nodes.length() == 0) {
            OutputDebugStringW(L"ERROR: XMLDoc:updateNode: zu aktualisierender Knoten konnte nicht gefunden werden\n");
            return Failure;
        }
        if (nodes.length() > 1) {
            OutputDebugStringW(L"ERROR: XMLDoc:updateNode: Suche nach dem zu aktualisierenden Knoten ist mehrdeutig\n");
            return Failure;
        }
        const CXmlNamedNodeMap nodeAttributes = nodes.item(0).attributes();
        // Only changes attributes that exist; it adds none. The values are set one by one without
        // a way back, so if the second of three names is missing, the first already has its new
        // value when Failure is returned.
        for (const XmlAttribute& attribute : element.Used()) {
            CXmlNode target = nodeAttributes.getNamedItem(attribute.name.m_str);
            if (target.isNull() || FAILED(target.setNodeValue(AttributeText(attribute.value))))
                return Failure;
        }
        return Success;
    } catch (...) {
        return Failure;
    }
}

int XMLDoc::createNode(CComBSTR parentXPath, XmlElementView element, CComBSTR& newNodeXPath)
{
    try {
        // newNodeXPath is touched only after the element has been appended, so a failed append
        // leaves the caller's path as it was.
        const int result = appendNode(parentXPath, element);
        if (result != Success)
            return result;
        // The attributes as written (boolean values as text) select the new
        // element again.
        XPathEnhancer builder(parentXPath, element.header.tag);
        // All the attributes go into the path, so it singles out the new element only if no
        // sibling with the same tag has the same values.
        for (const XmlAttribute& attribute : element.Used())
            builder.addAttribute(attribute.name, attribute.value);
        newNodeXPath.Empty();
        builder.GetXPath(newNodeXPath);
        return Success;
    } catch (...) {
        ++m_revision;
        WriteCreateFailureLine();
        return CreateFailure;
    }
}

int XMLDoc::appendNode(const CComBSTR& parentXPath, XmlElementView element)
{
    try {
        CXmlNode parent;
        // Throws unless exactly one element matches, so nothing is appended under a guessed
        // parent.
        getParentNode(parentXPath, parent);
        return createNodeBelow(parent, element, nullptr);
    } catch (...) {
        // When the parent search throws, createNodeBelow has not run, so the change count and the
        // debugger line are made here.
        ++m_revision;
        WriteCreateFailureLine();
        return CreateFailure;
    }
}

int XMLDoc::createNodeBelow(const CXmlNode& parent, XmlElementView element, CXmlNode* created)
{
    // Changes the caller's record: booleans become texts, which createNode then uses in its path.
    // Only VARIANT_TRUE, which is -1, gives "true"; a boolVal of 1 gives "false".
    for (XmlAttribute& attribute : element.Used()) {
        if (attribute.value.vt == VT_BOOL)
            attribute.value = CComBSTR(attribute.value.boolVal == VARIANT_TRUE ? L"true" : L"false");
    }
    return createNodeBelow(parent, element.header, element.Used(), created);
}

int XMLDoc::createNodeBelow(const CXmlNode& parent, const XmlElementHeader& header, std::span<const XmlAttribute> used,
                            CXmlNode* created)
{
    ++m_revision;
    try {
        if (parent.isNull())
            FailWith(L"ERROR: XMLDoc: createNode: kein Vaterknoten\n");
        // The element's own namespace wins, and an empty one falls back to that of the document.
        // Without the fallback the element would be in no namespace, and prefixed paths would not
        // find it.
        const CComBSTR& elementNamespace = header.nameSpace.IsEmpty() ? m_namespaceURI : header.nameSpace;
        if (WritesPlainAttributes(used)) {
            // The usual element: its attributes are written with it in one
            // step of the tree.
            const AttributeTexts texts(used);
            ThrowIfFailed(
                CXmlNode(parent).appendNewElement(header.tag.m_str, elementNamespace.m_str, texts.Values(), created));
            return Success;
        }
        HRESULT hr = S_OK;
        // Prefixed attributes and namespace declarations need a namespace of their own, so each
        // attribute is created here as a separate node.
        CXmlNode node = m_document.createNode(NODE_ELEMENT, header.tag.m_str, elementNamespace.m_str, &hr);
        ThrowIfFailed(hr);
        CXmlNamedNodeMap nodeAttributes = node.attributes();
        for (const XmlAttribute& attribute : used) {
            CXmlNode made =
                m_document.createNode(NODE_ATTRIBUTE, attribute.name.m_str, AttributeNamespace(attribute).m_str, &hr);
            ThrowIfFailed(hr);
            ThrowIfFailed(made.setNodeValue(AttributeText(attribute.value)));
            ThrowIfFailed(nodeAttributes.setNamedItem(made));
        }
        // Appended last, when all attributes are set, so a failure before this point leaves no
        // half-built element in the document.
        ThrowIfFailed(CXmlNode(parent).appendChild(node));
        // Set only on success; after CreateFailure the caller's node is unchanged.
        if (created != nullptr)
            *created = node;
        return Success;
    } catch (...) {
        WriteCreateFailureLine();
        return CreateFailure;
    }
}

CXmlNodeList XMLDoc::selectNodes(const CComBSTR& xpath)
{
    // A failing XPath gives a default-constructed list instead of an exception, so callers have to
    // be ready for it.
    try {
        return m_document.selectNodes(xpath.m_str);
    } catch (...) {
        return CXmlNodeList();
    }
}

void XMLDoc::getParentNode(CComBSTR xpath, CXmlNode& node)
{
    // Leaves node untouched unless exactly one element matches. It does not catch its own
    // exceptions; appendNode does.
    const CXmlNodeList nodes = m_document.selectNodes(xpath.m_str);
    if (nodes.length() == 0)
        FailWith(L"ERROR: XMLDoc: getParentNode: Suche des Vaterknotens mit XPath missglückt\n");
    if (nodes.length() > 1)
        FailWith(L"ERROR: XMLDoc: createNode: Suche des Vaterknotens mit XPath ist nicht eindeutig");
    node = nodes.item(0);
}

void XMLDoc::restore(const CComBSTR& text)
{
    ++m_revision;
    // Needs no validation, because copyNode passes the text that getXML validated before the
    // document was changed.
    m_document.loadXML(text.m_str);
}

int XMLDoc::copyNode(CComBSTR sourceXPath, CComBSTR sourceText, CComBSTR destinationParentXPath)
{
    ++m_revision;
    constexpr const wchar_t* kAmbiguous =
        L"ERROR: XMLDoc:copyNode: Suche des Vaterknotens mit XPath ist nicht eindeutig";
    CComBSTR saved;
    // Demands a valid document from the start: if it breaks its schema, the copy is refused before
    // anything is replaced.
    if (!getXML(&saved, true))
        return CreateFailure;
    // The copy goes through this document: every way out but success puts
    // the document back as it was, so a failed copy never loses it.
    try {
        // The source text temporarily takes the place of the content, so it is held to the same
        // schemas and searched with the same XPath prefixes as the destination.
        if (loadXML(sourceText, true) != Success) {
            restore(saved);
            return CreateFailure;
        }
        const CXmlNodeList sources = m_document.selectNodes(sourceXPath.m_str);
        if (sources.length() != 1) {
            OutputDebugStringW(kAmbiguous);
            restore(saved);
            return CreateFailure;
        }
        // The clone is deep, with attributes and children, and detached from the source tree, so
        // it outlasts the load that follows. That load builds the destination anew, so nodes a
        // caller took from the document earlier do not belong to the new tree, even after a
        // successful copy.
        const CXmlNode copy = sources.item(0).cloneNode(true);
        if (loadXML(saved, true) != Success) {
            restore(saved);
            return CreateFailure;
        }
        const CXmlNodeList parents = m_document.selectNodes(destinationParentXPath.m_str);
        if (parents.length() != 1) {
            OutputDebugStringW(kAmbiguous);
            // No restore is needed here, as the saved text has just been loaded again and nothing
            // has been appended yet.
            return CreateFailure;
        }
        if (FAILED(parents.item(0).appendChild(copy))) {
            restore(saved);
            return CreateFailure;
        }
        return Success;
    } catch (...) {
        restore(saved);
        return CreateFailure;
    }
}

template <typename Entry, typename MakeEntry>
int XMLDoc::fillList(CComBSTR xpath, T_XmlList<Entry>& list, MakeEntry makeEntry)
{
    try {
        HRESULT hr = S_OK;
        const CXmlNodeList nodes = m_document.selectNodes(xpath.m_str, &hr);
        if (FAILED(hr))
            return Failure;
        const LONG count = nodes.length();
        // Cleared only once the selection has worked, so a bad XPath leaves the old entries in the
        // list. No match at all is a Success with an empty list.
        list.Clear();
        for (LONG i = 0; i < count; ++i) {
            // A fresh entry for each node supplies the attribute names to look up and keeps a
            // value from the previous node from showing where this one lacks the attribute.
            Entry entry = makeEntry();
            getAttributes(nodes.item(i), entry);
            list.Append(entry);
        }
        return Success;
    } catch (...) {
        return Failure;
    }
}

int XMLDoc::getNodeList(CComBSTR xpath, XmlDtmVariableList& list)
{
    return fillList(xpath, list, [] { return DtmVariableElement(L""); });
}

int XMLDoc::getNodeList(CComBSTR xpath, XmlSystemTagList& list)
{
    return fillList(xpath, list, [] { return DtmSystemTagElement(); });
}

int XMLDoc::getNodeList(CComBSTR xpath, XmlVersionInformationList& list)
{
    return fillList(xpath, list, [] { return VersionInformationElement(L"", L"", L"", L""); });
}

int XMLDoc::getNodeList(CComBSTR xpath, XmlChannelReferenceList& list)
{
    return fillList(xpath, list, [] { return ChannelReferenceElement(L""); });
}

// Gives a document independent of XMLDoc, with no schema and no XPath prefixes set. Every failure,
// whether in creating or loading, comes back as a null document, so callers test isNull.
CXmlDocument LoadXmlDocument(CComBSTR xmlText)
{
    try {
        CXmlDocument document = CXmlDocument::create();
        if (document.isNull())
            return CXmlDocument();
        document.setAsync(false);
        document.setValidateOnParse(false);
        document.setResolveExternals(false);
        if (!document.loadXML(xmlText.m_str))
            return CXmlDocument();
        return document;
    } catch (...) {
        return CXmlDocument();
    }
}
