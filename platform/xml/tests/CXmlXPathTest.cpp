// XPath 1.0 selection with the prefixes of the selection namespaces.
#include "platform/xml/CXmlDocument.h"
#include "platform/xml/CXmlNodeList.h"

#include <gtest/gtest.h>

namespace {

// The tests count on this content: two DataExchangeResponse elements in the order 3, 4, of which
// only the first has a child, and three busAddress attributes in all. Attributes without a prefix
// are in no namespace, so they are selected as plain @busAddress.
constexpr const wchar_t* kTopology =
    L"<?xml version=\"1.0\"?>"
    L"<FDT xmlns=\"x-schema:FDTProfibusDPV1CommunicationSchema.xml\" xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\">"
    L"<ConnectResponse fdt:communicationReference=\"6B29FC40-CA47-1067-B31D-00DD010662DA\" busAddress=\"3\"/>"
    L"<DataExchangeResponse busAddress=\"3\"><fdt:CommunicationData byteArray=\"01 02\"/></DataExchangeResponse>"
    L"<DataExchangeResponse busAddress=\"4\"/>"
    L"</FDT>";

// Uses EXPECT and not ASSERT, because a fatal GoogleTest assertion returns without a value and so
// cannot stand in a function that returns a document.
CXmlDocument Topology()
{
    CXmlDocument doc = CXmlDocument::create();
    EXPECT_TRUE(doc.loadXML(kTopology));
    // In XPath 1.0 a name without prefix means no namespace, whatever default the document
    // declares. The default namespace therefore gets the prefix def for use in expressions.
    EXPECT_EQ(doc.setProperty(L"SelectionNamespaces", L"xmlns:def=\"x-schema:FDTProfibusDPV1CommunicationSchema.xml\" "
                                                      L"xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\""),
              S_OK);
    EXPECT_EQ(doc.setProperty(L"SelectionLanguage", L"XPath"), S_OK);
    return doc;
}

TEST(CXmlXPathTest, DefPrefixSelectsTheDocumentsOwnNamespace)
{
    CXmlDocument doc = Topology();
    // Starts as a failure, so that S_OK below must have been written by the call.
    HRESULT hr = E_FAIL;
    CXmlNode response = doc.selectSingleNode(L"//def:ConnectResponse", &hr);
    EXPECT_EQ(hr, S_OK);
    ASSERT_FALSE(response.isNull());
    EXPECT_EQ(response.nodeName(), L"ConnectResponse");
    EXPECT_FALSE(doc.selectSingleNode(L"/def:FDT/def:DataExchangeResponse[@busAddress=\"4\"]").isNull());
    // The text of a selected node does not repeat the xmlns:fdt declaration, which stands on the
    // root.
    EXPECT_EQ(doc.selectSingleNode(L"//def:DataExchangeResponse/fdt:CommunicationData").xml(),
              L"<fdt:CommunicationData byteArray=\"01 02\"/>");
    // Without the prefix the name is in no namespace and matches nothing.
    EXPECT_TRUE(doc.selectSingleNode(L"//ConnectResponse", &hr).isNull());
    // Finding nothing is no error: the node is null and the result S_FALSE, while E_FAIL is kept
    // for expressions that cannot be evaluated.
    EXPECT_EQ(hr, S_FALSE);
}

TEST(CXmlXPathTest, NodeListsCountAndIndexFromZeroInDocumentOrder)
{
    CXmlDocument doc = Topology();
    HRESULT hr = E_FAIL;
    const CXmlNodeList responses = doc.selectNodes(L"//def:DataExchangeResponse", &hr);
    EXPECT_EQ(hr, S_OK);
    ASSERT_EQ(responses.length(), 2);
    EXPECT_EQ(responses.item(0).attributes().getNamedItem(L"busAddress").nodeValue(), L"3");
    EXPECT_EQ(responses.item(1).attributes().getNamedItem(L"busAddress").nodeValue(), L"4");
    // An index past the end gives a null node.
    EXPECT_TRUE(responses.item(2).isNull());
    EXPECT_EQ(doc.selectNodes(L"//def:Nothing", &hr).length(), 0);
    EXPECT_EQ(hr, S_FALSE);
    // Positions in XPath count from one and indexes of the list from zero. The predicate [2] picks
    // the element with address 4, which is then item 0 of a list of one.
    EXPECT_EQ(doc.selectNodes(L"/def:FDT/def:DataExchangeResponse[2]")
                  .item(0)
                  .attributes()
                  .getNamedItem(L"busAddress")
                  .nodeValue(),
              L"4");
}

TEST(CXmlXPathTest, AttributesAreSelectable)
{
    CXmlDocument doc = Topology();
    CXmlNode reference = doc.selectSingleNode(L"//@fdt:communicationReference");
    ASSERT_FALSE(reference.isNull());
    EXPECT_EQ(reference.nodeType(), NODE_ATTRIBUTE);
    EXPECT_EQ(reference.text(), L"6B29FC40-CA47-1067-B31D-00DD010662DA");
    // One from ConnectResponse and two from the DataExchangeResponse elements.
    EXPECT_EQ(doc.selectNodes(L"//@busAddress").length(), 3);
}

// A path without a leading slash starts at the node it is called on. The first
// DataExchangeResponse is the one that has a child, and its parent is the root element.
TEST(CXmlXPathTest, SelectionFromANodeIsRelativeToIt)
{
    CXmlDocument doc = Topology();
    CXmlNode response = doc.selectSingleNode(L"//def:DataExchangeResponse");
    EXPECT_EQ(response.selectSingleNode(L"fdt:CommunicationData/@byteArray").nodeValue(), L"01 02");
    EXPECT_EQ(response.selectSingleNode(L"..").nodeName(), L"FDT");
}

// Covers open predicates, calls and literals as well as missing names and an empty expression.
// Each has to give E_FAIL and a message, through both the single and the list selection.
TEST(CXmlXPathTest, MalformedExpressionFailsWithoutCrashing)
{
    CXmlDocument doc = Topology();
    for (const wchar_t* bad :
         {L"//def:ConnectResponse[", L"///", L"//def:", L"", L"count(", L"@@x", L"//def:A[@b=\"]"}) {
        HRESULT hr = S_OK;
        std::wstring error;
        EXPECT_TRUE(doc.selectSingleNode(bad, &hr, &error).isNull()) << bad;
        EXPECT_EQ(hr, E_FAIL) << bad;
        EXPECT_FALSE(error.empty()) << bad;
        EXPECT_EQ(doc.selectNodes(bad, &hr).length(), 0) << bad;
        EXPECT_EQ(hr, E_FAIL) << bad;
    }
}

// The element name does occur in the document, so the failure comes from the prefix alone. It must
// be E_FAIL, or a forgotten binding would look like an element that is not there.
TEST(CXmlXPathTest, UnboundPrefixFails)
{
    CXmlDocument doc = Topology();
    HRESULT hr = S_OK;
    std::wstring error;
    EXPECT_TRUE(doc.selectSingleNode(L"//unbound:ConnectResponse", &hr, &error).isNull());
    EXPECT_EQ(hr, E_FAIL);
    EXPECT_FALSE(error.empty());
}

// The expression is well-formed, but it gives the number 2 and not a set of nodes.
TEST(CXmlXPathTest, ExpressionThatGivesNoNodesFails)
{
    CXmlDocument doc = Topology();
    HRESULT hr = S_OK;
    EXPECT_TRUE(doc.selectSingleNode(L"count(//def:DataExchangeResponse)", &hr).isNull());
    EXPECT_EQ(hr, E_FAIL);
}

// Setting the property does not add to the earlier bindings. Afterwards def is unknown, so using
// it is an error and not an empty result.
TEST(CXmlXPathTest, LaterSelectionNamespacesReplaceTheEarlierOnes)
{
    CXmlDocument doc = Topology();
    ASSERT_EQ(doc.setProperty(L"SelectionNamespaces", L"xmlns:x=\"x-schema:FDTProfibusDPV1CommunicationSchema.xml\""),
              S_OK);
    HRESULT hr = S_OK;
    EXPECT_FALSE(doc.selectSingleNode(L"/x:FDT").isNull());
    EXPECT_TRUE(doc.selectSingleNode(L"/def:FDT", &hr).isNull());
    EXPECT_EQ(hr, E_FAIL);
}

// XPath 1.0 literals have no escape character, so a value with double quotes has to be written in
// single quotes.
TEST(CXmlXPathTest, LiteralWithQuotesAndNonAsciiMatches)
{
    CXmlDocument doc = CXmlDocument::create();
    ASSERT_TRUE(doc.loadXML(L"<r><e v='say \"hi\"'/><e v=\"Grüße\"/></r>"));
    EXPECT_FALSE(doc.selectSingleNode(L"/r/e[@v='say \"hi\"']").isNull());
    EXPECT_FALSE(doc.selectSingleNode(L"/r/e[@v=\"Grüße\"]").isNull());
}

}  // namespace
