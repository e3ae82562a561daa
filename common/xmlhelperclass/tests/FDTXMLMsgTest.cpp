// The FDT document object as a whole: loading the frame's schema set, the
// schema set itself, the common builders and readers, and the text form of
// error codes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/xmlhelperclass/E_ERROR.h"
#include "common/xmlhelperclass/FDTXMLMsg.h"
#include "common/xmlhelperclass/FdtDocumentKind.h"
#include "common/xmlhelperclass/HexTextToNumber.h"
#include "common/xmlhelperclass/tests/support/FdtSchemaFolder.h"
#include "platform/win/DebugOutput.h"
#include "platform/xml/CXmlDocument.h"
#include "platform/xml/CXmlSchemaCache.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Two schemas of the set lie below this folder, so removing it takes both away at once: 32 entries
// become 30.
constexpr LPCWSTR kIdentSubFolder = L"3B0709A4-037D-4d97-AA7F-29145B95CEC2";

// Every schema of the set: its name and whether it lies in the
// identification sub-folder.
struct SchemaFile {
    // The bare name, without the ending Schema.xml; Namespace() and SchemaPath() both append it,
    // so the two cannot drift apart.
    const wchar_t* name;
    bool inSubFolder;
};

// The order matters to a reader of the tests below, because their counts follow it. DTMEnvironment
// is entry 24, so 23 schemas are loaded before it, and FDTConnectResponse is entry 26, so 25 are.
// An entry inserted or moved here calls for a look at those counts.
const std::vector<SchemaFile> kSchemaSet = {
    {L"FDTProfibusDPV1Communication", false},
    {L"FDTDataTypes", false},
    {L"FDTApplicationId", false},
    {L"DTMInformation", false},
    {L"DTMDocumentation", false},
    {L"DTMProtocols", false},
    {L"DTMParameter", false},
    {L"DTMFunctions", false},
    {L"DTMOnlineCompare", false},
    {L"DTMDeviceStatus", false},
    {L"DTMFunctionCall", false},
    {L"FDTProfibusChannelParameter", false},
    {L"DTMAuditTrail", false},
    {L"FDTOperationPhase", false},
    {L"DTMSystemTagList", false},
    {L"DTMTopologyScan", false},
    {L"DTMProfibusDevice", false},
    {L"DTMInfoList", false},
    {L"FDTHARTCommunication", false},
    {L"FDTUserInformation", false},
    {L"FDTBasicChannelParameter", false},
    {L"DTMInit", false},
    {L"FDTUserMessage", false},
    {L"DTMEnvironment", false},
    {L"DTMSystemGuiLabel", false},
    {L"FDTConnectResponse", false},
    {L"FDTProfibusDeviceTypeIdent", true},
    {L"FDTProfibusScanIdent", true},
    {L"TypeRequest", false},
    {L"FdtFFChannelParameter", false},
    {L"FdtFFH1Communication", false},
    {L"FdtFFH1Management", false},
};

// The namespace is built from the file name: DTMInit becomes x-schema:DTMInitSchema.xml. Documents
// name their schema by the same text in xmlns.
std::wstring Namespace(const wchar_t* name)
{
    return std::wstring(L"x-schema:") + name + L"Schema.xml";
}

std::filesystem::path SchemaPath(const SchemaFile& schema)
{
    std::filesystem::path path = fdttest::SchemaFolder();
    if (schema.inSubFolder)
        path /= kIdentSubFolder;
    // The wstring is needed for the concatenation, since two plain wide-character pointers cannot
    // be added. The parentheses are needed because / binds more tightly than +.
    return path / (std::wstring(schema.name) + L"Schema.xml");
}

std::unique_ptr<FDTXMLMsg> MakeDocumentObject(const CComBSTR& folder)
{
    return std::make_unique<FDTXMLMsg>(folder);
}

}  // namespace

// --- the schema set on its own ---

