// The small documents of the frame: user information and user messages,
// type requests, versions of the frame and the parent, topology-scan
// devices, information lists and the channel references of a parameter
// document.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/xmlhelperclass/FDTXMLMsg.h"
#include "common/xmlhelperclass/tests/support/FdtDocumentProbe.h"
#include "common/xmlhelperclass/tests/support/FdtSchemaFolder.h"
#include "platform/win/DebugOutput.h"

using ::testing::ElementsAre;

namespace {

class UserDocumentsTest : public ::testing::Test {
protected:
    // Members are constructed in the order of declaration, so the capture is already in place
    // while m_xmlMsg loads its schemas, and it is destroyed after it. Swapping the two would let
    // output from the loading escape the capture.
    zv7::win::CDebugOutputCapture m_debugOutput;
    FDTXMLMsg m_xmlMsg{fdttest::SchemaFolderText()};
};

// Builds a yes/no question and places the given result attributes inside its start tag. They must
// be well-formed and use single quotes or escaped double ones.
CComBSTR UserMessageAnswer(const wchar_t* resultAttributes)
{
    return CComBSTR((std::wstring(L"<FDT xmlns='x-schema:FDTUserMessageSchema.xml' "
                                  L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><FDTUserMessage messageType="
                                  L"'messageQuestion' messageButtons='buttonsYesNo' ") +
                     resultAttributes + L"><TextLine fdt:string='Download?'/></FDTUserMessage></FDT>")
                        .c_str());
}

// Two device types, the first with two versions and the second with one, so that a walk has to
// step both within a device type and across to the next.
CComBSTR InfoList()
{
    return L"<FDT xmlns='x-schema:DTMInfoListSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
           L"<fdt:DtmDeviceType deviceTypeInformation='a' subDeviceType='1' manufacturerId='158' deviceTypeId='10'>"
           L"<fdt:VersionInformation name='KPX' vendor='Maker' version='1.0' date='2026'/>"
           L"<fdt:VersionInformation name='KPX' vendor='Maker' version='1.1' date='2026'/></fdt:DtmDeviceType>"
           L"<fdt:DtmDeviceType deviceTypeInformation='b' subDeviceType='2' manufacturerId='158' deviceTypeId='11'>"
           L"<fdt:VersionInformation name='GRT' vendor='Maker' version='2.0' date='2026'/></fdt:DtmDeviceType>"
           L"</FDT>";
}

}  // namespace

TEST_F(UserDocumentsTest, UserInformationIsReadAsTexts)
{
    FDTUserInformation information;
    ASSERT_TRUE(m_xmlMsg.ReadUserInformation(
        L"<FDT xmlns='x-schema:FDTUserInformationSchema.xml'><FDTUserInformation projectName='Plant' "
        L"userName='Ann' userLevel='maintenance' oemService='true' administrator='false'/></FDT>",
        information));
    // The attributes are compared as texts: oemService arrives as the word true, not as a VT_BOOL.
    // The CComBSTR wrapper makes the comparison one of contents and not of pointers.
    EXPECT_EQ(CComBSTR(information.attributes[2].value.bstrVal), L"maintenance");
    EXPECT_EQ(CComBSTR(information.attributes[3].value.bstrVal), L"true");
    // A root without the FDTUserInformation child is a failed read.
    EXPECT_FALSE(m_xmlMsg.ReadUserInformation(L"<FDT xmlns='x-schema:FDTUserInformationSchema.xml'/>", information));
}

TEST_F(UserDocumentsTest, UserMessageWithQuotedTitleBuildsAndReadsBack)
{
    CComBSTR text;
    // The numbers select names: 3 is messageStop, 2 is buttonsOkCancel and 4 is buttonOk. The
    // quotes in the title would end the attribute if they were written as they are, so the title
    // must come back whole from the parsed document.
    ASSERT_TRUE(m_xmlMsg.CreateUserMessage(3, 2, 4, L"Load \"KPX_1\"?", L"Text", text));
    fdttest::DocumentProbe doc(text, L"x-schema:FDTUserMessageSchema.xml");
    // The paths need the def prefix because an XPath name without a prefix matches only elements
    // in no namespace.
    const wchar_t* message = L"/def:FDT/def:FDTUserMessage";
    EXPECT_EQ(doc.Attribute(message, L"messageType"), L"messageStop");
    EXPECT_EQ(doc.Attribute(message, L"messageButtons"), L"buttonsOkCancel");
    EXPECT_EQ(doc.Attribute(message, L"messageDefault"), L"buttonOk");
    EXPECT_EQ(doc.Attribute(message, L"title"), L"Load \"KPX_1\"?");
    EXPECT_EQ(doc.Attribute(message, L"resultMessage"), L"buttonYes");
    EXPECT_EQ(doc.Attribute(message, L"resultStatus"), L"ok");
    EXPECT_EQ(doc.Attribute(L"//def:TextLine", L"fdt:string"), L"Text");

    int button = -1;
    int status = -1;
    // The built message already carries buttonYes and ok, so it reads as 6 and 3 without anyone
    // having answered. A caller can take these values as an answer only from a text that came back
    // from the frame.
    ASSERT_TRUE(m_xmlMsg.ReadUserMessage(text, &button, &status));
    EXPECT_EQ(button, 6);
    EXPECT_EQ(status, 3);
}

