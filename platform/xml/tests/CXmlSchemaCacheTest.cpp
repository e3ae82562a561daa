// The schema cache: schemas by namespace, validation of whole documents
// against all of them, and where the first error is.
#include "platform/xml/CXmlDocument.h"
#include "platform/xml/CXmlSchemaCache.h"

#include "support/XmlTestFolder.h"

#include <gtest/gtest.h>

namespace {

// Root needs one Item or more, since minOccurs is left at its default of 1, and each Item needs a
// count that reads as xs:int. The tests break one of these rules at a time: count="zwei" has the
// wrong type, <Item/> lacks the attribute.
constexpr const char* kTestSchema = R"(<?xml version="1.0"?>
<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema" targetNamespace="x-schema:TestSchema.xml"
           xmlns="x-schema:TestSchema.xml" elementFormDefault="qualified">
  <xs:element name="Root">
    <xs:complexType>
      <xs:sequence><xs:element name="Item" maxOccurs="unbounded">
        <xs:complexType><xs:attribute name="count" type="xs:int" use="required"/></xs:complexType>
      </xs:element></xs:sequence>
    </xs:complexType>
  </xs:element>
</xs:schema>
)";

// The data types that a communication schema imports, as the FDT schemas do.
constexpr const char* kDataTypesSchema = R"(<?xml version="1.0"?>
<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema" targetNamespace="x-schema:DataTypes.xml"
           elementFormDefault="qualified" attributeFormDefault="qualified">
  <xs:attribute name="tag" type="xs:string"/>
  <xs:element name="CommunicationData">
    <xs:complexType><xs:attribute name="byteArray" type="xs:hexBinary" form="unqualified"/></xs:complexType>
  </xs:element>
</xs:schema>
)";

// The schemaLocation is relative, so it is looked up beside the file that holds this schema. A
// test that adds it has to write DataTypes.xml into the same folder first. Both the child element
// and fdt:tag are optional, so an empty FDT element is valid.
constexpr const char* kCommunicationSchema = R"(<?xml version="1.0"?>
<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema" targetNamespace="x-schema:Communication.xml"
           xmlns:fdt="x-schema:DataTypes.xml" elementFormDefault="qualified">
  <xs:import namespace="x-schema:DataTypes.xml" schemaLocation="DataTypes.xml"/>
  <xs:element name="FDT">
    <xs:complexType>
      <xs:sequence><xs:element ref="fdt:CommunicationData" minOccurs="0"/></xs:sequence>
      <xs:attribute ref="fdt:tag"/>
    </xs:complexType>
  </xs:element>
</xs:schema>
)";

// There is no targetNamespace here, so Plain is declared in no namespace and matches only elements
// that carry no xmlns.
constexpr const char* kNoNamespaceSchema = R"(<?xml version="1.0"?>
<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">
  <xs:element name="Plain"><xs:complexType><xs:attribute name="n" type="xs:int"/></xs:complexType></xs:element>
</xs:schema>
)";

// A document that validates only when asked to.
CXmlDocument Document(const CXmlSchemaCache& cache)
{
    // A new document validates while parsing. With that switched off, loadXML() accepts
    // well-formed but invalid text, and the test can then ask validate() for the error.
    CXmlDocument doc = CXmlDocument::create();
    doc.setValidateOnParse(false);
    doc.setSchemas(cache);
    return doc;
}

// GoogleTest builds a new fixture object for each test, so each test starts with an empty folder
// and files of the same name in two tests do not meet.
class CXmlSchemaCacheTest : public ::testing::Test {
protected:
    XmlTestFolder folder;
    // Gives the path in the wide form that CXmlSchemaCache::add() takes. Writing a name a second
    // time overwrites the file and gives the same path.
    std::wstring Write(const std::string& name, const char* content)
    {
        return XmlTestFolder::Wide(folder.Write(name, content));
    }
};