TEST(FdtSchemaSet, EachFileIsASchemaOfItsOwnNamespace)
{
    // Ties the table to the class: a schema added to only one of them stops the test here, before
    // the loop could pass over an incomplete list.
    ASSERT_EQ(kSchemaSet.size(), static_cast<std::size_t>(FDTXMLMsg::SchemaCount));
    for (const SchemaFile& schema : kSchemaSet) {
        // Each schema gets an empty cache of its own, so none can rely on another one having been
        // added earlier.
        CXmlSchemaCache cache = CXmlSchemaCache::create();
        std::wstring reason;
        EXPECT_EQ(cache.add(Namespace(schema.name), SchemaPath(schema).wstring(), &reason), S_OK)
            << SchemaPath(schema) << ": " << std::string(reason.begin(), reason.end());
    }
}

TEST(FdtSchemaSet, EveryEmptyDocumentValidatesAgainstTheWholeSet)
{
    // One cache holds the whole set here, so the schemas must also get along with each other.
    CXmlSchemaCache cache = CXmlSchemaCache::create();
    for (const SchemaFile& schema : kSchemaSet)
        ASSERT_EQ(cache.add(Namespace(schema.name), SchemaPath(schema).wstring()), S_OK);

    int built = 0;
    for (int kind = 0; kind < FDT_KIND_COUNT; ++kind) {
        const FdtDocumentKind& entry = GetFdtDocumentKind(static_cast<E_FDT_DOCUMENT_KIND>(kind));
        // Some kinds may have no empty document and are passed over. The count of 19 at the end
        // keeps this from hiding a kind that lost its document by mistake.
        if (entry.emptyDocument == nullptr)
            continue;
        ++built;
        CXmlDocument document = CXmlDocument::create();
        ASSERT_TRUE(document.loadXML(entry.emptyDocument)) << kind;
        // The schemas are attached only after the text has been parsed, so a malformed text fails
        // at loadXML and a schema violation at validate().
        document.setSchemas(cache);
        const CXmlParseError error = document.validate();
        EXPECT_EQ(error.errorCode, 0) << entry.schemaName << ": "
                                      << std::string(error.reason.begin(), error.reason.end());
    }
    EXPECT_EQ(built, 19);
}

TEST(FdtSchemaSet, DataTypesAreCheckedInsideDocumentsOfPermissiveKinds)
{
    CXmlSchemaCache cache = CXmlSchemaCache::create();
    for (const SchemaFile& schema : kSchemaSet)
        ASSERT_EQ(cache.add(Namespace(schema.name), SchemaPath(schema).wstring()), S_OK);
    // EXPECT is used because ASSERT returns without a value and would not compile in a lambda that
    // returns bool. It also records a text that does not parse, so a false result below cannot
    // pass unnoticed when the cause is malformed XML.
    auto validates = [&cache](const wchar_t* text) {
        CXmlDocument document = CXmlDocument::create();
        EXPECT_TRUE(document.loadXML(text));
        document.setSchemas(cache);
        return document.validate().errorCode == 0;
    };
    // The start tag is left open, so that each case can add either attributes or children to it.
    const wchar_t* root = L"<FDT xmlns='x-schema:DTMParameterSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'";
    EXPECT_TRUE(validates((std::wstring(root) + L" fdt:storageState='transient'/>").c_str()));
    // A storage state FDT does not know, on the root.
    EXPECT_FALSE(validates((std::wstring(root) + L" fdt:storageState='kept'/>").c_str()));
    // A channel reference without its idref, deep inside the document.
    EXPECT_FALSE(validates((std::wstring(root) + L"><DtmDevice><fdt:ChannelReferences><fdt:ChannelReference/>"
                                                 L"</fdt:ChannelReferences></DtmDevice></FDT>")
                               .c_str()));
}

// --- construction ---

