// The documentation, basic channel, functions and function call documents,
// the walks over system tag lists, and the topology scan.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/xmlhelperclass/FDTXMLMsg.h"
#include "common/xmlhelperclass/tests/support/FdtDocumentProbe.h"
#include "common/xmlhelperclass/tests/support/FdtSchemaFolder.h"
#include "platform/win/DebugOutput.h"

using ::testing::ElementsAre;

namespace {

constexpr const wchar_t* kFunctionsNamespace = L"x-schema:DTMFunctionsSchema.xml";

// Each test gets its own document object. That matters for the system tag walk, whose position is
// kept in the object between calls.
class FunctionDocumentsTest : public ::testing::Test {
protected:
    // One function; the first call with an empty text starts the document.
    bool AddFunction(LONG functionId, CComBSTR& text)
    {
        // The name follows from the id, so 1001 gives Function1001 and two functions of one test
        // differ in both.
        const std::wstring name = L"Function" + std::to_wstring(functionId);
        return m_xmlMsg.CreateFunctions(L"Functions", L"functions", L"help", L"Label", name.c_str(), L"", 1, functionId,
                                        0, 0, 1, 0, 0, 1, 0, text);
    }

    // The system tags a walk of mode 0, then 1, gives until it ends.
    std::vector<std::wstring> WalkSystemTags(FDTXMLMsg& xmlMsg, const CComBSTR& text)
    {
        std::vector<std::wstring> tags;
        CComBSTR tag;
        // Mode 0 reads the list and gives its first tag, and mode 1 gives the next. The loop ends
        // when the call returns false, which for an empty list is at once.
        for (int mode = 0; xmlMsg.ReadSystemTagList(text, mode, tag); mode = 1)
            tags.push_back(tag.ToWString());
        return tags;
    }

    zv7::win::CDebugOutputCapture m_debugOutput;
    FDTXMLMsg m_xmlMsg{fdttest::SchemaFolderText()};
};

// Wraps the body in the root element with the namespace of the tag list schema. An empty body
// gives a document without tags, which one of the parent tests uses.
CComBSTR SystemTagList(const wchar_t* body)
{
    return CComBSTR((std::wstring(L"<FDT xmlns='x-schema:DTMSystemTagListSchema.xml'>") + body + L"</FDT>").c_str());
}

}  // namespace

TEST_F(FunctionDocumentsTest, DocumentationListsPicturesAfterAllVariables)
{
    XmlDocumentVariableList variables;
    variables.Append(DocumentVariableElement(L"Slot 1", L"GRT 16 DI"));
    variables.Append(DocumentVariableElement(L"Slot 2", L"GRT 8 AO"));
    XmlGraphicReferenceList pictures;
    pictures.Append(GraphicReference(L"Terminals", L"pictures/terminals.png"));
    CComBSTR text;
    ASSERT_TRUE(m_xmlMsg.CreateDocumentation(L"KPX", VersionInformationElement(L"ZV7", L"Maker", L"1", L"2026"),
                                             variables, pictures, text));
    fdttest::DocumentProbe doc(text, L"x-schema:DTMDocumentationSchema.xml");
    // The title is fixed and is not the KPX passed to the call.
    EXPECT_EQ(doc.Attribute(L"/def:FDT", L"title"), L"Dtm-Doc");
    EXPECT_THAT(doc.Children(L"/def:FDT"), ElementsAre(L"fdt:VersionInformation", L"DocumentVariables"));
    // The order is that of the kinds, not of any call: first both variables, then the picture, all
    // in one element.
    EXPECT_THAT(doc.Children(L"//def:DocumentVariables"),
                ElementsAre(L"DocumentVariable", L"DocumentVariable", L"GraphicReference"));
    EXPECT_EQ(doc.Attribute(L"//def:DocumentVariable[2]", L"fdt:display"), L"GRT 8 AO");

    CComBSTR empty;
    // Empty lists and a version record without arguments are accepted, and the document is still
    // made.
    ASSERT_TRUE(m_xmlMsg.CreateDocumentation(L"KPX", VersionInformationElement(), XmlDocumentVariableList(),
                                             XmlGraphicReferenceList(), empty));
    EXPECT_TRUE(fdttest::DocumentProbe(empty, L"x-schema:DTMDocumentationSchema.xml")
                    .Children(L"//def:DocumentVariables")
                    .empty());
}

