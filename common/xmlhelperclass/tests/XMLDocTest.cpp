// The XML document against a small schema of rows and items: loading and
// validation with the parse-error line, the schema cache, reading, updating,
// creating and copying nodes by XPath and element record, and the node
// lists. The FDT schemas themselves are not needed here.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "common/xmlhelperclass/FdtElements.h"
#include "common/xmlhelperclass/XMLDoc.h"
#include "common/xmlhelperclass/XmlContainerElement.h"
#include "common/xmlhelperclass/XmlValueCopy.h"
#include "common/xmlhelperclass/XmlValueText.h"
#include "platform/com/CComError.h"
#include "platform/win/DebugOutput.h"

namespace {

// This text has to be the same in the schema's targetNamespace, in the def prefix of kSelection
// and in the xmlns of every document below; otherwise neither validation nor the XPaths find the
// elements.
constexpr const wchar_t* kNamespace = L"x-schema:TestDocSchema.xml";
constexpr const wchar_t* kOtherNamespace = L"x-schema:OtherSchema.xml";
// XPath treats a name without a prefix as having no namespace, so elements of the default
// namespace can only be selected through the def prefix. The fdt prefix serves the tests that use
// FDT records.
constexpr const wchar_t* kSelection =
    L"xmlns:def=\"x-schema:TestDocSchema.xml\" xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\"";
// Valid as it stands, because the schema allows a root without rows.
constexpr const wchar_t* kEmptyDocument = L"<?xml version=\"1.0\"?><FDT xmlns=\"x-schema:TestDocSchema.xml\"/>";

// All attributes are optional, so rows may carry any subset of them. The xs:int type of count is
// what the tests use to make a document invalid, with values such as "many" or "x". An Item is
// allowed only inside a Row.
constexpr const char* kSchema = R"(<?xml version="1.0"?>
<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema" targetNamespace="x-schema:TestDocSchema.xml"
           xmlns="x-schema:TestDocSchema.xml" elementFormDefault="qualified">
  <xs:element name="FDT">
    <xs:complexType>
      <xs:sequence>
        <xs:element name="Row" minOccurs="0" maxOccurs="unbounded">
          <xs:complexType>
            <xs:sequence>
              <xs:element name="Item" minOccurs="0" maxOccurs="unbounded">
                <xs:complexType><xs:attribute name="name" type="xs:string"/></xs:complexType>
              </xs:element>
            </xs:sequence>
            <xs:attribute name="name" type="xs:string"/>
            <xs:attribute name="flag" type="xs:boolean"/>
            <xs:attribute name="count" type="xs:int"/>
          </xs:complexType>
        </xs:element>
      </xs:sequence>
    </xs:complexType>
  </xs:element>
</xs:schema>
)";

constexpr const char* kOtherSchema = R"(<?xml version="1.0"?>
<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema" targetNamespace="x-schema:OtherSchema.xml">
  <xs:element name="Other"/>
</xs:schema>
)";

// A row of the test schema: name, flag and count.
struct RowElement : XmlElement<3> {
    // The flag comes as a variant so that a test can pass either a boolean or a text. The order of
    // the attributes matters: XPaths, written text and updates all follow it, and count must stay
    // last for the searches that expect the tag to end right after it.
    RowElement(const wchar_t* name, const CComVariant& flag, LONG count) : XmlElement(L"Row")
    {
        attributes[0].Named(L"name").SetText(name);
        attributes[1].Named(L"flag");
        attributes[1].value = flag;
        attributes[2].Named(L"count").SetNumber(count);
    }
};

// Carries the name alone, so reading or creating with it leaves flag and count out of play.
struct NamedRowElement : XmlElement<1> {
    explicit NamedRowElement(const wchar_t* name) : XmlElement(L"Row") { attributes[0].Named(L"name").SetText(name); }
};

struct FlagRowElement : XmlElement<1> {
    // Assigning a bool makes the value a VT_BOOL, which lets a test watch it turn into the text
    // "true".
    explicit FlagRowElement(bool flag) : XmlElement(L"Row")
    {
        attributes[0].Named(L"flag");
        attributes[0].value = flag;
    }
};

struct ItemElement : XmlElement<1> {
    explicit ItemElement(const wchar_t* name) : XmlElement(L"Item") { attributes[0].Named(L"name").SetText(name); }
};