TEST(FDTXMLMsgConstruction, CompleteFolderLoadsAllSchemas)
{
    auto document = MakeDocumentObject(fdttest::SchemaFolderText());
    EXPECT_EQ(document->LoadedSchemaCount(), FDTXMLMsg::SchemaCount);
    EXPECT_TRUE(document->SchemasLoaded());
    for (const SchemaFile& schema : kSchemaSet)
        EXPECT_TRUE(document->HasSchema(Namespace(schema.name).c_str())) << schema.name;
}

TEST(FDTXMLMsgConstruction, FolderWithoutClosingSeparatorWorksTheSame)
{
    std::wstring folder = fdttest::SchemaFolder().wstring();
    // This counts on the folder path ending in exactly one separator. Without one, the last letter
    // of the folder name would be cut off.
    folder.pop_back();
    // The braces matter. With parentheses the line would declare a function named document with a
    // parameter named folder, and no object would be built.
    FDTXMLMsg document{CComBSTR(folder)};
    EXPECT_EQ(document.LoadedSchemaCount(), FDTXMLMsg::SchemaCount);
    CComBSTR text;
    EXPECT_TRUE(document.CreateAbort(L"ref", text));
}

// A missing optional schema has one of two effects. Most gaps end the loading at that point:
// without DTMEnvironment the count stays at 23 and SchemasLoaded() is false. The identification
// sub-folder is skipped instead: the count is 30, the later FF H1 schemas are present and
// SchemasLoaded() is still true. That flag therefore does not mean that the count equals
// SchemaCount.
TEST(FDTXMLMsgConstruction, MissingOptionalSchemasEndOrSkipTheirLoading)
{
    struct Case {
        const char* scenario;
        std::filesystem::path removed;
        int loaded;
        bool flag;
        const wchar_t* present;  // the last schema still loaded
        const wchar_t* absent;  // the first schema no longer loaded
    };
    const Case cases[] = {
        {"no DTMEnvironment", "DTMEnvironmentSchema.xml", 23, false, L"FDTUserMessage", L"DTMEnvironment"},
        {"no FDTConnectResponse", "FDTConnectResponseSchema.xml", 25, false, L"DTMSystemGuiLabel",
         L"FDTConnectResponse"},
        {"no identification sub-folder", kIdentSubFolder, 30, true, L"FdtFFH1Management",
         L"FDTProfibusDeviceTypeIdent"},
        {"no FF H1 management", "FdtFFH1ManagementSchema.xml", 31, false, L"FdtFFH1Communication",
         L"FdtFFH1Management"},
    };
    zv7::win::CDebugOutputCapture capture;
    for (const Case& c : cases) {
        // Each case starts from a new copy, so removals do not add up. Otherwise the second case
        // would stop at 23 again and not reach 25.
        fdttest::SchemaFolderCopy folder;
        folder.Remove(c.removed);
        auto document = MakeDocumentObject(folder.Text());
        EXPECT_EQ(document->LoadedSchemaCount(), c.loaded) << c.scenario;
        EXPECT_EQ(document->SchemasLoaded(), c.flag) << c.scenario;
        EXPECT_TRUE(document->HasSchema(Namespace(c.present).c_str())) << c.scenario;
        EXPECT_FALSE(document->HasSchema(Namespace(c.absent).c_str())) << c.scenario;
    }
}

// FDTUserMessage stands directly before DTMEnvironment, whose absence the previous test tolerates.
// Together the two tests fix the border between a gap that throws and one that only ends the
// loading.
TEST(FDTXMLMsgConstruction, MissingRequiredSchemaOrFolderFailsConstruction)
{
    zv7::win::CDebugOutputCapture capture;
    for (const char* removed :
         {"FDTDataTypesSchema.xml", "FDTUserMessageSchema.xml", "FDTProfibusDPV1CommunicationSchema.xml"}) {
        fdttest::SchemaFolderCopy folder;
        folder.Remove(removed);
        try {
            FDTXMLMsg document(folder.Text());
            ADD_FAILURE() << "built without " << removed;
        } catch (E_ERROR code) {
            EXPECT_EQ(code, ERR_CREATE_XML_DOCUMENT) << removed;
        }
        // The debug output must name the folder, since the error code alone does not tell where
        // the schema was looked for.
        EXPECT_THAT(capture.Text(), HasSubstr(folder.Path().wstring())) << removed;
    }
    EXPECT_THROW(FDTXMLMsg(CComBSTR(L"")), E_ERROR);
    EXPECT_THROW(FDTXMLMsg(CComBSTR((fdttest::SchemaFolder() / "missing").wstring())), E_ERROR);
}

