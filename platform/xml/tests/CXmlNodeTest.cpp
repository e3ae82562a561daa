// Node names and values, node lists, attribute maps and tree changes.
#include "platform/xml/CXmlDocument.h"
#include "platform/xml/CXmlNamedNodeMap.h"
#include "platform/xml/CXmlNodeList.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

namespace {

// These two URIs are the ones Loaded binds to def and fdt, so an expected namespaceURI and a
// prefix in a selection mean the same thing.
constexpr const wchar_t* kDpv1 = L"x-schema:FDTProfibusDPV1CommunicationSchema.xml";
constexpr const wchar_t* kDataTypes = L"x-schema:FDTDataTypesSchema.xml";

// The checks are EXPECT because a gtest ASSERT returns without a value and needs a void function.
// The prefix def exists for the selections: in XPath 1.0 a name without a prefix matches elements
// in no namespace, so the default namespace of a text can't be reached without one.
CXmlDocument Loaded(const wchar_t* text)
{
    CXmlDocument doc = CXmlDocument::create();
    EXPECT_TRUE(doc.loadXML(text)) << doc.parseError().reason;
    EXPECT_EQ(doc.setProperty(L"SelectionNamespaces", L"xmlns:def=\"x-schema:FDTProfibusDPV1CommunicationSchema.xml\" "
                                                      L"xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\""),
              S_OK);
    return doc;
}

CXmlDocument EmptyDpv1Document()
{
    // Both namespaces are declared on the root, so nodes added below it should find them in scope
    // and need no declarations of their own.
    return Loaded(L"<?xml version=\"1.0\"?><FDT xmlns=\"x-schema:FDTProfibusDPV1CommunicationSchema.xml\" "
                  L"xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\"/>");
}

TEST(CXmlNodeTest, NamesAndNamespacesOfParsedNodes)
{
    CXmlDocument doc = Loaded(L"<FDT xmlns=\"x-schema:FDTProfibusDPV1CommunicationSchema.xml\" "
                              L"xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\" fdt:tag=\"t\" plain=\"p\">"
                              L"text<!--c--><![CDATA[<raw>]]><?pi data?></FDT>");
    CXmlNode root = doc.documentElement();
    EXPECT_EQ(root.nodeType(), NODE_ELEMENT);
    EXPECT_EQ(root.nodeName(), L"FDT");
    EXPECT_EQ(root.baseName(), L"FDT");
    EXPECT_EQ(root.namespaceURI(), kDpv1);
    // An element has no value of its own; its content is reached through text() and its children.
    EXPECT_EQ(root.nodeValue(), L"");

    CXmlNode tag = root.attributes().getNamedItem(L"fdt:tag");
    EXPECT_EQ(tag.nodeType(), NODE_ATTRIBUTE);
    EXPECT_EQ(tag.nodeName(), L"fdt:tag");
    EXPECT_EQ(tag.baseName(), L"tag");
    EXPECT_EQ(tag.prefix(), L"fdt");
    EXPECT_EQ(tag.namespaceURI(), kDataTypes);
    EXPECT_EQ(tag.nodeValue(), L"t");
    EXPECT_EQ(tag.xml(), L"fdt:tag=\"t\"");
    // A default namespace applies to elements and not to attributes: plain has no prefix and so
    // stays in no namespace, although its element is in one.
    EXPECT_EQ(root.attributes().getNamedItem(L"plain").namespaceURI(), L"");

    const CXmlNodeList children = root.childNodes();
    ASSERT_EQ(children.length(), 4);
    EXPECT_EQ(children.item(0).nodeName(), L"#text");
    EXPECT_EQ(children.item(0).nodeValue(), L"text");
    EXPECT_EQ(children.item(1).nodeType(), NODE_COMMENT);
    EXPECT_EQ(children.item(1).nodeValue(), L"c");
    EXPECT_EQ(children.item(2).nodeName(), L"#cdata-section");
    EXPECT_EQ(children.item(2).nodeValue(), L"<raw>");
    EXPECT_EQ(children.item(3).nodeType(), NODE_PROCESSING_INSTRUCTION);
    EXPECT_EQ(children.item(3).nodeName(), L"pi");
    EXPECT_EQ(children.item(3).nodeValue(), L"data");
    // An index past the end or below zero gives an empty node, not an error.
    EXPECT_TRUE(children.item(4).isNull());
    EXPECT_TRUE(children.item(-1).isNull());
    // The text of an element joins its text and its CDATA section and leaves out the comment and
    // the processing instruction: "text" and "<raw>".
    EXPECT_EQ(root.text(), L"text<raw>");
    EXPECT_EQ(doc.documentNode().nodeName(), L"#document");
    EXPECT_EQ(doc.documentNode().nodeType(), NODE_DOCUMENT);
}

// libxml2 keeps namespace declarations apart from attributes, so the map has to bring them in
// itself. This root has two declarations and no real attribute, and the length is 2. A
// declaration's base name is the prefix it binds.
TEST(CXmlNodeTest, AttributeMapShowsWrittenNamespaceDeclarations)
{
    CXmlDocument doc = EmptyDpv1Document();
    CXmlNamedNodeMap attributes = doc.documentElement().attributes();
    ASSERT_EQ(attributes.length(), 2);
    EXPECT_EQ(attributes.item(0).nodeName(), L"xmlns");
    EXPECT_EQ(attributes.item(0).nodeValue(), kDpv1);
    EXPECT_EQ(attributes.item(1).nodeName(), L"xmlns:fdt");
    EXPECT_EQ(attributes.item(1).baseName(), L"fdt");
    // This is the URI that the namespace standard reserves for the xmlns prefix, not the URI that
    // the declaration binds.
    EXPECT_EQ(attributes.item(1).namespaceURI(), L"http://www.w3.org/2000/xmlns/");
    EXPECT_EQ(attributes.getNamedItem(L"xmlns:fdt").nodeValue(), kDataTypes);
    EXPECT_TRUE(attributes.item(2).isNull());
    EXPECT_TRUE(attributes.getNamedItem(L"missing").isNull());
}

TEST(CXmlNodeTest, CreatedElementWithAttributesLandsInTheDocumentsNamespaces)
{
    CXmlDocument doc = EmptyDpv1Document();
    // The result starts as a failure, so the S_OK below must have come from the call.
    HRESULT hr = E_FAIL;
    CXmlNode request = doc.createNode(NODE_ELEMENT, L"ConnectRequest", kDpv1, &hr);
    ASSERT_EQ(hr, S_OK);
    EXPECT_EQ(request.attributes().length(), 0);  // its namespace is no attribute
    CXmlNode reference = doc.createNode(NODE_ATTRIBUTE, L"fdt:communicationReference", kDataTypes, &hr);
    ASSERT_EQ(hr, S_OK);
    ASSERT_EQ(reference.setNodeValue(L"6B29FC40-CA47-1067-B31D-00DD010662DA"), S_OK);
    // The attribute joins an element that is still outside the tree. Both have their namespaces
    // already, but no declaration from the root is in scope for them until the element is
    // appended.
    ASSERT_EQ(request.attributes().setNamedItem(reference), S_OK);
    CXmlNode address = doc.createNode(NODE_ATTRIBUTE, L"busAddress", L"", &hr);
    ASSERT_EQ(address.setNodeValue(L"7"), S_OK);
    ASSERT_EQ(request.attributes().setNamedItem(address), S_OK);
    ASSERT_EQ(doc.selectSingleNode(L"/def:FDT").appendChild(request), S_OK);

    // No declaration repeats what the parent declares already.
    EXPECT_EQ(doc.xml(), L"<?xml version=\"1.0\"?>\n<FDT xmlns=\"x-schema:FDTProfibusDPV1CommunicationSchema.xml\" "
                         L"xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\"><ConnectRequest "
                         L"fdt:communicationReference=\"6B29FC40-CA47-1067-B31D-00DD010662DA\" busAddress=\"7\"/>"
                         L"</FDT>\n");
    CXmlNode found = doc.selectSingleNode(L"/def:FDT/def:ConnectRequest[@busAddress=\"7\"]");
    ASSERT_FALSE(found.isNull());
    // Equality means the same node in the tree: the handle from the selection and the one from
    // createNode were obtained in different ways.
    EXPECT_TRUE(found == request);
    EXPECT_EQ(found.attributes().getNamedItem(L"fdt:communicationReference").namespaceURI(), kDataTypes);
    // The qualified lookup takes the name without prefix and the URI; getNamedItem above takes the
    // name as written, prefix included.
    EXPECT_EQ(found.attributes().getQualifiedItem(L"communicationReference", kDataTypes).nodeValue(),
              L"6B29FC40-CA47-1067-B31D-00DD010662DA");
}

// An element made in one step is the element that createNode, an attribute
// node per value and appendChild make: the same text, the same namespaces,
// whatever the parent has in scope.
TEST(CXmlNodeTest, ElementMadeInOneStepEqualsTheOneMadeNodeByNode)
{
    struct Case {
        const wchar_t* document;
        const wchar_t* name;
        const wchar_t* namespaceURI;
    };
    // The repeated busAddress tests the order too. Node by node, the second one replaces the first
    // and goes to the end, so tag comes first and then busAddress="9"; the one-step call has to
    // end up with the same. The value of tag holds characters that need escaping and one beyond
    // ASCII.
    const std::vector<CXmlNode::NewAttribute> attributes = {{L"busAddress", L"7"}, {L"tag", L"a<&\"b\u00e9"},
                                                            {L"busAddress", L"9"}};
    // The cases in turn: the default namespace in scope, a prefix in scope, the prefix bound to
    // another URI nearer by, no namespace under a default one, a prefix without a URI that takes
    // the one in scope, and a URI without a prefix that nothing declares.
    const Case cases[] = {
        {L"<FDT xmlns=\"x-schema:FDTProfibusDPV1CommunicationSchema.xml\" "
         L"xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\"><Child/></FDT>",
         L"ConnectRequest", kDpv1},
        {L"<FDT xmlns=\"x-schema:FDTProfibusDPV1CommunicationSchema.xml\" "
         L"xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\"><Child/></FDT>",
         L"fdt:CommunicationData", kDataTypes},
        {L"<Root><Child xmlns:fdt=\"urn:other\"/></Root>", L"fdt:CommunicationData", kDataTypes},
        {L"<Root xmlns=\"urn:default\"><Child/></Root>", L"Plain", L""},
        {L"<Root xmlns:p=\"urn:p\"><Child/></Root>", L"p:Prefixed", L""},
        {L"<Root><Child/></Root>", L"Other", L"urn:other"},
    };
    for (const Case& c : cases) {
        // The names are plain ASCII, so copying each wide character into a char loses nothing.
        SCOPED_TRACE(testing::Message() << std::string(c.name, c.name + std::wcslen(c.name)));
        CXmlDocument byNodes = Loaded(c.document);
        // The parent is Child and not the root, so a declaration in scope may come from an
        // ancestor or, in the third case, from the parent itself.
        CXmlNode parent = byNodes.documentElement().firstChild();
        HRESULT hr = E_FAIL;
        CXmlNode element = byNodes.createNode(NODE_ELEMENT, c.name, c.namespaceURI, &hr);
        ASSERT_EQ(hr, S_OK);
        for (const auto& [name, value] : attributes) {
            CXmlNode attribute = byNodes.createNode(NODE_ATTRIBUTE, std::wstring(name), L"", &hr);
            ASSERT_EQ(attribute.setNodeValue(value), S_OK);
            ASSERT_EQ(element.attributes().setNamedItem(attribute), S_OK);
        }
        ASSERT_EQ(parent.appendChild(element), S_OK);
        // Inner has no namespace, so its text depends on what the element above it declares. It
        // shows whether both ways leave the same scope for later children.
        ASSERT_EQ(element.appendChild(byNodes.createElement(L"Inner")), S_OK);

        // The same text is loaded again for the second way, so both start from the same tree and
        // their texts can be compared whole.
        CXmlDocument inOneStep = Loaded(c.document);
        CXmlNode made;
        ASSERT_EQ(inOneStep.documentElement().firstChild().appendNewElement(c.name, c.namespaceURI, attributes, &made),
                  S_OK);
        ASSERT_EQ(made.appendChild(inOneStep.createElement(L"Inner")), S_OK);
        EXPECT_EQ(inOneStep.xml(), byNodes.xml());
        EXPECT_EQ(made.namespaceURI(), element.namespaceURI());
        EXPECT_EQ(made.attributes().length(), element.attributes().length());
    }
}

// Values made in one step are kept in the text node itself up to fifteen
// bytes of UTF-8 and apart beyond: either way they read, select, copy,
// change and leave the element as the values of a parsed document do.
TEST(CXmlNodeTest, ShortAndLongValuesMadeInOneStepBehaveAlike)
{
    // The lengths lie around the limit of fifteen bytes: 14, 15, 16 and 17 letters. The limit is
    // in bytes, not characters: seven é and an x are 8 characters but 15 bytes, and eight é are 8
    // characters but 16 bytes.
    const std::vector<std::wstring> values = {L"",
                                              L"1",
                                              L"abcdefghijklmn",
                                              L"abcdefghijklmno",
                                              L"abcdefghijklmnop",
                                              L"abcdefghijklmnopq",
                                              L"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9x",
                                              L"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9",
                                              L"a<&\"b"};
    for (const std::wstring& value : values) {
        SCOPED_TRACE(testing::Message() << "length " << value.size());
        CXmlDocument doc = EmptyDpv1Document();
        CXmlNode made;
        const std::vector<CXmlNode::NewAttribute> attributes{{L"a", value}, {L"b", value}};
        ASSERT_EQ(doc.documentElement().appendNewElement(L"Item", L"", attributes, &made), S_OK);
        // The written text is parsed again, so the made values are compared with values that the
        // parser stored.
        const CXmlDocument parsed = Loaded(doc.xml().c_str());
        EXPECT_EQ(parsed.xml(), doc.xml());
        CXmlNode a = made.attributes().getNamedItem(L"a");
        EXPECT_EQ(a.nodeValue(), value);
        EXPECT_EQ(a.text(), value);
        // XPath 1.0 has no escape inside a literal, so a value with a double quote is put between
        // single quotes. This works because no value in the list holds both kinds.
        const std::wstring literal = value.find(L'"') == std::wstring::npos ? L"\"" + value + L"\"" : L"'" + value + L"'";
        EXPECT_EQ(doc.selectNodes(L"//*[@b=" + literal + L"]").length(), 1);

        // The copy is taken before the changes below; its values are read once now and once after
        // the original has been changed and removed.
        const CXmlNode copy = made.cloneNode(true);
        EXPECT_EQ(copy.attributes().getNamedItem(L"b").nodeValue(), value);
        // The added character takes the fifteen-byte values to sixteen, over the limit.
        ASSERT_EQ(a.setNodeValue(value + L"!"), S_OK);
        EXPECT_EQ(a.nodeValue(), value + L"!");
        ASSERT_EQ(made.attributes().getNamedItem(L"b").setText(L"x"), S_OK);
        ASSERT_EQ(made.attributes().removeNamedItem(L"a"), S_OK);
        // The element was made in no namespace under a root with a default one, hence the xmlns=""
        // in its text. The value of b was replaced through setText, and a is gone.
        EXPECT_EQ(made.xml(), L"<Item xmlns=\"\" b=\"x\"/>");
        ASSERT_EQ(doc.documentElement().removeChild(made), S_OK);
        // The copy still has the a that was changed and then removed on the original, so the two
        // share no value.
        EXPECT_EQ(copy.attributes().getNamedItem(L"a").nodeValue(), value);
    }
}

TEST(CXmlNodeTest, ElementInOneStepRefusesWhatItCannotMake)
{
    CXmlDocument doc = EmptyDpv1Document();
    CXmlNode root = doc.documentElement();
    // The text is kept to show that a refusal leaves nothing behind, not even an element whose
    // attributes turned out to be wrong.
    const std::wstring before = doc.xml();
    using Attributes = std::vector<CXmlNode::NewAttribute>;
    EXPECT_EQ(root.appendNewElement(L"1bad", kDpv1, Attributes{}), E_INVALIDARG);
    // An attribute of this call is a name and a value, with no place for a namespace URI: a
    // prefixed name is refused, and so is the declaration in the next line.
    EXPECT_EQ(root.appendNewElement(L"Good", kDpv1, Attributes{{L"fdt:tag", L"x"}}), E_INVALIDARG);
    EXPECT_EQ(root.appendNewElement(L"Good", kDpv1, Attributes{{L"xmlns", L"urn:x"}}), E_INVALIDARG);
    EXPECT_EQ(root.appendNewElement(L"Good", kDpv1, Attributes{{L"a b", L"x"}}), E_INVALIDARG);
    // The document has its root already. The declaration used as parent in the next check cannot
    // hold children, and the empty node after it gives E_POINTER rather than E_INVALIDARG.
    EXPECT_EQ(doc.documentNode().appendNewElement(L"Second", kDpv1, Attributes{}), E_INVALIDARG);
    EXPECT_EQ(root.attributes().getNamedItem(L"xmlns:fdt").appendNewElement(L"Good", kDpv1, Attributes{}),
              E_INVALIDARG);
    EXPECT_EQ(CXmlNode().appendNewElement(L"Good", kDpv1, Attributes{}), E_POINTER);
    EXPECT_EQ(doc.xml(), before);
}

TEST(CXmlNodeTest, NamespacesNotInScopeAreDeclaredWhereTheNodeLands)
{
    CXmlDocument doc = Loaded(L"<Root/>");
    CXmlNode data = doc.createNode(NODE_ELEMENT, L"fdt:CommunicationData", kDataTypes);
    CXmlNode other = doc.createNode(NODE_ATTRIBUTE, L"x:flag", L"urn:other");
    ASSERT_EQ(other.setText(L"1"), S_OK);
    ASSERT_EQ(data.attributes().setNamedItem(other), S_OK);
    CXmlNode plain = doc.createElement(L"Plain");
    // The tree is built from the inside out: attribute and child join data while it is still
    // outside the document, and the whole goes in at the end.
    ASSERT_EQ(data.appendChild(plain), S_OK);
    ASSERT_EQ(doc.documentElement().appendChild(data), S_OK);
    // Both declarations stand on the element that needs them and not on Root. Plain needs none, as
    // there is no default namespace above it.
    EXPECT_EQ(doc.xml(), L"<Root><fdt:CommunicationData xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\" "
                         L"xmlns:x=\"urn:other\" x:flag=\"1\"><Plain/></fdt:CommunicationData></Root>\n");
    CXmlDocument reloaded = CXmlDocument::create();
    ASSERT_TRUE(reloaded.loadXML(doc.xml()));
    EXPECT_EQ(reloaded.documentElement().firstChild().namespaceURI(), kDataTypes);
}

// The node in memory would report no namespace in any case. It takes a second load to show that
// the written text says so too, since a bare <Loose/> would be read into the root's default
// namespace.
TEST(CXmlNodeTest, ElementWithoutNamespaceUnderDefaultNamespaceStaysOutOfIt)
{
    CXmlDocument doc = EmptyDpv1Document();
    ASSERT_EQ(doc.documentElement().appendChild(doc.createElement(L"Loose")), S_OK);
    CXmlDocument reloaded = CXmlDocument::create();
    ASSERT_TRUE(reloaded.loadXML(doc.xml()));
    EXPECT_EQ(reloaded.documentElement().firstChild().namespaceURI(), L"");
}

TEST(CXmlNodeTest, PrefixedNameWithoutUriTakesThePrefixInScope)
{
    CXmlDocument doc = EmptyDpv1Document();
    // Neither name comes with a URI, and the nodes are not in the tree yet. The namespace is read
    // after appendChild, when the prefix can be found on the root.
    CXmlNode element = doc.createElement(L"fdt:Item");
    CXmlNode attribute = doc.createAttribute(L"fdt:tag");
    ASSERT_EQ(attribute.setText(L"v"), S_OK);
    ASSERT_EQ(element.attributes().setNamedItem(attribute), S_OK);
    ASSERT_EQ(doc.documentElement().appendChild(element), S_OK);
    EXPECT_EQ(element.namespaceURI(), kDataTypes);
    EXPECT_EQ(element.baseName(), L"Item");
    // The selection compares URIs and not prefixes, so it matches only if both nodes are really
    // bound to the namespace and not just named with a colon.
    EXPECT_EQ(doc.selectSingleNode(L"//fdt:Item/@fdt:tag").nodeValue(), L"v");
}

TEST(CXmlNodeTest, NamespaceDeclarationsSetAsAttributesDeclare)
{
    CXmlDocument doc = CXmlDocument::create();
    CXmlNode list = doc.createNode(NODE_ELEMENT, L"ListOfH1NmaVfds", L"x-schema:FdtFFH1ManagementSchema.xml");
    // Writing the pairs out with std::pair turns the literals into pointers, so the three have one
    // type and can stand in one initializer list.
    for (auto [name, value] :
         {std::pair{L"xmlns", L"x-schema:FdtFFH1ManagementSchema.xml"}, std::pair{L"xmlns:fdt", kDataTypes},
          std::pair{L"xmlns:fftypes", L"x-schema:FdtFFDataTypesSchema.xml"}}) {
        CXmlNode declaration = doc.createNode(NODE_ATTRIBUTE, name, L"");
        // The value of such an attribute is the URI it binds, so it is set before the attribute
        // goes on the element.
        ASSERT_EQ(declaration.setNodeValue(value), S_OK);
        ASSERT_EQ(list.attributes().setNamedItem(declaration), S_OK);
    }
    CXmlNode count = doc.createNode(NODE_ATTRIBUTE, L"fftypes:listCount", L"x-schema:FdtFFDataTypesSchema.xml");
    ASSERT_EQ(count.setNodeValue(L"1"), S_OK);
    ASSERT_EQ(list.attributes().setNamedItem(count), S_OK);
    ASSERT_EQ(doc.appendChild(list), S_OK);
    EXPECT_EQ(doc.xml(), L"<ListOfH1NmaVfds xmlns=\"x-schema:FdtFFH1ManagementSchema.xml\" "
                         L"xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\" "
                         L"xmlns:fftypes=\"x-schema:FdtFFDataTypesSchema.xml\" fftypes:listCount=\"1\"/>\n");
    // Three declarations and listCount make four. The declaration xmlns counts because it was set
    // as an attribute; it repeats the element's own namespace and is still written once.
    EXPECT_EQ(list.attributes().length(), 4);

    // A declaration that contradicts the element's own namespace is refused.
    CXmlNode wrong = doc.createNode(NODE_ATTRIBUTE, L"xmlns", L"");
    ASSERT_EQ(wrong.setNodeValue(L"urn:else"), S_OK);
    EXPECT_EQ(list.attributes().setNamedItem(wrong), E_FAIL);
    // Nothing in this element uses the prefix fdt, so its declaration can go without leaving a
    // name unbound.
    EXPECT_EQ(list.attributes().removeNamedItem(L"xmlns:fdt"), S_OK);
    EXPECT_EQ(list.attributes().length(), 3);
}

TEST(CXmlNodeTest, SetNamedItemReplacesTheAttributeOfTheSameName)
{
    CXmlDocument doc = Loaded(L"<a x=\"1\" y=\"2\"/>");
    CXmlNode old = doc.documentElement().attributes().getNamedItem(L"x");
    CXmlNode fresh = doc.createAttribute(L"x");
    ASSERT_EQ(fresh.setNodeValue(L"3"), S_OK);
    ASSERT_EQ(doc.documentElement().attributes().setNamedItem(fresh), S_OK);
    // The new attribute does not take the place of the old one: x stood first and now follows y.
    EXPECT_EQ(doc.xml(), L"<a y=\"2\" x=\"3\"/>\n");
    // The replaced attribute is out of the tree but still readable.
    EXPECT_EQ(old.nodeValue(), L"1");
    // An attribute another element holds cannot be put on a second one.
    CXmlNode other = doc.createElement(L"b");
    // The attribute y still belongs to the root and would have to be removed there first. The next
    // check passes an element where an attribute is needed, which is a wrong argument and not a
    // wrong state.
    EXPECT_EQ(other.attributes().setNamedItem(doc.documentElement().attributes().getNamedItem(L"y")), E_FAIL);
    EXPECT_EQ(other.attributes().setNamedItem(other), E_INVALIDARG);
}

TEST(CXmlNodeTest, RemoveNamedItemTakesTheAttributeOff)
{
    CXmlDocument doc = Loaded(L"<a x=\"1\" y=\"2\"/>");
    CXmlNamedNodeMap attributes = doc.documentElement().attributes();
    EXPECT_EQ(attributes.removeNamedItem(L"x"), S_OK);
    // Removing a name that is not there gives S_FALSE, which still counts as success for
    // SUCCEEDED.
    EXPECT_EQ(attributes.removeNamedItem(L"x"), S_FALSE);
    // The map was fetched before the removal and shows the element as it is now.
    EXPECT_EQ(attributes.length(), 1);
    EXPECT_EQ(doc.xml(), L"<a y=\"2\"/>\n");
}

TEST(CXmlNodeTest, ValuesAndTextsCanBeSet)
{
    // The element b starts with three children: a text, c and another text.
    CXmlDocument doc = Loaded(L"<a x=\"1\"><b>old<c/>tail</b></a>");
    CXmlNode x = doc.documentElement().attributes().getNamedItem(L"x");
    ASSERT_EQ(x.setNodeValue(L"a&b<\"c\""), S_OK);
    EXPECT_EQ(x.nodeValue(), L"a&b<\"c\"");
    CXmlNode b = doc.selectSingleNode(L"/a/b");
    CXmlNode c = doc.selectSingleNode(L"/a/b/c");
    // Setting a value on an element is refused, while setText on the same element is the way to
    // replace its content.
    EXPECT_EQ(b.setNodeValue(L"x"), E_FAIL);
    // All three children give way to one text, and the angle brackets in it are characters, not
    // markup: they come out escaped.
    ASSERT_EQ(b.setText(L"new & <text>"), S_OK);
    EXPECT_EQ(doc.xml(), L"<a x=\"a&amp;b&lt;&quot;c&quot;\"><b>new &amp; &lt;text&gt;</b></a>\n");
    // A child that the new text replaced is still a valid node.
    EXPECT_EQ(c.nodeName(), L"c");
    EXPECT_TRUE(c.parentNode().isNull());
    // The single text left by setText is the first child, and changing its value changes the text
    // of b.
    CXmlNode text = b.firstChild();
    ASSERT_EQ(text.setNodeValue(L"plain"), S_OK);
    EXPECT_EQ(b.text(), L"plain");
}

TEST(CXmlNodeTest, AppendMovesANodeAndRemoveTakesItOut)
{
    CXmlDocument doc = Loaded(L"<r><a><x/></a><b/></r>");
    CXmlNode a = doc.selectSingleNode(L"/r/a");
    CXmlNode b = doc.selectSingleNode(L"/r/b");
    CXmlNode x = doc.selectSingleNode(L"/r/a/x");
    // A node that has a parent is moved and not copied: x leaves a, which is then written in its
    // short form.
    ASSERT_EQ(b.appendChild(x), S_OK);
    EXPECT_EQ(doc.xml(), L"<r><a/><b><x/></b></r>\n");
    EXPECT_TRUE(x.parentNode() == b);
    ASSERT_EQ(doc.documentElement().removeChild(a), S_OK);
    EXPECT_EQ(doc.xml(), L"<r><b><x/></b></r>\n");
    EXPECT_TRUE(a.parentNode().isNull());
    // After the removal a is no child of the root any more, so a second removal is refused.
    EXPECT_EQ(doc.documentElement().removeChild(a), E_INVALIDARG);
    // The new child comes first and the node it goes before second. A removed node can be put back
    // through the handle that still holds it.
    ASSERT_EQ(doc.documentElement().insertBefore(a, b), S_OK);
    EXPECT_EQ(doc.xml(), L"<r><a/><b><x/></b></r>\n");
    EXPECT_TRUE(a.nextSibling() == b);
    EXPECT_TRUE(b.previousSibling() == a);
    EXPECT_TRUE(doc.documentElement().firstChild() == a);
    EXPECT_TRUE(doc.documentElement().lastChild() == b);
    // The replacement comes first, the child that goes second.
    ASSERT_EQ(doc.documentElement().replaceChild(doc.createElement(L"c"), a), S_OK);
    EXPECT_EQ(doc.xml(), L"<r><c/><b><x/></b></r>\n");
}

// E_INVALIDARG stands for a node that cannot go there at all: an ancestor or the node itself, an
// attribute or a document as a child, any child below a text. A reference node with another parent
// gives E_FAIL, and an empty node E_POINTER.
TEST(CXmlNodeTest, TreeChangesThatCannotBeAreRefused)
{
    CXmlDocument doc = Loaded(L"<r><a><x/></a></r>");
    CXmlNode r = doc.documentElement();
    CXmlNode a = doc.selectSingleNode(L"/r/a");
    CXmlNode x = doc.selectSingleNode(L"/r/a/x");
    EXPECT_EQ(x.appendChild(a), E_INVALIDARG);  // its own ancestor
    EXPECT_EQ(a.appendChild(a), E_INVALIDARG);
    EXPECT_EQ(r.appendChild(doc.createAttribute(L"at")), E_INVALIDARG);
    EXPECT_EQ(r.appendChild(doc.documentNode()), E_INVALIDARG);
    EXPECT_EQ(r.insertBefore(doc.createElement(L"n"), x), E_FAIL);  // x is no child of r
    EXPECT_EQ(r.appendChild(CXmlNode()), E_POINTER);
    EXPECT_EQ(doc.createTextNode(L"t").appendChild(doc.createElement(L"e")), E_INVALIDARG);
    // None of the refused calls may have taken a node out of its old place before it failed.
    EXPECT_EQ(doc.xml(), L"<r><a><x/></a></r>\n");
}

TEST(CXmlNodeTest, DeepCloneCopiesTheSubTreeAndShallowOnlyTheElement)
{
    CXmlDocument doc = Loaded(L"<r xmlns:p=\"urn:p\"><p:a k=\"v\" p:q=\"w\"><b>t</b></p:a></r>");
    // The star avoids the prefix p, which Loaded does not bind for selections; a selection with an
    // unbound prefix fails.
    CXmlNode a = doc.selectSingleNode(L"/r/*");
    CXmlNode deep = a.cloneNode(true);
    CXmlNode shallow = a.cloneNode(false);
    EXPECT_TRUE(deep.parentNode().isNull());
    EXPECT_FALSE(deep == a);
    EXPECT_EQ(deep.namespaceURI(), L"urn:p");
    EXPECT_EQ(deep.childNodes().length(), 1);
    EXPECT_EQ(shallow.childNodes().length(), 0);
    // A shallow copy leaves out the children but keeps both attributes, k and p:q.
    EXPECT_EQ(shallow.attributes().length(), 2);
    // The copy brings the namespace it needs but shows it as no attribute.
    EXPECT_EQ(deep.xml(), L"<p:a xmlns:p=\"urn:p\" k=\"v\" p:q=\"w\"><b>t</b></p:a>");

    ASSERT_EQ(doc.documentElement().appendChild(deep), S_OK);
    // The text of the copy is changed after it has joined the same tree, and a must keep its own
    // child b with the text t.
    ASSERT_EQ(deep.setText(L"changed"), S_OK);
    EXPECT_EQ(a.text(), L"t");
    // The declaration that the loose copy wrote for itself is gone here, because the root above it
    // declares p already.
    EXPECT_EQ(doc.xml(), L"<r xmlns:p=\"urn:p\"><p:a k=\"v\" p:q=\"w\"><b>t</b></p:a>"
                         L"<p:a k=\"v\" p:q=\"w\">changed</p:a></r>\n");

    // An attribute copied alone has no element around it, yet it must keep its value and its
    // namespace.
    CXmlNode attributeCopy = a.attributes().getNamedItem(L"p:q").cloneNode(true);
    EXPECT_EQ(attributeCopy.nodeValue(), L"w");
    EXPECT_EQ(attributeCopy.namespaceURI(), L"urn:p");
    EXPECT_EQ(doc.createTextNode(L"x").cloneNode(true).nodeValue(), L"x");
}

TEST(CXmlNodeTest, CloneMovesIntoTheNextTextOfTheSameDocument)
{
    CXmlDocument doc = CXmlDocument::create();
    // The binding is set once, before the first load, and has to last through both: it serves the
    // selection in Src and the one in Dst.
    doc.setProperty(L"SelectionNamespaces", L"xmlns:def=\"urn:d\"");
    ASSERT_TRUE(doc.loadXML(L"<Src xmlns=\"urn:d\" xmlns:o=\"urn:o\"><Item o:a=\"1\"><Sub/></Item></Src>"));
    CXmlNode copy = doc.selectSingleNode(L"//def:Item").cloneNode(true);
    // This load replaces the tree the copy was made from, and with it the declarations on Src.
    ASSERT_TRUE(doc.loadXML(L"<Dst xmlns=\"urn:d\"/>"));
    ASSERT_EQ(doc.selectSingleNode(L"/def:Dst").appendChild(copy), S_OK);
    // The new root already declares urn:d, so Item and Sub need no declaration for it. The
    // namespace urn:o is unknown there, and Item brings it along.
    EXPECT_EQ(doc.xml(), L"<Dst xmlns=\"urn:d\"><Item xmlns:o=\"urn:o\" o:a=\"1\"><Sub/></Item></Dst>\n");
    EXPECT_FALSE(doc.selectSingleNode(L"/def:Dst/def:Item/def:Sub").isNull());
}

TEST(CXmlNodeTest, NodeMovesBetweenDocuments)
{
    CXmlDocument from = Loaded(L"<a xmlns=\"urn:a\"><b c=\"1\"/></a>");
    CXmlDocument to = Loaded(L"<z/>");
    CXmlNode b = from.documentElement().firstChild();
    ASSERT_EQ(to.documentElement().appendChild(b), S_OK);
    EXPECT_EQ(from.xml(), L"<a xmlns=\"urn:a\"/>\n");
    // The namespace of b was declared on a, which stays behind, so b gets a declaration of its own
    // in the new place.
    EXPECT_EQ(to.xml(), L"<z><b xmlns=\"urn:a\" c=\"1\"/></z>\n");
    EXPECT_TRUE(b.ownerDocument() == to);
    from = CXmlDocument();  // the old document goes; the node lives on in the new one
    EXPECT_EQ(b.attributes().getNamedItem(L"c").nodeValue(), L"1");
    EXPECT_EQ(to.documentElement().firstChild().namespaceURI(), L"urn:a");
}

TEST(CXmlNodeTest, NodeOutlivesItsDocumentAndItsText)
{
    CXmlNode kept;
    CXmlNode attribute;
    {
        CXmlDocument doc = Loaded(L"<a><b x=\"1\">t</b></a>");
        kept = doc.selectSingleNode(L"/a/b");
        attribute = kept.attributes().getNamedItem(L"x");
        // The document takes a new tree while two handles still hold nodes of the old one, which
        // must therefore stay alive.
        ASSERT_TRUE(doc.loadXML(L"<other/>"));  // a new text while the node is held
        EXPECT_EQ(kept.text(), L"t");
    }
    EXPECT_EQ(kept.nodeName(), L"b");
    EXPECT_EQ(kept.text(), L"t");
    EXPECT_EQ(attribute.nodeValue(), L"1");
    // The parent can still be reached, so what is kept is the old tree around the node and not the
    // node alone.
    EXPECT_EQ(kept.parentNode().nodeName(), L"a");
    // The owner document is still there for it, holding its newest text.
    EXPECT_EQ(kept.ownerDocument().xml(), L"<other/>\n");
}

TEST(CXmlNodeTest, ChildListFollowsChanges)
{
    CXmlDocument doc = Loaded(L"<r><a/></r>");
    // The list is fetched once and asked again after the change, so it must not be a snapshot of
    // the children.
    const CXmlNodeList children = doc.documentElement().childNodes();
    EXPECT_EQ(children.length(), 1);
    ASSERT_EQ(doc.documentElement().appendChild(doc.createElement(L"b")), S_OK);
    EXPECT_EQ(children.length(), 2);
    EXPECT_EQ(children.item(1).nodeName(), L"b");
    EXPECT_TRUE(doc.documentElement().hasChildNodes());
    EXPECT_FALSE(children.item(1).hasChildNodes());
}

// The list is read after every kind of change of its parent's children, and
// after a change elsewhere in the tree or in another tree that leaves them.
TEST(CXmlNodeTest, ChildListReadAfterEachChangeShowsTheChildrenAsTheyAre)
{
    CXmlDocument doc = Loaded(L"<r><a/><b/><c/><d><e/></d></r>");
    CXmlDocument other = Loaded(L"<o><x/></o>");
    CXmlNode root = doc.documentElement();
    // Both lists are fetched before the first change and used to the end. A list that remembers a
    // length or a position must notice the changes made through other handles.
    const CXmlNodeList children = root.childNodes();
    const CXmlNodeList otherChildren = other.documentElement().childNodes();
    // Names are read by index with the length asked in every round, so a stale length and a stale
    // position would both show.
    auto names = [](const CXmlNodeList& list) {
        std::wstring text;
        for (LONG i = 0; i < list.length(); ++i)
            text += list.item(i).nodeName() + L" ";
        return text;
    };
    ASSERT_EQ(names(children), L"a b c d ");
    ASSERT_EQ(names(otherChildren), L"x ");

    // The child to remove comes from the list itself: b, at index 1.
    EXPECT_EQ(root.removeChild(children.item(1)), S_OK);
    EXPECT_EQ(names(children), L"a c d ");
    EXPECT_EQ(root.insertBefore(doc.createElement(L"f"), children.item(0)), S_OK);
    EXPECT_EQ(names(children), L"f a c d ");
    // A grandchild moved up, then a node taken over from the other tree.
    EXPECT_EQ(root.appendChild(doc.selectSingleNode(L"/r/d/e")), S_OK);
    EXPECT_EQ(names(children), L"f a c d e ");
    // Index 3 is d, which lost its single child e to the root.
    EXPECT_EQ(children.item(3).childNodes().length(), 0);
    // Here x comes from the other document and takes the place of c, at index 2. One call changes
    // the children in two trees, so both lists are read afterwards.
    EXPECT_EQ(root.replaceChild(otherChildren.item(0), children.item(2)), S_OK);
    EXPECT_EQ(names(children), L"f a x d e ");
    EXPECT_EQ(names(otherChildren), L"");
    // A change below a child leaves the list as it is.
    CXmlNode first = children.item(0);
    EXPECT_EQ(first.appendChild(doc.createElement(L"g")), S_OK);
    EXPECT_EQ(names(children), L"f a x d e ");
    // The five elements give way to a single text, and index 1, which was a child until now, is
    // past the end.
    EXPECT_EQ(root.setText(L"t"), S_OK);
    EXPECT_EQ(names(children), L"#text ");
    EXPECT_TRUE(children.item(1).isNull());
}

TEST(CXmlNodeTest, CreatingNodesWithBadNamesFails)
{
    CXmlDocument doc = CXmlDocument::create();
    HRESULT hr = S_OK;
    EXPECT_TRUE(doc.createElement(L"1abc", &hr).isNull());
    EXPECT_EQ(hr, E_INVALIDARG);
    // A qualified name may have one colon, between the prefix and the local name, so a:b:c is
    // refused.
    EXPECT_TRUE(doc.createNode(NODE_ELEMENT, L"a:b:c", L"urn:x", &hr).isNull());
    EXPECT_EQ(hr, E_INVALIDARG);
    EXPECT_TRUE(doc.createNode(NODE_ELEMENT, L"", L"", &hr).isNull());
    EXPECT_EQ(hr, E_INVALIDARG);
    // The name is fine here but the kind of node is not supported, hence E_NOTIMPL and not
    // E_INVALIDARG.
    EXPECT_TRUE(doc.createNode(NODE_ENTITY, L"e", L"", &hr).isNull());
    EXPECT_EQ(hr, E_NOTIMPL);
    CXmlNode pi = doc.createProcessingInstruction(L"target", L"data", &hr);
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(pi.xml(), L"<?target data?>");
    // Inside a CDATA section the angle brackets are written as they are, without escapes.
    EXPECT_EQ(doc.createCDATASection(L"<x>").xml(), L"<![CDATA[<x>]]>");
}

TEST(CXmlNodeTest, EmptyNodeAnswersEmptyAndFails)
{
    CXmlNode node;
    EXPECT_TRUE(node.isNull());
    EXPECT_EQ(node.nodeType(), NODE_INVALID);
    EXPECT_EQ(node.nodeName(), L"");
    EXPECT_EQ(node.text(), L"");
    EXPECT_EQ(node.setText(L"x"), E_POINTER);
    // Even an empty node hands out a map and a list, which are empty themselves, so calls can be
    // chained without a test at each step. Changes through them still report E_POINTER.
    EXPECT_EQ(node.attributes().length(), 0);
    EXPECT_EQ(node.attributes().setNamedItem(CXmlNode()), E_POINTER);
    EXPECT_EQ(node.childNodes().length(), 0);
    EXPECT_TRUE(node.cloneNode(true).isNull());
    EXPECT_TRUE(node.ownerDocument().isNull());
}

}  // namespace