TEST_F(CXmlSchemaCacheTest, FirstErrorOfTheDocumentHasLineAndPosition)
{
    CXmlSchemaCache cache = CXmlSchemaCache::create();
    ASSERT_EQ(cache.add(L"x-schema:TestSchema.xml", Write("TestSchema.xml", kTestSchema)), S_OK);
    CXmlDocument doc = Document(cache);
    ASSERT_TRUE(doc.loadXML(L"<?xml version=\"1.0\"?>\n"
                            L"<Root xmlns=\"x-schema:TestSchema.xml\">\n"
                            L"  <Item count=\"1\"/>\n"
                            L"  <Item count=\"zwei\"/>\n"
                            L"  <Item/>\n"
                            L"</Root>"));
    const CXmlParseError error = doc.validate();
    EXPECT_NE(error.errorCode, 0);
    EXPECT_EQ(error.line, 4);
    // The place where the start tag of the element in error ends ('/' of
    // the empty-element tag).
    EXPECT_EQ(error.linepos, 21);
    // The reason has to quote the offending value, so that a user can find it in the text.
    EXPECT_NE(error.reason.find(L"zwei"), std::wstring::npos) << error.reason;
    // Asking the cache about the document has to give the same verdict and line as asking the
    // document, which uses the cache set on it.
    EXPECT_TRUE(cache.validate(doc).failed());
    EXPECT_EQ(cache.validate(doc).line, 4);
}

// A copy is made from a tree and not from text, so the line and column of each element have to be
// carried over with it. Without them an error in the copy could not be located.
TEST_F(CXmlSchemaCacheTest, CopyOfALoadedDocumentKeepsThePlacesOfItsElements)
{
    CXmlSchemaCache cache = CXmlSchemaCache::create();
    ASSERT_EQ(cache.add(L"x-schema:TestSchema.xml", Write("TestSchema.xml", kTestSchema)), S_OK);
    CXmlDocument loaded = Document(cache);
    ASSERT_TRUE(loaded.loadXML(L"<Root xmlns=\"x-schema:TestSchema.xml\">\n  <Item count=\"1\"/>\n"
                               L"  <Item count=\"zwei\"/>\n</Root>"));
    CXmlDocument copy = Document(cache);
    ASSERT_TRUE(copy.loadCopy(loaded));
    const CXmlParseError error = copy.validate();
    EXPECT_EQ(error.line, 3);
    EXPECT_EQ(error.linepos, 21);
    EXPECT_EQ(error.reason, loaded.validate().reason);

    // Validation on parse refuses the copy as it refuses the text.
    copy.setValidateOnParse(true);
    EXPECT_FALSE(copy.loadCopy(loaded));
    // After a refused copy the place of the error is read from parseError(), just as after a
    // refused loadXML().
    EXPECT_EQ(copy.parseError().line, 3);
}

// The counterpart of the failing cases: on success errorCode is 0 and failed() is false, so either
// can be used as the test for an error.
TEST_F(CXmlSchemaCacheTest, ValidDocumentHasNoError)
{
    CXmlSchemaCache cache = CXmlSchemaCache::create();
    ASSERT_EQ(cache.add(L"x-schema:TestSchema.xml", Write("TestSchema.xml", kTestSchema)), S_OK);
    CXmlDocument doc = Document(cache);
    ASSERT_TRUE(doc.loadXML(L"<Root xmlns=\"x-schema:TestSchema.xml\"><Item count=\"7\"/></Root>"));
    const CXmlParseError error = doc.validate();
    EXPECT_EQ(error.errorCode, 0) << error.reason;
    EXPECT_FALSE(error.failed());
}