// Gives each test its own folder with both schema files and a document that holds only the empty
// root, so no test depends on what another one left behind.
class XMLDocTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps parallel runs of this program (two build
        // folders, repeated runs) out of each other's folders.
        m_folder =
            std::filesystem::temp_directory_path() / ("zv7-xmldoc-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_folder);
        // Both streams are temporaries that close at the end of their statement, so the schemas
        // are completely on disk before the document below loads one of them.
        std::ofstream(m_folder / "TestDocSchema.xml") << kSchema;
        std::ofstream(m_folder / "OtherSchema.xml") << kOtherSchema;
        m_doc =
            std::make_unique<XMLDoc>(kEmptyDocument, kNamespace, SchemaPath(L"TestDocSchema.xml"), kSelection, false);
    }
    void TearDown() override
    {
        // The document goes first, so that it never outlives the folder its schema came from.
        m_doc.reset();
        std::filesystem::remove_all(m_folder);
    }

    CComBSTR SchemaPath(const wchar_t* file) const { return CComBSTR((m_folder / file).wstring()); }

    // Serializes without validation, so it also works on invalid documents. Tests compare its
    // result before and after a call to show that nothing changed.
    std::wstring Text()
    {
        CComBSTR text;
        m_doc->getXML(&text, false);
        return text.ToWString();
    }

    std::wstring NameAt(const CComBSTR& xpath)
    {
        // The start value tells two cases apart: a node without a name leaves "(not read)" in
        // place, while a path without a match gives "(no node)".
        NamedRowElement row(L"(not read)");
        if (m_doc->getNodeAttributes(xpath, row) != XMLDoc::Success)
            return L"(no node)";
        return XmlTextValue(row.attributes[0]).ToWString();
    }

    std::filesystem::path m_folder;
    std::unique_ptr<XMLDoc> m_doc;
};

}  // namespace

TEST_F(XMLDocTest, AddSchemaAddsEachNamespaceOnce)
{
    // False already on the first call, because the constructor in SetUp has added this namespace.
    EXPECT_FALSE(m_doc->addSchema(kNamespace, SchemaPath(L"TestDocSchema.xml")));
    EXPECT_TRUE(m_doc->addSchema(kOtherNamespace, SchemaPath(L"OtherSchema.xml")));
    EXPECT_FALSE(m_doc->addSchema(kOtherNamespace, SchemaPath(L"OtherSchema.xml")));
    // A schema that cannot be loaded throws; false is kept for a namespace that is already there.
    EXPECT_THROW(m_doc->addSchema(L"x-schema:Missing.xml", SchemaPath(L"Missing.xml")), CComError);
}

TEST_F(XMLDocTest, ConstructionFailsForAMissingSchemaOrAnUnloadableText)
{
    EXPECT_THROW(XMLDoc(kEmptyDocument, kNamespace, SchemaPath(L"Missing.xml"), kSelection, false), CComError);
    // Starts only after the first failure, so the exact comparison below sees nothing but the
    // message of the second one.
    zv7::win::CDebugOutputCapture capture;
    EXPECT_ANY_THROW(XMLDoc(L"<FDT", kNamespace, SchemaPath(L"TestDocSchema.xml"), kSelection, false));
    EXPECT_EQ(capture.Text(), L"ERROR: XMLDoc::XMLDoc load XMLBody failed");
}

TEST_F(XMLDocTest, InvalidDocumentIsHandedOutWithFalseAndTheParseErrorLine)
{
    const wchar_t* invalid = L"<FDT xmlns=\"x-schema:TestDocSchema.xml\">\n  <Row count=\"many\"/>\n</FDT>";
    // The same text is refused with validation and accepted without it. The order matters: the
    // second call is the one that leaves the invalid document loaded for the checks below.
    EXPECT_EQ(m_doc->loadXML(invalid, true), 1);
    EXPECT_EQ(m_doc->loadXML(invalid, false), 0);

    zv7::win::CDebugOutputCapture capture;
    CComBSTR text;
    // False reports the failed validation, yet the text is still handed out, so a caller must look
    // at the result and not at whether the text is empty.
    EXPECT_FALSE(m_doc->getXML(&text, true));
    EXPECT_NE(text.ToWString().find(L"count=\"many\""), std::wstring::npos);
    const std::wstring line = capture.Text();
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(line.rfind(L"\nFehler im XML-Dokument.\nDescription: ", 0), 0u) << line;
    EXPECT_NE(line.find(L"many"), std::wstring::npos) << "the whole reason: " << line;
    EXPECT_NE(line.find(L" in Zeile: 2\n an Position: "), std::wstring::npos) << line;

    EXPECT_FALSE(m_doc->getXML(nullptr, false));
    // Mismatched tags fail even with validation off; that switch skips the schema, not the
    // parsing.
    EXPECT_EQ(m_doc->loadXML(L"<FDT><Row></FDT>", false), 1);
}

