// One XML document of the DTMs, the user-interface library or the hardware
// database server: load, save and validate against a schema cache, and the
// few node operations the FDT documents need, each driven by an XPath text
// and an element record. The owner serialises all calls under its own lock.
#pragma once

#include <string>
#include <unordered_map>

#include "common/xmlhelperclass/XmlElement.h"
#include "common/xmlhelperclass/XmlLists.h"
#include "platform/com/CComBSTR.h"
#include "platform/xml/CXmlDocument.h"

class XMLDoc {
public:
    // Result codes of the node operations.
    static constexpr int Success = 0;
    static constexpr int Failure = 1;
    static constexpr int CreateFailure = 2;

    // Loads the first text with the default namespace of new elements, its
    // schema in the cache and the selection namespaces for XPath. Throws
    // when the document cannot be prepared, the text does not load or the
    // selection namespaces are refused (each after a line in the debugger
    // output), and a CComError when the schema cannot be added.
    XMLDoc(CComBSTR xmlText, CComBSTR namespaceURI, CComBSTR schemaFilePath, CComBSTR selectionNamespaces,
           bool validateOnParse);
    virtual ~XMLDoc();

    XMLDoc(const XMLDoc&) = delete;
    XMLDoc& operator=(const XMLDoc&) = delete;

    // The namespace of the elements created from now on, and its schema file.
    void setSchema(CComBSTR namespaceURI, CComBSTR schemaFilePath);
    // True when the schema was added; false when the cache holds one for the
    // namespace already (nothing is added). Throws CComError when the file
    // cannot be added (missing, no valid schema, of another namespace).
    bool addSchema(const wchar_t* namespaceURI, CComBSTR schemaFilePath);
    // Sets the prefixes that XPath texts use; false when they are refused.
    bool setXPathAccess(CComBSTR selectionNamespaces);

    // The document itself, for reading it without an element record.
    const CXmlDocument& document() const { return m_document; }
    // Counts the calls that load or change the document: the same number
    // twice means the same tree.
    unsigned long revision() const { return m_revision; }

    // 0 when the text loads (and, with validate, is valid); 1 otherwise.
    int loadXML(const wchar_t* xmlText, bool validate);
    // As loadXML without validation, for a text that is loaded again and
    // again (the empty document a build starts from): it is parsed once and
    // its tree copied after that.
    int loadFixedXML(const wchar_t* xmlText);
    // Hands out a new copy of the document's text (the caller frees it);
    // with validate the result is the validation's, the text is handed out
    // all the same. False for a null out-pointer.
    bool getXML(BSTR* xmlText, bool validate);
    // The text getXML handed out last (the tree as it was then).
    std::wstring_view lastXML() const { return m_textBuffer; }
    // Validates the whole document; an error writes its line to the
    // debugger output.
    bool validate();
    // 0 for no error; 1 after writing the error's reason, line and position
    // to the debugger output.
    int checkParseError(const CXmlParseError& error);

    // Fills the record from the first node the XPath selects.
    int getNodeAttributes(CComBSTR xpath, XmlElementView element);
    // Fills the record from the node at the zero-based position among the
    // nodes the XPath selects.
    int getNodeAttributesAt(LONG position, CComBSTR xpath, XmlElementView element);
    // Fills the record from the child of the record's tag at the zero-based
    // position below the parent XPath, and hands out that child's XPath.
    int getNodeAttributesByKey(CComBSTR parentXPath, XmlElementView element, CComBSTR& xpath, LONG position);
    // For each used attribute of the record, the node's attribute of that
    // name (its text) replaces the record's value; absent ones keep theirs.
    // Throws CComError(E_POINTER) for a missing node.
    void getAttributes(const CXmlNode& node, XmlElementView element);
    // Sets the used attributes of the record on the one node the XPath
    // selects. 1 when none or several match, or when the node lacks one of
    // the attributes (those before it keep their new values).
    int updateNode(CComBSTR xpath, XmlElementView element);
    // Appends a new element from the record as the last child of the one
    // node the parent XPath selects and hands out an XPath that selects the
    // new element again. Boolean values are written, and left in the
    // record, as "true"/"false". 0, or 2 with the document unchanged.
    int createNode(CComBSTR parentXPath, XmlElementView element, CComBSTR& newNodeXPath);
    // The same without the XPath of the new element, for a caller that does
    // not look for it again.
    int appendNode(const CComBSTR& parentXPath, XmlElementView element);
    // The same below a node the caller holds (of this document), handing out
    // the new element itself: a document built step by step keeps the nodes
    // it made instead of finding them again. created may be null.
    int createNodeBelow(const CXmlNode& parent, XmlElementView element, CXmlNode* created);
    // The same from a record that stays as it is (boolean values are
    // written as "true"/"false" without being written back).
    int createNodeBelow(const CXmlNode& parent, const XmlElementHeader& header, std::span<const XmlAttribute> used,
                        CXmlNode* created);
    // The nodes the XPath selects, in document order; empty for none or for
    // an XPath the parser rejects.
    CXmlNodeList selectNodes(const CComBSTR& xpath);
    // The one node the XPath selects; throws (after a debugger line) when
    // none or several match.
    void getParentNode(CComBSTR xpath, CXmlNode& node);
    // Appends a copy of the one node that sourceXPath selects in the source
    // text below the one node that the destination XPath selects here. 0, or
    // 2 with the document as it was.
    int copyNode(CComBSTR sourceXPath, CComBSTR sourceText, CComBSTR destinationParentXPath);

    // One record per selected node, in document order, read like
    // getAttributes (an absent attribute keeps its empty text). 0 also for
    // no match (the list is then empty); 1 for an XPath the parser rejects,
    // and the list keeps its entries.
    int getNodeList(CComBSTR xpath, XmlDtmVariableList& list);
    int getNodeList(CComBSTR xpath, XmlSystemTagList& list);
    int getNodeList(CComBSTR xpath, XmlVersionInformationList& list);
    int getNodeList(CComBSTR xpath, XmlChannelReferenceList& list);

private:
    int readFirstNode(const CComBSTR& xpath, XmlElementView element);
    template <typename Entry, typename MakeEntry>
    int fillList(CComBSTR xpath, T_XmlList<Entry>& list, MakeEntry makeEntry);
    // The document text as it is now, for putting it back after a failure.
    void restore(const CComBSTR& text);

    CXmlDocument m_document;
    unsigned long m_revision = 0;
    // The trees of the fixed texts loaded so far, by their text.
    std::unordered_map<std::wstring, CXmlDocument> m_fixedTrees;
    // The room of the text handed out last, reused for the next one.
    std::wstring m_textBuffer;
    CComBSTR m_namespaceURI;
    CComBSTR m_schemaFilePath;
};

// A bare document parsed from the text (no DTD, no entities, no network);
// an empty handle when the text does not load.
CXmlDocument LoadXmlDocument(CComBSTR xmlText);