// Validation has to pick the declaration by the namespace of each element and attribute, not by
// that of the root alone.
TEST_F(CXmlSchemaCacheTest, TwoNamespacesInOneCacheValidateADocumentThatMixesThem)
{
    // Both files are written before the first add(), because adding the communication schema
    // already reads DataTypes.xml through its import.
    const std::wstring dataTypes = Write("DataTypes.xml", kDataTypesSchema);
    const std::wstring communication = Write("Communication.xml", kCommunicationSchema);
    CXmlSchemaCache cache = CXmlSchemaCache::create();
    ASSERT_EQ(cache.add(L"x-schema:Communication.xml", communication), S_OK);
    ASSERT_EQ(cache.add(L"x-schema:DataTypes.xml", dataTypes), S_OK);
    // The data types are reached twice, by the import and by their own add(), and still count as
    // one entry: two namespaces, length 2.
    EXPECT_EQ(cache.length(), 2);

    CXmlDocument doc = Document(cache);
    // The tag attribute is declared globally and used by reference, so it needs the fdt prefix.
    // The byteArray attribute is declared unqualified and must stand without one. "0102" is valid
    // xs:hexBinary for two bytes.
    ASSERT_TRUE(doc.loadXML(L"<FDT xmlns=\"x-schema:Communication.xml\" xmlns:fdt=\"x-schema:DataTypes.xml\" "
                            L"fdt:tag=\"t\"><fdt:CommunicationData byteArray=\"0102\"/></FDT>"));
    EXPECT_EQ(doc.validate().errorCode, 0) << doc.validate().reason;

    // A document of the data types alone validates against the same cache.
    CXmlDocument alone = Document(cache);
    ASSERT_TRUE(alone.loadXML(L"<CommunicationData xmlns=\"x-schema:DataTypes.xml\" byteArray=\"FF\"/>"));
    EXPECT_EQ(alone.validate().errorCode, 0) << alone.validate().reason;

    // An error in the imported namespace is found, at its element.
    ASSERT_TRUE(doc.loadXML(L"<FDT xmlns=\"x-schema:Communication.xml\" xmlns:fdt=\"x-schema:DataTypes.xml\">\n"
                            L"<fdt:CommunicationData byteArray=\"xyz\"/></FDT>"));
    const CXmlParseError error = doc.validate();
    EXPECT_NE(error.errorCode, 0);
    EXPECT_EQ(error.line, 2);
}

// Here the imported schema comes first and an unrelated one stands between it and its importer.
// The test above adds the importer first, so both orders are covered.
TEST_F(CXmlSchemaCacheTest, SchemasAddedInAnyOrderCompileTogether)
{
    const std::wstring dataTypes = Write("DataTypes.xml", kDataTypesSchema);
    const std::wstring communication = Write("Communication.xml", kCommunicationSchema);
    const std::wstring test = Write("TestSchema.xml", kTestSchema);
    CXmlSchemaCache cache = CXmlSchemaCache::create();
    ASSERT_EQ(cache.add(L"x-schema:DataTypes.xml", dataTypes), S_OK);
    ASSERT_EQ(cache.add(L"x-schema:TestSchema.xml", test), S_OK);
    ASSERT_EQ(cache.add(L"x-schema:Communication.xml", communication), S_OK);
    CXmlDocument doc = Document(cache);
    ASSERT_TRUE(doc.loadXML(L"<Root xmlns=\"x-schema:TestSchema.xml\"><Item count=\"1\"/></Root>"));
    EXPECT_EQ(doc.validate().errorCode, 0) << doc.validate().reason;
    // FDT without children or attributes is enough to show that the communication schema was
    // compiled in, since everything inside it is optional.
    ASSERT_TRUE(doc.loadXML(L"<FDT xmlns=\"x-schema:Communication.xml\"/>"));
    EXPECT_EQ(doc.validate().errorCode, 0) << doc.validate().reason;
}

// Root is declared, but in another namespace. An element for which no declaration is found has to
// count as an error and must not be passed over.
TEST_F(CXmlSchemaCacheTest, DocumentOfANamespaceWithoutSchemaIsInvalid)
{
    CXmlSchemaCache cache = CXmlSchemaCache::create();
    ASSERT_EQ(cache.add(L"x-schema:TestSchema.xml", Write("TestSchema.xml", kTestSchema)), S_OK);
    CXmlDocument doc = Document(cache);
    ASSERT_TRUE(doc.loadXML(L"<Root xmlns=\"x-schema:Unknown.xml\"/>"));
    EXPECT_TRUE(doc.validate().failed());
}

TEST_F(CXmlSchemaCacheTest, SchemaWithoutTargetNamespaceGoesUnderTheEmptyUri)
{
    CXmlSchemaCache cache = CXmlSchemaCache::create();
    // The empty URI is the key for a schema without targetNamespace. It lives beside the schemas
    // that have a namespace and is found with has() like them.
    ASSERT_EQ(cache.add(L"", Write("Plain.xsd", kNoNamespaceSchema)), S_OK);
    ASSERT_EQ(cache.add(L"x-schema:TestSchema.xml", Write("TestSchema.xml", kTestSchema)), S_OK);
    EXPECT_TRUE(cache.has(L""));
    CXmlDocument doc = Document(cache);
    // The element has no xmlns, so it is checked against the schema under the empty URI. The
    // second text differs only in a value that is no xs:int, which shows that the schema is really
    // applied.
    ASSERT_TRUE(doc.loadXML(L"<Plain n=\"5\"/>"));
    EXPECT_EQ(doc.validate().errorCode, 0) << doc.validate().reason;
    ASSERT_TRUE(doc.loadXML(L"<Plain n=\"five\"/>"));
    EXPECT_TRUE(doc.validate().failed());
}