// The reader returns true even when it does not recognise the result; only the numbers tell. An
// unknown word gives 0, so a caller must compare with the button it expects and not rely on the
// return value.
TEST_F(UserDocumentsTest, AnswerWithoutAKnownResultNeverConfirms)
{
    struct Case {
        const wchar_t* attributes;
        int button;
        int status;
    };
    // The two attributes are decoded independently, so nobutton with ok gives 0 and 3. The words
    // are case-sensitive: ButtonYes and OK both give 0.
    const Case cases[] = {
        {L"resultMessage='buttonNo' resultStatus='denied'", 7, 1},
        {L"resultMessage='buttonOk' resultStatus='systemResponse'", 4, 2},
        {L"", 0, 0},
        {L"resultMessage='nobutton' resultStatus='ok'", 0, 3},
        {L"resultMessage='ButtonYes' resultStatus='OK'", 0, 0},
    };
    for (const Case& c : cases) {
        int button = -1;
        int status = -1;
        ASSERT_TRUE(m_xmlMsg.ReadUserMessage(UserMessageAnswer(c.attributes), &button, &status))
            << std::wstring(c.attributes).size();
        EXPECT_EQ(button, c.button) << std::string(c.attributes, c.attributes + std::wcslen(c.attributes));
        EXPECT_EQ(status, c.status) << std::string(c.attributes, c.attributes + std::wcslen(c.attributes));
    }
    int button = 0;
    // The same answer was read successfully in the loop above, so the false result comes from the
    // null status pointer alone.
    EXPECT_FALSE(m_xmlMsg.ReadUserMessage(UserMessageAnswer(L""), &button, nullptr));
}

TEST_F(UserDocumentsTest, TypeRequestGivesTheIdsAsNumbers)
{
    const CComBSTR request =
        L"<FDT xmlns='x-schema:TypeRequestSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
        L"<fdt:DtmDeviceType deviceTypeInformation='gsd' subDeviceType='7' manufacturerId='10' deviceTypeId='20'/>"
        L"</FDT>";
    FullDtmDeviceTypeElement deviceType(L"", 0, 0, L"");
    ASSERT_TRUE(m_xmlMsg.ReadTypeRequest(request, deviceType));
    // The manufacturer and device type ids are converted to VT_UI4, while the sub device type at
    // index 1 stays a text. Code that reads ulVal from index 1 would get part of a pointer.
    EXPECT_EQ(deviceType.attributes[2].value.vt, VT_UI4);
    EXPECT_EQ(deviceType.attributes[2].value.ulVal, 10u);
    EXPECT_EQ(deviceType.attributes[3].value.ulVal, 20u);
    EXPECT_EQ(deviceType.attributes[1].value.vt, VT_BSTR);

    // A separate record, so the values from the first reader cannot pass for a result of the
    // second.
    FullDtmDeviceTypeElement again(L"", 0, 0, L"");
    EXPECT_TRUE(m_xmlMsg.ReadTypeRequestDeviceType(request, again));
    EXPECT_EQ(again.attributes[3].value.ulVal, 20u);
}

TEST_F(UserDocumentsTest, VersionWithoutReleaseIsVersionOne)
{
    struct Case {
        const wchar_t* fdtVersion;
        int expected;
    };
    // Major and minor are the same in all cases; the release alone decides. Release 1 gives
    // version 2, while release 0 and a missing release both give 1.
    const Case cases[] = {
        {L"major='1' minor='2' release='1'", 2}, {L"major='1' minor='2'", 1}, {L"major='1' minor='2' release='0'", 1}};
    for (const Case& c : cases) {
        // Here FDTVersion belongs to the DTMInformation namespace and needs its prefix. In the
        // connect response below it lies in the default namespace of the document, so the two
        // readers must look for different qualified names.
        const std::wstring environment =
            std::wstring(L"<FDT xmlns='x-schema:DTMEnvironmentSchema.xml' "
                         L"xmlns:fdtvers='x-schema:DTMInformationSchema.xml'><FrameVersion><fdtvers:FDTVersion ") +
            c.fdtVersion + L"/></FrameVersion></FDT>";
        int version = 0;
        ASSERT_TRUE(m_xmlMsg.ReadFrameVersion(environment.c_str(), &version));
        EXPECT_EQ(version, c.expected);

        const std::wstring connect =
            std::wstring(L"<FDT xmlns='x-schema:FDTConnectResponseSchema.xml'><ParentVersion><FDTVersion ") +
            c.fdtVersion + L"/></ParentVersion></FDT>";
        // Reset so that the value from the frame version cannot satisfy the check on the parent
        // version.
        version = 0;
        ASSERT_TRUE(m_xmlMsg.ReadParentVersion(connect.c_str(), &version));
        EXPECT_EQ(version, c.expected);
    }
    int version = 0;
    EXPECT_FALSE(m_xmlMsg.ReadFrameVersion(CComBSTR(), &version));
}