// --- error codes ---

TEST(FDTXMLMsgErrorCode, SixLowerCaseDigitsOfTheThreeLowBytes)
{
    // 171 is 0xAB and is padded to 0000ab. 16909060 is 0x01020304; its highest byte is dropped,
    // which leaves 020304.
    const std::pair<ULONG, const wchar_t*> cases[] = {
        {0, L"000000"}, {171, L"0000ab"}, {1193046, L"123456"}, {16909060, L"020304"}, {4294967295u, L"ffffff"},
    };
    for (const auto& [number, text] : cases) {
        EXPECT_EQ(FDTXMLMsg::FormatErrorCode(number).ToWString(), text) << number;
        // The way back gives only the three low bytes: 16909060 returns as 131844, which is
        // 0x020304. Codes above 0xFFFFFF do not survive the round trip.
        EXPECT_EQ(HexTextToNumber(FDTXMLMsg::FormatErrorCode(number)), number & 0xFFFFFFu) << number;
    }
}

TEST(FDTXMLMsgErrorCode, HexTextsReadTwoDigitsPerByte)
{
    // Digits are taken in pairs from the left, and a single digit left over forms a byte of its
    // own. ABC is read as AB and 0C, giving 0xAB0C or 43788, not 0xABC. In the ten-digit text only
    // the first four bytes count, so the trailing 05 is ignored. Digits of either case are
    // accepted, and G1 gives 0.
    const std::pair<const wchar_t*, ULONG> cases[] = {
        {L"", 0}, {L"000000", 0}, {L"ff", 255}, {L"0A", 10}, {L"ABC", 43788}, {L"G1", 0}, {L"0102030405", 16909060},
    };
    for (const auto& [text, number] : cases)
        EXPECT_EQ(HexTextToNumber(text), number) << std::wstring(text).size();
}

// --- common builders and readers ---

class FDTXMLMsgCommonTest : public ::testing::Test {
protected:
    FDTXMLMsgCommonTest() : m_document(fdttest::SchemaFolderText()) { }
    FDTXMLMsg m_document;
};

// Kind 0 selects HART and 1 Profibus DPV1. Both 2 and the otherwise unused 5 give the FF H1
// document, so an unexpected number is not refused but ends up there.
TEST_F(FDTXMLMsgCommonTest, CommunicationKindChoosesTheDocument)
{
    const std::pair<LONG, const wchar_t*> cases[] = {
        {0, L"x-schema:FDTHARTCommunicationSchema.xml"},
        {1, L"x-schema:FDTProfibusDPV1CommunicationSchema.xml"},
        {2, L"x-schema:FdtFFH1CommunicationSchema.xml"},
        {5, L"x-schema:FdtFFH1CommunicationSchema.xml"},
    };
    for (const auto& [kind, uri] : cases) {
        AbortElement abort(L"ref-1");
        CComBSTR text;
        EXPECT_TRUE(m_document.BuildCommunicationDocument(abort, text, kind)) << kind;
        EXPECT_THAT(text.ToWString(), HasSubstr(std::wstring(L"xmlns=\"") + uri + L"\"")) << kind;
        EXPECT_THAT(text.ToWString(), HasSubstr(L"communicationReference=\"ref-1\"")) << kind;
    }
}