// Walks one entry through its life: absent, added, replaced, removed. Lookups that find nothing
// answer with an empty text or false and not with a failure.
TEST_F(CXmlSchemaCacheTest, CacheAnswersWhatItHolds)
{
    const std::wstring test = Write("TestSchema.xml", kTestSchema);
    CXmlSchemaCache cache = CXmlSchemaCache::create();
    EXPECT_FALSE(cache.has(L"x-schema:TestSchema.xml"));
    EXPECT_EQ(cache.length(), 0);
    ASSERT_EQ(cache.add(L"x-schema:TestSchema.xml", test), S_OK);
    EXPECT_TRUE(cache.has(L"x-schema:TestSchema.xml"));
    // What get() returns is the path as it was passed to add(), not the schema's content.
    EXPECT_EQ(cache.get(L"x-schema:TestSchema.xml"), test);
    EXPECT_EQ(cache.get(L"x-schema:Other.xml"), L"");
    // Indexes start at zero, so with one entry index 1 is already past the end and gives an empty
    // text.
    EXPECT_EQ(cache.namespaceURI(0), L"x-schema:TestSchema.xml");
    EXPECT_EQ(cache.namespaceURI(1), L"");
    // Adding the namespace again replaces its schema; it is held once.
    ASSERT_EQ(cache.add(L"x-schema:TestSchema.xml", test), S_OK);
    EXPECT_EQ(cache.length(), 1);
    // The first removal finds the entry and gives S_OK, the second finds nothing and gives
    // S_FALSE. S_FALSE is a success code, so SUCCEEDED() would not tell the two apart.
    EXPECT_EQ(cache.remove(L"x-schema:TestSchema.xml"), S_OK);
    EXPECT_EQ(cache.remove(L"x-schema:TestSchema.xml"), S_FALSE);
    EXPECT_EQ(cache.length(), 0);
    CXmlDocument doc = Document(cache);
    ASSERT_TRUE(doc.loadXML(L"<Root xmlns=\"x-schema:TestSchema.xml\"/>"));
    EXPECT_TRUE(doc.validate().failed());
}

// Callers may pass paths in Windows notation. The file is created with forward slashes and then
// named with back slashes, so the cache has to translate the separators before it opens the file.
TEST_F(CXmlSchemaCacheTest, PathWithBackSlashesAndBlanksIsFound)
{
    Write("schema folder/sub/TestSchema.xml", kTestSchema);
    const std::wstring path = XmlTestFolder::Wide(folder.Path()) + L"\\schema folder\\sub\\TestSchema.xml";
    CXmlSchemaCache cache = CXmlSchemaCache::create();
    std::wstring error;
    ASSERT_EQ(cache.add(L"x-schema:TestSchema.xml", path, &error), S_OK) << error;
    CXmlDocument doc = Document(cache);
    ASSERT_TRUE(doc.loadXML(L"<Root xmlns=\"x-schema:TestSchema.xml\"><Item count=\"1\"/></Root>"));
    EXPECT_EQ(doc.validate().errorCode, 0) << doc.validate().reason;
}

TEST_F(CXmlSchemaCacheTest, ImportsBetweenSchemasInAFolderWithSpecialCharacters)
{
    // A folder name must never be read as a URI's fragment or query.
    for (const std::string dir : {"Ä #%20 dir", "a#b", "q?x", "p%41"}) {
        // Puts the folder name into the message of a failing check, which otherwise would not say
        // which round it belongs to.
        SCOPED_TRACE(dir);
        // The import makes the parser combine the folder of Communication.xml with a relative
        // location, where a path can turn into a URI. Unescaped, "a#b" would be cut to "a", "q?x"
        // to "q", and "p%41" would be decoded to "pA".
        folder.Write(dir + "/DataTypes.xml", kDataTypesSchema);
        const auto communication = folder.Write(dir + "/Communication.xml", kCommunicationSchema);
        const auto dataTypes = folder.Path() / (dir + "/DataTypes.xml");
        // A new cache for each folder, so that a schema found in an earlier round cannot hide a
        // failed lookup in this one.
        CXmlSchemaCache cache = CXmlSchemaCache::create();
        std::wstring error;
        ASSERT_EQ(cache.add(L"x-schema:Communication.xml", XmlTestFolder::Wide(communication), &error), S_OK) << error;
        ASSERT_EQ(cache.add(L"x-schema:DataTypes.xml", XmlTestFolder::Wide(dataTypes), &error), S_OK) << error;
        CXmlDocument doc = Document(cache);
        ASSERT_TRUE(doc.loadXML(L"<FDT xmlns=\"x-schema:Communication.xml\" xmlns:fdt=\"x-schema:DataTypes.xml\">"
                                L"<fdt:CommunicationData/></FDT>"));
        EXPECT_EQ(doc.validate().errorCode, 0) << doc.validate().reason;
    }
}