TEST_F(XMLDocTest, CreateNodeWritesBooleansAsTextAndHandsOutItsXPath)
{
    FlagRowElement row(true);
    CComBSTR xpath;
    ASSERT_EQ(m_doc->createNode(L"/def:FDT", row, xpath), 0);
    // The path is the parent's path, the element with its prefix, and one condition for each
    // attribute.
    EXPECT_EQ(xpath.ToWString(), L"/def:FDT/def:Row[@flag=\"true\"]");
    // The call changes the record itself: its boolean is replaced by the text that was written.
    EXPECT_EQ(row.attributes[0].value.vt, VT_BSTR);
    EXPECT_EQ(XmlTextValue(row.attributes[0]).ToWString(), L"true");
    EXPECT_NE(Text().find(L"<Row flag=\"true\"/>"), std::wstring::npos) << Text();

    RowElement full(L"r1", CComVariant(false), 3);
    ASSERT_EQ(m_doc->createNode(L"/def:FDT", full, xpath), 0);
    EXPECT_EQ(xpath.ToWString(), L"/def:FDT/def:Row[@name=\"r1\" and @flag=\"false\" and @count=\"3\"]");
    EXPECT_EQ(NameAt(xpath), L"r1");

    ItemElement item(L"i1");
    // The path goes in as the parent and comes out as the new item's path. The parent's path must
    // therefore be read before the output is overwritten.
    ASSERT_EQ(m_doc->createNode(xpath, item, xpath), 0);
    // Without attributes there is nothing to put in a condition, so the returned path is just the
    // element. With three rows in the document by now, it matches all of them and not only the new
    // one.
    XmlContainerElement<L"Row"> empty;
    ASSERT_EQ(m_doc->createNode(L"/def:FDT", empty, xpath), 0);
    EXPECT_EQ(xpath.ToWString(), L"/def:FDT/def:Row");

    CComBSTR valid;
    EXPECT_TRUE(m_doc->getXML(&valid, true));
}

TEST_F(XMLDocTest, CreateNodeUnderNoOrSeveralParentsGivesTwoAndChangesNothing)
{
    NamedRowElement row(L"r");
    CComBSTR xpath(L"kept");
    const std::wstring empty = Text();
    zv7::win::CDebugOutputCapture capture;
    // The root has no rows yet, so the parent path matches nothing. The caller's path must keep
    // its old content in that case.
    EXPECT_EQ(m_doc->createNode(L"/def:FDT/def:Row", row, xpath), 2);
    EXPECT_EQ(xpath.ToWString(), L"kept");
    EXPECT_EQ(Text(), empty);
    EXPECT_NE(capture.Text().find(L"missglückt"), std::wstring::npos);
    // The message is compared with its source position, line number included. The appendNode test
    // expects the same text, so a change to it has to be made in both.
    EXPECT_NE(capture.Text().find(L"\nERROR in sourcefile: common\\xmlhelperclass\\xmldoc, line: 193\n"),
              std::wstring::npos);

    // Creating the same record twice is allowed and gives two equal rows, which is how the parent
    // path below comes to match more than one node.
    ASSERT_EQ(m_doc->createNode(L"/def:FDT", row, xpath), 0);
    ASSERT_EQ(m_doc->createNode(L"/def:FDT", row, xpath), 0);
    const std::wstring before = Text();
    ItemElement item(L"i");
    EXPECT_EQ(m_doc->createNode(L"/def:FDT/def:Row", item, xpath), 2);
    EXPECT_EQ(Text(), before);
}