TEST_F(FunctionDocumentsTest, BasicChannelReadsBackItsTagAndId)
{
    CComBSTR text;
    ASSERT_TRUE(m_xmlMsg.CreateBasicChannel(FDTBasicChannel(L"Slot 3", L"Channel_3"),
                                            VersionInformationElement(L"Channel", L"Maker", L"1", L"2026"), text));
    fdttest::DocumentProbe doc(text, L"x-schema:FDTBasicChannelParameterSchema.xml");
    // The type, which holds the version information, has to come before the channel itself.
    EXPECT_THAT(doc.Children(L"/def:FDT"), ElementsAre(L"FDTChannelType", L"FDTBasicChannel"));
    EXPECT_EQ(doc.Count(L"//def:FDTChannelType/fdt:VersionInformation"), 1);

    FDTBasicChannel channel;
    ASSERT_TRUE(m_xmlMsg.ReadBasicChannel(text, channel));
    EXPECT_EQ(channel.GetTag(), L"Slot 3");
}

TEST_F(FunctionDocumentsTest, FunctionsCollectInOneElementInCallOrder)
{
    CComBSTR text;
    // The text is still empty here, so this call starts the document. The calls after it add to
    // the same Functions element.
    ASSERT_TRUE(AddFunction(1001, text));
    ASSERT_TRUE(AddFunction(1002, text));
    ASSERT_TRUE(m_xmlMsg.AddStandardFunction(L"Print", L"", 1003, L"{app}", 0, 0, 1, 0, 0, 1, 0, text));
    ASSERT_TRUE(m_xmlMsg.AddDocumentFunction(L"Manual", L"", L"docs/manual.pdf", L"application/pdf", text));
    // Called after other kinds of entries, to show that CreateFunctions goes on with a text that
    // is not empty and does not start again.
    ASSERT_TRUE(AddFunction(1005, text));

    fdttest::DocumentProbe doc(text, kFunctionsNamespace);
    EXPECT_EQ(doc.Count(L"/def:FDT/def:Functions"), 1);
    EXPECT_THAT(doc.Children(L"//def:Functions"),
                ElementsAre(L"Function", L"Function", L"StandardFunction", L"Document", L"Function"));
    // The position counts only elements named Function. The third of them is the fifth child of
    // Functions, the one with id 1005.
    EXPECT_EQ(doc.Attribute(L"//def:Functions/def:Function[3]", L"functionId"), L"1005");
    // One Status for each of 1001, 1002 and 1005. The one in StandardFunction is not matched by
    // this path.
    EXPECT_EQ(doc.Count(L"//def:Function/def:Status"), 3);
    EXPECT_THAT(doc.Children(L"//def:StandardFunction"), ElementsAre(L"Status", L"appId:ApplicationId"));
    EXPECT_EQ(doc.Attribute(L"//def:Document/def:MimeType", L"mime-type"), L"application/pdf");
}

TEST_F(FunctionDocumentsTest, FunctionAdditionsNeedAStartedDocument)
{
    CComBSTR empty;
    // Of the three calls, only CreateFunctions can start a document. The other two refuse an empty
    // text and leave it empty.
    EXPECT_FALSE(m_xmlMsg.AddStandardFunction(L"Print", L"", 1003, L"{app}", 0, 0, 1, 0, 0, 1, 0, empty));
    EXPECT_FALSE(m_xmlMsg.AddDocumentFunction(L"Manual", L"", L"manual.pdf", L"application/pdf", empty));
    EXPECT_TRUE(empty.IsEmpty());
}

TEST_F(FunctionDocumentsTest, FunctionCallReadsBackItsIdAsNumber)
{
    CComBSTR text;
    ASSERT_TRUE(m_xmlMsg.CreateFunctionCall(1005, text));
    FDTFunctionCall call;
    ASSERT_TRUE(m_xmlMsg.ReadFunctionCall(text, call));
    // The id is delivered as a number of type VT_I4 and not as the text in the document.
    EXPECT_EQ(call.attributes[0].value.vt, VT_I4);
    EXPECT_EQ(call.GetFunctionId(), 1005);

    FDTFunctionCall untouched(7);
    // The root has the right name but no namespace, so it is not a function call document. The 7
    // in the record stays.
    EXPECT_FALSE(m_xmlMsg.ReadFunctionCall(L"<FDT/>", untouched));
    EXPECT_EQ(untouched.GetFunctionId(), 7);
}

TEST_F(FunctionDocumentsTest, SystemTagWalkDeliversEachTagOnce)
{
    // The tag without a systemTag attribute is to be skipped, and C is nested inside B to show
    // that the walk goes below the first level, in document order.
    const CComBSTR text = SystemTagList(L"<DtmSystemTag systemTag='A'/><DtmSystemTag/>"
                                        L"<DtmSystemTag systemTag='B'><DtmSystemTag systemTag='C'/></DtmSystemTag>");
    EXPECT_THAT(WalkSystemTags(m_xmlMsg, text), ElementsAre(L"A", L"B", L"C"));
    CComBSTR tag;
    // The walk above has reached its end, and asking for a next tag again goes on failing instead
    // of starting over.
    EXPECT_FALSE(m_xmlMsg.ReadSystemTagList(text, 1, tag));
    // Only 0 and 1 are used as modes in the walks; 2 is refused.
    EXPECT_FALSE(m_xmlMsg.ReadSystemTagList(text, 2, tag));
}