// Goes through the ways an addition can fail: no file, text that is not well-formed, a root that
// is no XSD schema, a different target namespace, and an import that is not there.
TEST_F(CXmlSchemaCacheTest, AdditionsThatCannotBeFailWithAReason)
{
    CXmlSchemaCache cache = CXmlSchemaCache::create();
    std::wstring error;
    EXPECT_EQ(cache.add(L"x-schema:TestSchema.xml", XmlTestFolder::Wide(folder.Path() / "missing.xml"), &error),
              E_FAIL);
    EXPECT_NE(error.find(L"missing.xml"), std::wstring::npos);

    // The text is cleared before each attempt, so that a message left from the previous one cannot
    // satisfy the next check.
    error.clear();
    EXPECT_EQ(cache.add(L"x-schema:TestSchema.xml", Write("broken.xml", "<xs:schema"), &error), E_FAIL);
    EXPECT_FALSE(error.empty());

    error.clear();
    EXPECT_EQ(cache.add(L"x-schema:TestSchema.xml", Write("notaschema.xml", "<schema xmlns=\"urn:nothing\"/>"), &error),
              E_FAIL);
    EXPECT_FALSE(error.empty());

    error.clear();
    // The file declares x-schema:TestSchema.xml but is added under another URI. The message has to
    // name the namespace found in the file, so that the mismatch can be seen.
    EXPECT_EQ(cache.add(L"x-schema:Other.xml", Write("TestSchema.xml", kTestSchema), &error), E_FAIL);
    EXPECT_NE(error.find(L"x-schema:TestSchema.xml"), std::wstring::npos) << error;

    error.clear();
    // An import that cannot be found makes the addition fail.
    EXPECT_EQ(cache.add(L"x-schema:Communication.xml", Write("Communication.xml", kCommunicationSchema), &error),
              E_FAIL);
    EXPECT_FALSE(error.empty());
    // None of the failed additions may leave an entry behind.
    EXPECT_EQ(cache.length(), 0);
    // A default-constructed cache is a null handle, unlike one from create(). Calling it is
    // allowed and gives E_POINTER.
    EXPECT_EQ(CXmlSchemaCache().add(L"x", L"y"), E_POINTER);
}

// The document is made directly and not with Document(), because this test needs validation on
// parse left at its default, which is on.
TEST_F(CXmlSchemaCacheTest, ValidateOnParseWithACacheRefusesAnInvalidText)
{
    CXmlSchemaCache cache = CXmlSchemaCache::create();
    ASSERT_EQ(cache.add(L"x-schema:TestSchema.xml", Write("TestSchema.xml", kTestSchema)), S_OK);
    CXmlDocument doc = CXmlDocument::create();
    doc.setSchemas(cache);
    EXPECT_TRUE(doc.validateOnParse());
    EXPECT_FALSE(doc.loadXML(L"<Root xmlns=\"x-schema:TestSchema.xml\">\n<Item/></Root>"));
    EXPECT_EQ(doc.parseError().line, 2);
    EXPECT_TRUE(doc.loadXML(L"<Root xmlns=\"x-schema:TestSchema.xml\"><Item count=\"2\"/></Root>"));
    // The text refused above now loads, so the setting takes effect on a document already in use.
    doc.setValidateOnParse(false);
    EXPECT_TRUE(doc.loadXML(L"<Root xmlns=\"x-schema:TestSchema.xml\">\n<Item/></Root>"));
}