// Appending without the new element's XPath fails as createNode does, and
// a value of any kind is written with the text that a read of the record
// gives for it (the extremes of each integer size included).
TEST_F(XMLDocTest, AppendNodeWritesEveryValueKindAsItsText)
{
    NamedRowElement row(L"r");
    const std::wstring empty = Text();
    {
        // The capture lives only in this block, so the output of the appends further down is not
        // collected.
        zv7::win::CDebugOutputCapture capture;
        EXPECT_EQ(m_doc->appendNode(L"/def:FDT/def:Row", row), 2);
        EXPECT_EQ(Text(), empty);
        EXPECT_NE(capture.Text().find(L"\nERROR in sourcefile: common\\xmlhelperclass\\xmldoc, line: 193\n"),
                  std::wstring::npos);
    }
    // Sets the type tag and then the matching union member by hand, so that a row does not depend
    // on which tag a constructor would choose. This suits plain numbers only; a text would need
    // storage the variant owns.
    auto variant = [](VARTYPE type, auto assign) {
        CComVariant value;
        value.vt = type;
        assign(value);
        return value;
    };
    // The smallest values are written as a subtraction because the literal without its sign would
    // not fit the type: 2147483648 is already too large for an int. The row for 0.1 expects the
    // short text, not the longer digits of the stored double.
    const struct {
        CComVariant value;
        const wchar_t* text;
    } cases[] = {
        {variant(VT_I1, [](VARIANT& v) { v.cVal = -128; }), L"-128"},
        {variant(VT_UI1, [](VARIANT& v) { v.bVal = 255; }), L"255"},
        {variant(VT_I2, [](VARIANT& v) { v.iVal = -32768; }), L"-32768"},
        {variant(VT_UI2, [](VARIANT& v) { v.uiVal = 65535; }), L"65535"},
        {variant(VT_I4, [](VARIANT& v) { v.lVal = -2147483647 - 1; }), L"-2147483648"},
        {variant(VT_UI4, [](VARIANT& v) { v.ulVal = 4294967295u; }), L"4294967295"},
        {variant(VT_INT, [](VARIANT& v) { v.intVal = 0; }), L"0"},
        {variant(VT_UINT, [](VARIANT& v) { v.uintVal = 7; }), L"7"},
        {variant(VT_I8, [](VARIANT& v) { v.llVal = -9223372036854775807LL - 1; }), L"-9223372036854775808"},
        {variant(VT_UI8, [](VARIANT& v) { v.ullVal = 18446744073709551615ULL; }), L"18446744073709551615"},
        {variant(VT_R8, [](VARIANT& v) { v.dblVal = 0.1; }), L"0.1"},
        {variant(VT_R4, [](VARIANT& v) { v.fltVal = -1.5f; }), L"-1.5"},
        {variant(VT_BOOL, [](VARIANT& v) { v.boolVal = VARIANT_TRUE; }), L"true"},
        {CComVariant(), L""},
    };
    for (const auto& c : cases) {
        // Names the variant type in every failure of this round, including those from the
        // assertions that stop the test.
        SCOPED_TRACE(testing::Message() << "vt " << c.value.vt);
        CComBSTR read;
        ASSERT_TRUE(XmlValueToText(c.value, read));
        EXPECT_EQ(read.ToWString(), c.text);
        RowElement written(L"n", CComVariant(false), 0);
        // Several of these values lie outside xs:int, for example 4294967295; appending does not
        // check them against the schema. Rows pile up over the rounds, but every expected text is
        // different, so the search cannot hit an earlier row.
        written.attributes[2].value = c.value;
        ASSERT_EQ(m_doc->appendNode(L"/def:FDT", written), 0);
        EXPECT_NE(Text().find(L"count=\"" + std::wstring(c.text) + L"\"/>"), std::wstring::npos) << Text();
    }
    RowElement unwritable(L"n", CComVariant(false), 0);
    // An error value has no text. Name and flag come before it in the record and could be written,
    // but the document must stay unchanged, so no partly filled row may remain.
    unwritable.attributes[2].value = variant(VT_ERROR, [](VARIANT& v) { v.scode = 0; });
    const std::wstring before = Text();
    EXPECT_EQ(m_doc->appendNode(L"/def:FDT", unwritable), 2);
    EXPECT_EQ(Text(), before);
}