TEST_F(UserDocumentsTest, TopologyScanDeviceIsFoundByItsBusAddress)
{
    const CComBSTR scan = L"<TopologyScan xmlns='x-schema:DTMTopologyScanSchema.xml' "
                          L"xmlns:fdtprofidevice='x-schema:DTMProfibusDeviceSchema.xml'>"
                          L"<fdtprofidevice:Device busAddress='4' ident='100'/>"
                          L"<fdtprofidevice:Device busAddress='5' ident='200'/></TopologyScan>";
    // The caller brings its own record: the element name selects the node and the attribute names
    // say what to fetch. Both values start as texts and are converted by the read, the bus address
    // to VT_UI1 and the ident to an unsigned long.
    struct DeviceElement : XmlElement<2> {
        DeviceElement() : XmlElement(L"fdtprofidevice:Device")
        {
            attributes[0].Named(L"busAddress").SetText(L"");
            attributes[1].Named(L"ident").SetText(L"");
        }
    } device;
    // Address 5 belongs to the second device, so a reader that simply took the first one would
    // return 100 and not 200.
    ASSERT_TRUE(m_xmlMsg.ReadTopologyScanDevice(scan, 5, device));
    EXPECT_EQ(device.attributes[0].value.vt, VT_UI1);
    EXPECT_EQ(device.attributes[1].value.ulVal, 200u);
    EXPECT_FALSE(m_xmlMsg.ReadTopologyScanDevice(scan, 6, device));
}

// The document object remembers its place in the list between calls: mode 0 starts a walk and mode
// 1 moves on. Calls from two walks on the same object would therefore disturb each other.
TEST_F(UserDocumentsTest, InfoListWalksTheVersionsOfTheSelectedDeviceType)
{
    CComBSTR name;
    CComBSTR vendor;
    CComBSTR version;
    // Nothing has been started on this new object yet, so moving on must fail.
    EXPECT_FALSE(m_xmlMsg.ReadInfoList(InfoList(), 1, L"", L"", L"", name, vendor, version));

    std::vector<std::wstring> versions;
    // The first pass uses mode 0 and the later ones mode 1. Staying at 0 would start over each
    // time and never end the loop. The walk goes from 1.0 to 1.1 and then across to 2.0 of the
    // second device type.
    for (int mode = 0; m_xmlMsg.ReadInfoList(InfoList(), mode, L"", L"", L"", name, vendor, version); mode = 1)
        versions.push_back(version.ToWString());
    EXPECT_THAT(versions, ElementsAre(L"1.0", L"1.1", L"2.0"));

    ASSERT_TRUE(m_xmlMsg.ReadInfoList(InfoList(), 0, L"11", L"158", L"", name, vendor, version));
    EXPECT_EQ(name, L"GRT");
    // The selected device type 11 has a single version, so the walk ends here and does not go on
    // to other entries. The outputs keep their last values, so after false they must not be taken
    // for a new entry.
    EXPECT_FALSE(m_xmlMsg.ReadInfoList(InfoList(), 1, L"11", L"158", L"", name, vendor, version));
    EXPECT_EQ(name, L"GRT");
}

TEST_F(UserDocumentsTest, ChannelReferencesAreWalkedOneByOne)
{
    T_DEVICE_TYPE_INFO type;
    type.subDeviceType = L"1";
    CComBSTR text;
    ASSERT_TRUE(m_xmlMsg.CreateDtmParameter(L"KPX_1", type, 0, 0, text));
    // The text is both input and output: each call adds a reference to the document it is given,
    // so the parameter document has to be created first.
    ASSERT_TRUE(m_xmlMsg.AddChannelReference(L"Channel_1", text));
    ASSERT_TRUE(m_xmlMsg.AddChannelReference(L"Channel_2", text));
    CComBSTR idref;
    ASSERT_TRUE(m_xmlMsg.ReadChannelReference(text, 0, idref));
    EXPECT_EQ(idref, L"Channel_1");
    ASSERT_TRUE(m_xmlMsg.ReadChannelReference(text, 1, idref));
    EXPECT_EQ(idref, L"Channel_2");
    // As with the information list, 0 starts and 1 moves on. Only two references were added, so
    // the third step fails.
    EXPECT_FALSE(m_xmlMsg.ReadChannelReference(text, 1, idref));
}