TEST_F(FDTXMLMsgCommonTest, InvalidBuildIsHandedOutWithFalse)
{
    zv7::win::CDebugOutputCapture capture;
    // A network address belongs inside an address container, not under the
    // root.
    NetworkAddressElement address(1, 2, L"00:11");
    // The preset text shows that a failed build still overwrites the output. Callers must go by
    // the return value, as a non-empty text does not mean a valid document.
    CComBSTR text(L"previous");
    EXPECT_FALSE(m_document.BuildCommunicationDocument(address, text, FDT_COMMUNICATION_PROFIBUS_DPV1));
    EXPECT_THAT(text.ToWString(), HasSubstr(L"<NetworkAddress"));
    EXPECT_THAT(capture.Text(), HasSubstr(L"NetworkAddress"));
}

// Three different refusals: a text that does not parse, an empty string, and a well-formed
// document that holds another element than the record asks for. In each case the record stays as
// it was.
TEST_F(FDTXMLMsgCommonTest, ReadersRefuseNonXmlAndLeaveTheRecordWithoutTheElement)
{
    zv7::win::CDebugOutputCapture capture;
    AbortElement abort(L"untouched");
    EXPECT_FALSE(m_document.ReadCommunicationElement(L"not xml", abort, FDT_COMMUNICATION_PROFIBUS_DPV1));
    EXPECT_FALSE(m_document.ReadCommunicationElement(CComBSTR(), abort, FDT_COMMUNICATION_PROFIBUS_DPV1));
    EXPECT_FALSE(m_document.ReadCommunicationElement(
        L"<FDT xmlns='x-schema:FDTProfibusDPV1CommunicationSchema.xml'><ReadRequest slot='1' index='2' "
        L"communicationReference='r'/></FDT>",
        abort, FDT_COMMUNICATION_PROFIBUS_DPV1));
    EXPECT_EQ(abort.GetCommunicationReference().ToWString(), L"untouched");
}

// The element is read before the missing data child is noticed, so after false the first record
// may already hold new values.
TEST_F(FDTXMLMsgCommonTest, ReadWithDataNeedsTheDataChild)
{
    ReadResponseElement response;
    CommunicationDataElement data;
    EXPECT_FALSE(m_document.ReadCommunicationElementWithData(
        L"<FDT xmlns='x-schema:FDTProfibusDPV1CommunicationSchema.xml'><ReadResponse slot='1' index='2' "
        L"communicationReference='r' errorCode='000000'/></FDT>",
        response, data, FDT_COMMUNICATION_PROFIBUS_DPV1));
    // The element itself was read (and left as text).
    EXPECT_EQ(response.GetCommunicationReference().ToWString(), L"r");
}

// Adding an address needs a connect response to add it to. With an empty text no document is
// started, and the text stays empty.
TEST_F(FDTXMLMsgCommonTest, AddToConnectResponseRefusesAnEmptyText)
{
    DestNetworkAddressElement container;
    NetworkAddressElement address(1, 2, L"00:11");
    CComBSTR text;
    EXPECT_FALSE(m_document.AddToConnectResponse(container, address, text));
    EXPECT_TRUE(text.IsEmpty());
}

TEST(FDTXMLMsgMissingSchema, KindWithoutItsSchemaNeverValidates)
{
    zv7::win::CDebugOutputCapture capture;
    fdttest::SchemaFolderCopy folder;
    folder.Remove("DTMEnvironmentSchema.xml");
    // The gap only ends the loading, so the constructor does not throw. The object is usable for
    // kinds whose schemas come before the gap: HART is entry 19 and validates, while FF H1
    // communication is entry 31 and cannot.
    FDTXMLMsg document(folder.Text());
    AbortElement abort(L"ref");
    CComBSTR text;
    // The FF H1 communication schema comes after the missing one.
    EXPECT_FALSE(document.BuildCommunicationDocument(abort, text, FDT_COMMUNICATION_FF_H1));
    EXPECT_THAT(text.ToWString(), HasSubstr(L"FdtFFH1CommunicationSchema.xml"));
    // The communication kinds are unaffected.
    EXPECT_TRUE(document.BuildCommunicationDocument(abort, text, FDT_COMMUNICATION_HART));
}