TEST_F(XMLDocTest, ValuesWithQuotesStillSelectExactlyTheirNode)
{
    // An XPath literal has no escape for its own quote, so a name with both kinds cannot be
    // written as a single literal. The fourth name, pasted in as it is, would close the condition
    // and add a second path that selects the row "plain", which is why that row exists too.
    const wchar_t* names[] = {L"say \"hi\"", L"it's", L"both \" and '", L"x\"] | //def:Row[@name=\"plain", L"plain"};
    CComBSTR xpaths[std::size(names)];
    for (std::size_t i = 0; i < std::size(names); ++i) {
        NamedRowElement row(names[i]);
        ASSERT_EQ(m_doc->createNode(L"/def:FDT", row, xpaths[i]), 0) << i;
    }
    // Reading starts only after all rows are in place, so a path that selects too much has other
    // rows to hit.
    for (std::size_t i = 0; i < std::size(names); ++i) {
        NamedRowElement row(L"");
        // The index counts from 0, so 1 asks for a second match and the result 1 says there is
        // none.
        ASSERT_EQ(m_doc->getNodeAttributesAt(1, xpaths[i], row), 1) << "more than one match for " << i;
        EXPECT_EQ(NameAt(xpaths[i]), names[i]);
    }
}

TEST_F(XMLDocTest, ReadingTakesTheFirstMatchAndKeepsAbsentAttributes)
{
    ASSERT_EQ(m_doc->loadXML(L"<FDT xmlns=\"x-schema:TestDocSchema.xml\"><Row name=\"a\" count=\"1\"/>"
                             L"<Row name=\"b\"><Item name=\"b1\"/><Item name=\"b2\"/></Row></FDT>",
                             true),
              0);
    // The first row has no flag, so "kept" must survive the read, while "old" and 9 are replaced.
    RowElement row(L"old", CComVariant(L"kept"), 9);
    ASSERT_EQ(m_doc->getNodeAttributes(L"//def:Row", row), 0);
    EXPECT_EQ(XmlTextValue(row.attributes[0]).ToWString(), L"a");
    EXPECT_EQ(XmlTextValue(row.attributes[1]).ToWString(), L"kept");
    EXPECT_EQ(XmlTextValue(row.attributes[2]).ToWString(), L"1");  // read values are texts

    // The record is reused: row b has no count, so the record would still hold the "1" read from
    // row a.
    ASSERT_EQ(m_doc->getNodeAttributesAt(1, L"//def:Row", row), 0);
    EXPECT_EQ(XmlTextValue(row.attributes[0]).ToWString(), L"b");
    EXPECT_EQ(m_doc->getNodeAttributesAt(2, L"//def:Row", row), 1);
    EXPECT_EQ(m_doc->getNodeAttributes(L"//def:Missing", row), 1);
    // A prefix that was never declared is reported like a missing node and does not throw.
    EXPECT_EQ(m_doc->getNodeAttributes(L"//undeclared:Row", row), 1);

    ItemElement item(L"");
    CComBSTR xpath;
    // The index counts from 0 but XPath positions count from 1, so index 1 comes back as Item[2].
    ASSERT_EQ(m_doc->getNodeAttributesByKey(L"//def:Row[@name=\"b\"]", item, xpath, 1), 0);
    EXPECT_EQ(xpath.ToWString(), L"//def:Row[@name=\"b\"]/def:Item[2]");
    EXPECT_EQ(XmlTextValue(item.attributes[0]).ToWString(), L"b2");
    EXPECT_EQ(m_doc->getNodeAttributesByKey(L"//def:Row[@name=\"b\"]", item, xpath, 2), 1);
}

TEST_F(XMLDocTest, UpdateNodeChangesOnlyASingleMatch)
{
    ASSERT_EQ(m_doc->loadXML(L"<FDT xmlns=\"x-schema:TestDocSchema.xml\"><Row name=\"a\" count=\"1\"/>"
                             L"<Row name=\"b\" flag=\"false\" count=\"2\"/></FDT>",
                             true),
              0);
    const std::wstring before = Text();
    RowElement row(L"z", CComVariant(true), 5);
    zv7::win::CDebugOutputCapture capture;
    // Two matches give the same result as none; the caller cannot tell them apart, but in both
    // cases nothing is written.
    EXPECT_EQ(m_doc->updateNode(L"//def:Row", row), 1);
    EXPECT_EQ(m_doc->updateNode(L"//def:Missing", row), 1);
    EXPECT_EQ(Text(), before);
    EXPECT_NE(capture.Text().find(L"zu aktualisierender Knoten konnte nicht gefunden werden"), std::wstring::npos);

    ASSERT_EQ(m_doc->updateNode(L"//def:Row[@name=\"b\"]", row), 0);
    EXPECT_NE(Text().find(L"<Row name=\"z\" flag=\"true\" count=\"5\"/>"), std::wstring::npos) << Text();

    // The first row has no flag: the update stops there, name stays changed.
    EXPECT_EQ(m_doc->updateNode(L"//def:Row[@name=\"a\"]", row), 1);
    // Attributes are written in record order, so count, which follows the missing flag, keeps "1"
    // and does not become 5. A caller that gets 1 here cannot assume an untouched document.
    EXPECT_NE(Text().find(L"<Row name=\"z\" count=\"1\"/>"), std::wstring::npos) << Text();
}