TEST_F(FunctionDocumentsTest, EachDocumentObjectWalksItsOwnSystemTags)
{
    // The two walks are interleaved on purpose: a position shared by all objects would make the
    // first object go on in the second list and give B2 instead of A2.
    FDTXMLMsg other(fdttest::SchemaFolderText());
    const CComBSTR first = SystemTagList(L"<DtmSystemTag systemTag='A1'/><DtmSystemTag systemTag='A2'/>");
    const CComBSTR second = SystemTagList(L"<DtmSystemTag systemTag='B1'/><DtmSystemTag systemTag='B2'/>");
    CComBSTR tag;
    ASSERT_TRUE(m_xmlMsg.ReadSystemTagList(first, 0, tag));
    ASSERT_TRUE(other.ReadSystemTagList(second, 0, tag));
    // The next tag comes from the list each object read, whatever text a
    // later call passes.
    ASSERT_TRUE(m_xmlMsg.ReadSystemTagList(first, 1, tag));
    EXPECT_EQ(tag, L"A2");
    ASSERT_TRUE(other.ReadSystemTagList(second, 1, tag));
    EXPECT_EQ(tag, L"B2");
}

TEST_F(FunctionDocumentsTest, ParentIsThePrimaryParentOrElseTheFirstTag)
{
    CComBSTR tag(L"old");
    // The primary parent wins although A stands before it in the document. A plain tag is used
    // only when there is no primary one.
    EXPECT_TRUE(m_xmlMsg.ReadParentSystemTag(
        SystemTagList(L"<DtmSystemTag systemTag='A'/><DtmPrimaryParentSystemTag systemTag='P'/>"), tag));
    EXPECT_EQ(tag, L"P");
    EXPECT_TRUE(m_xmlMsg.ReadParentSystemTag(SystemTagList(L"<DtmSystemTag systemTag='A'/>"), tag));
    EXPECT_EQ(tag, L"A");
    // Without any tag the call fails and also clears the output, which still held A from the call
    // before.
    EXPECT_FALSE(m_xmlMsg.ReadParentSystemTag(SystemTagList(L""), tag));
    EXPECT_TRUE(tag.IsEmpty());
}

TEST_F(FunctionDocumentsTest, TopologyScanCollectsDevicesInCallOrder)
{
    CComBSTR text;
    ASSERT_TRUE(m_xmlMsg.CreateTopologyScan(text));
    ASSERT_TRUE(m_xmlMsg.AddTopologyScanHartDevice(HartDeviceElement(38, 6, 1), text));
    // The devices differ in their last two numbers. The last one is the short address, so a 2 at
    // the second position below proves the order of the calls.
    ASSERT_TRUE(m_xmlMsg.AddTopologyScanHartDevice(HartDeviceElement(38, 7, 2), text));
    fdttest::DocumentProbe doc(text, L"x-schema:DTMTopologyScanSchema.xml");
    EXPECT_EQ(doc.Children(L"/def:TopologyScan").size(), 2u);
    EXPECT_EQ(doc.Attribute(L"/def:TopologyScan/*[2]", L"fdthart:shortAddress"), L"2");

    CComBSTR empty;
    // As with the functions, a device can be added only to a document that has been started, here
    // by CreateTopologyScan.
    EXPECT_FALSE(m_xmlMsg.AddTopologyScanHartDevice(HartDeviceElement(38, 6, 1), empty));
}

TEST_F(FunctionDocumentsTest, ResponseErrorCodeOfTheFirstAnswerFound)
{
    CComBSTR answer;
    ASSERT_TRUE(m_xmlMsg.CreateWriteResponse(1, 2, L"ref", 0x123456, answer));
    ULONG errorCode = 0;
    // The code 0x123456 needs three bytes and must come back whole from the write response.
    ASSERT_TRUE(m_xmlMsg.ReadResponseErrorCode(answer, errorCode));
    EXPECT_EQ(errorCode, 0x123456u);

    // Replaces the write response by an abort, a document without a response error code.
    ASSERT_TRUE(m_xmlMsg.CreateAbort(L"ref", answer));
    errorCode = 9;
    EXPECT_FALSE(m_xmlMsg.ReadResponseErrorCode(answer, errorCode));
    // The 9 set before the call is still there, so a caller must not take the value for a result
    // without looking at the return value.
    EXPECT_EQ(errorCode, 9u);
}