// Validation that cannot be carried out has to report failure, so that a caller does not take an
// unchecked document for a valid one.
TEST_F(CXmlSchemaCacheTest, DocumentWithoutCacheOrRootCannotBeValidated)
{
    CXmlDocument doc = CXmlDocument::create();
    EXPECT_TRUE(doc.schemas().isNull());
    EXPECT_TRUE(doc.validate().failed());
    CXmlSchemaCache cache = CXmlSchemaCache::create();
    ASSERT_EQ(cache.add(L"x-schema:TestSchema.xml", Write("TestSchema.xml", kTestSchema)), S_OK);
    doc.setSchemas(cache);
    EXPECT_TRUE(doc.schemas() == cache);
    EXPECT_TRUE(doc.validate().failed());  // empty document
    // Setting a null handle takes the cache off the document again.
    doc.setSchemas(CXmlSchemaCache());
    EXPECT_TRUE(doc.schemas().isNull());
}

// A node made with createNode() never stood in a text, so there is no line to report. The parsed
// Item is valid and the appended one lacks its count, so the error must belong to the created node
// and line and position are both 0.
TEST_F(CXmlSchemaCacheTest, CreatedNodesValidateWithoutAPlace)
{
    CXmlSchemaCache cache = CXmlSchemaCache::create();
    ASSERT_EQ(cache.add(L"x-schema:TestSchema.xml", Write("TestSchema.xml", kTestSchema)), S_OK);
    CXmlDocument doc = Document(cache);
    ASSERT_TRUE(doc.loadXML(L"<Root xmlns=\"x-schema:TestSchema.xml\"><Item count=\"1\"/></Root>"));
    ASSERT_EQ(doc.documentElement().appendChild(doc.createNode(NODE_ELEMENT, L"Item", L"x-schema:TestSchema.xml")),
              S_OK);
    const CXmlParseError error = doc.validate();
    EXPECT_TRUE(error.failed());
    EXPECT_EQ(error.line, 0);
    EXPECT_EQ(error.linepos, 0);
}

}  // namespace

// Caches of one process share what was compiled from the same files, but a
// file changed since is compiled anew, alone and in the combined set.
TEST_F(CXmlSchemaCacheTest, SchemaFileChangedAfterAnotherCacheCompiledItIsReadAnew)
{
    const char* document = "<Root xmlns=\"x-schema:TestSchema.xml\"><Item count=\"7\"/></Root>";
    const std::wstring path = Write("TestSchema.xml", kTestSchema);
    CXmlSchemaCache first = CXmlSchemaCache::create();
    ASSERT_EQ(first.add(L"x-schema:TestSchema.xml", path), S_OK);
    // With a second schema the cache has a combined set to compile as well, and that set has to
    // notice a changed file just as a single schema does.
    ASSERT_EQ(first.add(L"", Write("Plain.xml", kNoNamespaceSchema)), S_OK);
    CXmlDocument doc = Document(first);
    ASSERT_TRUE(doc.loadXMLUtf8(document));
    EXPECT_FALSE(doc.validate().failed());

    // Same path, a schema in which Item takes no count.
    std::string changed = kTestSchema;
    // The 14 characters of use="required" give way to 16, so the file changes in size as well as
    // in content. The document with count="7", valid until now, breaks the new schema.
    changed.replace(changed.find("use=\"required\""), 14, "use=\"prohibited\"");
    Write("TestSchema.xml", changed.c_str());
    CXmlSchemaCache second = CXmlSchemaCache::create();
    ASSERT_EQ(second.add(L"x-schema:TestSchema.xml", path), S_OK);
    CXmlDocument alone = Document(second);
    ASSERT_TRUE(alone.loadXMLUtf8(document));
    EXPECT_TRUE(alone.validate().failed());
    // Plain.xml is unchanged, so the second cache now combines one file as it was with one that
    // was rewritten. The outcome must follow the rewritten one.
    ASSERT_EQ(second.add(L"", XmlTestFolder::Wide(folder.Path() / "Plain.xml")), S_OK);
    CXmlDocument combined = Document(second);
    ASSERT_TRUE(combined.loadXMLUtf8(document));
    EXPECT_TRUE(combined.validate().failed());
    // The first cache keeps what it compiled.
    EXPECT_FALSE(doc.validate().failed());
}