TEST_F(XMLDocTest, CopyNodeAppendsACopyOrLeavesTheDocumentAsItWas)
{
    // Two rows but a single item, so one source text serves both the ambiguous and the unique
    // selection.
    const wchar_t* source = L"<FDT xmlns=\"x-schema:TestDocSchema.xml\"><Row name=\"src\"><Item name=\"i\"/></Row>"
                            L"<Row name=\"other\"/></FDT>";
    ASSERT_EQ(m_doc->loadXML(L"<FDT xmlns=\"x-schema:TestDocSchema.xml\"><Row name=\"dest\"/></FDT>", true), 0);
    const std::wstring before = Text();

    EXPECT_EQ(m_doc->copyNode(L"//def:Row", source, L"/def:FDT"), 2);  // two source rows
    EXPECT_EQ(Text(), before);
    EXPECT_EQ(m_doc->copyNode(L"//def:Item", L"<FDT xmlns=\"x-schema:TestDocSchema.xml\"><Row count=\"x\"/></FDT>",
                              L"/def:FDT/def:Row"),
              2);  // an invalid source
    EXPECT_EQ(Text(), before);
    EXPECT_EQ(m_doc->copyNode(L"//def:Item", L"not xml", L"/def:FDT/def:Row"), 2);
    EXPECT_EQ(Text(), before);

    // Source and destination paths each match exactly one node, and the schema allows an item in a
    // row, so the copy is kept and the document still validates.
    ASSERT_EQ(m_doc->copyNode(L"//def:Row[@name=\"src\"]/def:Item", source, L"/def:FDT/def:Row"), 0);
    EXPECT_NE(Text().find(L"<Row name=\"dest\"><Item name=\"i\"/></Row>"), std::wstring::npos) << Text();
    CComBSTR valid;
    EXPECT_TRUE(m_doc->getXML(&valid, true));

    // Loaded without validation to start from a document that is already invalid. The item itself
    // would fit, but the bad count is enough for the copy to be refused, and the item must not
    // stay behind.
    ASSERT_EQ(m_doc->loadXML(L"<FDT xmlns=\"x-schema:TestDocSchema.xml\"><Row count=\"x\"/></FDT>", false), 0);
    const std::wstring invalid = Text();
    EXPECT_EQ(m_doc->copyNode(L"//def:Item", source, L"/def:FDT/def:Row"), 2);
    EXPECT_EQ(Text(), invalid);
}

TEST_F(XMLDocTest, NodeListsListEveryMatchOrKeepTheirEntriesOnABadXPath)
{
    // The schema knows no DtmVariable, so validation has to be off. The entries sit at different
    // depths, and the middle one has no name.
    ASSERT_EQ(m_doc->loadXML(L"<FDT xmlns=\"x-schema:TestDocSchema.xml\" xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\">"
                             L"<fdt:DtmVariable name=\"a\"/><Row><fdt:DtmVariable/></Row>"
                             L"<fdt:DtmVariable name=\"c\"/></FDT>",
                             false),
              0);
    XmlDtmVariableList list;
    ASSERT_EQ(m_doc->getNodeList(L"//fdt:DtmVariable", list), 0);
    std::wstring names;
    DtmVariableElement entry;
    // Mode 0 fetches the first entry and mode 1 the next one; false ends the loop. One record
    // serves all entries, so the empty brackets also show that the name "a" does not linger in the
    // second.
    for (int mode = 0; list.GetEntry(mode, &entry); mode = 1)
        names += L"[" + entry.GetName().ToWString() + L"]";
    EXPECT_EQ(names, L"[a][][c]");

    // A malformed path gives 1 and leaves the three entries alone, whereas a valid path without
    // matches succeeds and empties the list.
    EXPECT_EQ(m_doc->getNodeList(L"//fdt:DtmVariable[", list), 1);
    EXPECT_EQ(list.Count(), 3u);
    EXPECT_EQ(m_doc->getNodeList(L"//def:Missing", list), 0);
    EXPECT_EQ(list.Count(), 0u);
}

TEST_F(XMLDocTest, FdtRecordsWriteTheirUsedAttributesInTheirNamespaces)
{
    // Written without validation: the FDT schemas are not part of this test.
    ASSERT_EQ(m_doc->loadXML(L"<FDT xmlns=\"x-schema:TestDocSchema.xml\" "
                             L"xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\"/>",
                             false),
              0);
    CComBSTR xpath;
    FDTChannelElement channel(L"Ch1", L"id1", 1, 4, 3, 2);  // no signal type 2: written as "0"
    ASSERT_EQ(m_doc->createNode(L"/def:FDT", channel, xpath), 0);
    // The numbers appear as their texts, such as data type 3 as "int", and each attribute carries
    // the prefix it is written with, since the conditions would not match otherwise.
    EXPECT_EQ(xpath.ToWString(), L"/def:FDT/def:FDTChannel[@fdt:tag=\"Ch1\" and @fdt:id=\"id1\" and "
                                 L"@protectedByChannelAssignment=\"1\" and @number=\"4\" and "
                                 L"@fdt:dataType=\"int\" and @fdt:signalType=\"0\"]");
    // The values 0 and 5 are not written: the text expected below has only deviceTypeInformation
    // and subDeviceType.
    FdtDtmDeviceTypeElement deviceType(L"info", 0, 5, L"sub");
    // Nests the element in the channel and overwrites the path with that of the child, so the
    // calls after it name the root again.
    ASSERT_EQ(m_doc->createNode(xpath, deviceType, xpath), 0);
    HartDeviceElement device(17, 38, 2);
    ASSERT_EQ(m_doc->createNode(L"/def:FDT", device, xpath), 0);
    CurrentTimeElement time(L"00");  // unprefixed attribute of an fftypes: element
    ASSERT_EQ(m_doc->createNode(L"/def:FDT", time, xpath), 0);
    const std::wstring text = Text();
    EXPECT_NE(text.find(L"<FDTChannel fdt:tag=\"Ch1\" fdt:id=\"id1\" protectedByChannelAssignment=\"1\" "
                        L"number=\"4\" fdt:dataType=\"int\" fdt:signalType=\"0\">"
                        L"<fdt:DtmDeviceType deviceTypeInformation=\"info\" subDeviceType=\"sub\"/></FDTChannel>"),
              std::wstring::npos)
        << text;
    EXPECT_NE(text.find(L"fdthart:manufacturerId=\"17\""), std::wstring::npos) << text;
    // The loaded document declares only fdt, so the declaration for fdthart must be added along
    // with the element.
    EXPECT_NE(text.find(L"xmlns:fdthart=\"x-schema:FDTHARTCommunicationSchema.xml\""), std::wstring::npos) << text;
    EXPECT_NE(text.find(L"<fftypes:CurrentTime xmlns:fftypes=\"x-schema:FdtFFDataTypesSchema.xml\" timeValue=\"00\"/>"),
              std::wstring::npos)
        << text;

    // Reading by qualified name; what the node lacks keeps its value.
    FDTChannelElement read;
    ASSERT_EQ(m_doc->getNodeAttributes(L"//def:FDTChannel", read), 0);
    // What was read are texts; the number getter below needs them converted first.
    read.ConvertReadValues();
    EXPECT_EQ(read.GetTag().ToWString(), L"Ch1");
    EXPECT_EQ(read.GetProtectedByChannelAssignment(), 1);
    // The channel has no attribute for this record. The read still succeeds, because finding the
    // node is what counts, and the tag keeps its empty start value.
    DtmSystemTagElement systemTag;
    ASSERT_EQ(m_doc->getNodeAttributes(L"//def:FDTChannel", systemTag), 0);
    EXPECT_EQ(systemTag.GetSystemTag().ToWString(), L"");
}

TEST(LoadXmlDocument, ParsesWellFormedTextsOnly)
{
    // No namespace or schema is involved here; being well-formed is enough. Failures, an empty
    // input included, come back as a null document and not as an exception.
    EXPECT_FALSE(LoadXmlDocument(L"<Abort communicationReference=\"1\"/>").isNull());
    EXPECT_TRUE(LoadXmlDocument(L"<Abort").isNull());
    EXPECT_TRUE(LoadXmlDocument(CComBSTR()).isNull());
}
