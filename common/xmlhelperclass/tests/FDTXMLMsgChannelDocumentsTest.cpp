// The PROFIBUS channel parameter document with its alarms and range, the
// PROFIBUS identification documents, and the audit-trail documents.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "common/xmlhelperclass/FDTXMLMsg.h"
#include "common/xmlhelperclass/tests/support/FdtDocumentProbe.h"
#include "common/xmlhelperclass/tests/support/FdtSchemaFolder.h"
#include "platform/win/DebugOutput.h"

using ::testing::ElementsAre;

namespace {

// Builds channel, identification and audit-trail documents through FDTXMLMsg and checks the
// resulting XML with a DocumentProbe, which looks up elements and attributes by path in a given
// namespace. The channel tests start from the document that the fixture's Channel() makes and pass
// its text on to the Add methods, which change it in place. The refusal tests compare that text
// before and after the call. Most tests share the fixture's complete schema folder, while the one
// for an incomplete set works on its own copy of the folder.
constexpr const wchar_t* kChannelNamespace = L"x-schema:FDTProfibusChannelParameterSchema.xml";
constexpr const wchar_t* kDeviceTypeIdentNamespace = L"x-schema:FDTProfibusDeviceTypeIdentSchema.xml";
constexpr const wchar_t* kAuditTrailNamespace = L"x-schema:DTMAuditTrailSchema.xml";
constexpr const wchar_t* kStationBus = L"3B0709A4-037D-4d97-AA7F-29145B95CEC2";

class ChannelDocumentsTest : public ::testing::Test {
protected:
    // Makes the channel document that other tests read or extend; only the tag varies. The check
    // inside is an EXPECT because a gtest ASSERT returns without a value and cannot stand in a
    // function that returns one.
    CComBSTR Channel(const wchar_t* tag = L"AI 1")
    {
        // The fourth argument, 7, is the number that the read-back test finds in attributes[3].
        FDTChannelElement channel(tag, L"Channel_1", 0, 7, 1, 0);
        FDTChannelTypeElement channelType;
        VersionInformationElement version(L"Analog input", L"Maker", L"1.0", L"2026-12-16");
        DpAddressElement address(16, 16);
        CComBSTR text;
        EXPECT_TRUE(m_xmlMsg.CreateProfibusChannel(channel, channelType, version, address, text));
        return text;
    }

    // Only the ident number differs between entries, so a test can tell two entries of one list
    // apart by it.
    static T_DEVICE_IDENTIFICATION Identification(WORD identNumber)
    {
        T_DEVICE_IDENTIFICATION entry;
        entry.identNumber = identNumber;
        entry.manufacturerId = 158;
        entry.orderId = L"ZV7-KPX";
        entry.hardwareRevision = L"1.0";
        entry.softwareRevision = L"2.1";
        entry.profileId = 1;
        entry.imVersion = 1.1f;
        entry.imSupported = 30;
        return entry;
    }

    // Declared ahead of the document on purpose: members are built in order of declaration and
    // destroyed in reverse, so the capture covers the construction and the destruction of m_xmlMsg
    // as well.
    zv7::win::CDebugOutputCapture m_debugOutput;
    FDTXMLMsg m_xmlMsg{fdttest::SchemaFolderText()};
};

}  // namespace

TEST_F(ChannelDocumentsTest, ChannelReadsBackWithItsNumber)
{
    // The quotes in the tag would end an XML attribute value early if written as they are. They
    // must be escaped on the way out and come back unchanged in GetTag() below.
    const CComBSTR text = Channel(L"AI \"1\"");
    fdttest::DocumentProbe doc(text, kChannelNamespace);
    // ElementsAre checks the order too: the type element stands ahead of the channel, although the
    // builder takes the channel first.
    EXPECT_THAT(doc.Children(L"/def:FDT"), ElementsAre(L"FDTChannelType", L"FDTChannel"));
    EXPECT_THAT(doc.Children(L"//def:FDTChannel"), ElementsAre(L"DpAddress", L"StatusInformation"));
    EXPECT_EQ(doc.Attribute(L"//def:StatusInformation", L"logic"), L"positive");

    FDTChannelElement channel;
    ASSERT_TRUE(m_xmlMsg.ReadProfibusChannel(text, channel));
    EXPECT_EQ(channel.GetTag(), L"AI \"1\"");
    // The variant's type is checked before its value because ulVal has a meaning only when vt is
    // VT_UI4.
    EXPECT_EQ(channel.attributes[3].value.vt, VT_UI4);
    EXPECT_EQ(channel.attributes[3].value.ulVal, 7u);
    // A data-type name is no number and stays a text.
    EXPECT_EQ(channel.attributes[4].value.vt, VT_BSTR);
}

TEST_F(ChannelDocumentsTest, AlarmsCollectInOneListAndARangeComesOnce)
{
    CComBSTR text = Channel();
    // Each call takes the text left by the one before, so alarms and range pile up in one
    // document.
    ASSERT_TRUE(m_xmlMsg.AddChannelAlarms(AlarmElement(0), StaticValueElement(90.5f), text));
    ASSERT_TRUE(m_xmlMsg.AddChannelAlarms(AlarmElement(3), StaticValueElement(-2.0f), text));
    ASSERT_TRUE(m_xmlMsg.AddChannelRanges(NumberDataElement(0.0f), NumberDataElement(100.0f), text));

    fdttest::DocumentProbe doc(text, kChannelNamespace);
    // Two calls must not create two lists: the second alarm joins the list the first one opened.
    // XPath counts from 1, so Alarm[2] below is the one added second, where type 3 is written as
    // lowAlarm.
    EXPECT_EQ(doc.Count(L"//fdt:Alarms"), 1);
    EXPECT_EQ(doc.Attribute(L"//fdt:Alarms/fdt:Alarm[2]", L"alarmType"), L"lowAlarm");
    EXPECT_EQ(doc.Attribute(L"//fdt:Alarms/fdt:Alarm[1]/fdt:StaticValue", L"staticValue"), L"90.5");
    // A whole float is written without a decimal point, 100.0f as "100", while 90.5f above keeps
    // its fraction.
    EXPECT_EQ(doc.Attribute(L"//fdt:Range/fdt:UpperRange/fdt:NumberData", L"number"), L"100");

    const CComBSTR before = text;
    // The document already has a range, so a second one is refused; it neither replaces the first
    // nor joins it.
    EXPECT_FALSE(m_xmlMsg.AddChannelRanges(NumberDataElement(1.0f), NumberDataElement(2.0f), text));
    EXPECT_EQ(text, before);
    // The same alarm type twice cannot take its value.
    EXPECT_FALSE(m_xmlMsg.AddChannelAlarms(AlarmElement(0), StaticValueElement(1.0f), text));
    EXPECT_EQ(text, before);
}

TEST_F(ChannelDocumentsTest, AdditionsNeedAChannel)
{
    // The root and its namespace fit a channel document, but there is no FDTChannel inside to take
    // the range. The text must survive, down to its single quotes.
    CComBSTR text = L"<FDT xmlns='x-schema:FDTProfibusChannelParameterSchema.xml'/>";
    EXPECT_FALSE(m_xmlMsg.AddChannelRanges(NumberDataElement(0.0f), NumberDataElement(1.0f), text));
    EXPECT_EQ(text, L"<FDT xmlns='x-schema:FDTProfibusChannelParameterSchema.xml'/>");
}

TEST_F(ChannelDocumentsTest, DpIdentificationWritesTheIdentNumberAsHexText)
{
    XmlDeviceIdentificationList entries;
    // 43981 is 0xABCD, so the DP form below must show "abcd", in lower case and without a prefix.
    entries.Append(Identification(43981));
    CComBSTR text;
    // The first argument chooses the form: 1 gives DeviceIdentification_DP, 0 gives
    // DeviceIdentification_IM in the next test, and 2 is refused there.
    ASSERT_TRUE(m_xmlMsg.CreateProfibusDeviceTypeIdent(1, L"036D1499-387B-11D4-86E1-00E0987270B9", entries, text));
    fdttest::DocumentProbe doc(text, kDeviceTypeIdentNamespace);
    EXPECT_THAT(doc.Children(L"//def:DeviceIdentification_DP"), ElementsAre(L"IdBusProtocol", L"IdTypeID"));
    EXPECT_EQ(doc.Attribute(L"//def:DeviceIdentification_DP", L"profibusident:idDTMSupportLevel"), L"specificSupport");
    EXPECT_EQ(doc.Attribute(L"//def:IdBusProtocol", L"profibusident:busProtocol"), L"protocol_DP");
    EXPECT_EQ(doc.Attribute(L"//def:IdTypeID", L"profibusident:identNumber"), L"abcd");
}

TEST_F(ChannelDocumentsTest, ImIdentificationWritesEveryField)
{
    XmlDeviceIdentificationList entries;
    entries.Append(Identification(43981));
    entries.Append(Identification(1));
    CComBSTR text;
    // Same ident number as in the DP test, but this form writes it in decimal, so "43981" is
    // expected and not "abcd". Each list entry gets an element of its own, in list order.
    ASSERT_TRUE(m_xmlMsg.CreateProfibusDeviceTypeIdent(0, kStationBus, entries, text));
    fdttest::DocumentProbe doc(text, kDeviceTypeIdentNamespace);
    EXPECT_EQ(doc.Count(L"//def:DeviceIdentification_IM"), 2);
    EXPECT_THAT(doc.Children(L"//def:DeviceIdentification_IM[1]"),
                ElementsAre(L"IdTypeID", L"IdBusProtocol", L"Manufacturer_id", L"Order_id", L"IdHardwareRevision",
                            L"IdSoftwareRevision", L"ProfileID", L"ProfileSpecificType", L"ImVersion", L"ImSupported"));
    EXPECT_EQ(doc.Attribute(L"//def:DeviceIdentification_IM[1]/def:IdTypeID", L"profibusident:identNumber"), L"43981");
    EXPECT_EQ(doc.Attribute(L"//def:DeviceIdentification_IM[2]/def:IdTypeID", L"profibusident:identNumber"), L"1");
    // The float nearest to 1.1 is about 1.10000002; the text must show the short form and not
    // those extra digits.
    EXPECT_EQ(doc.Attribute(L"//def:DeviceIdentification_IM[1]/def:ImVersion", L"profibusident:imVersion"), L"1.1");

    EXPECT_FALSE(m_xmlMsg.CreateProfibusDeviceTypeIdent(2, kStationBus, entries, text));
}

TEST_F(ChannelDocumentsTest, ScanIdentificationDescribesOneModule)
{
    T_SCAN_MODULE_INFO module;
    module.slaveAddress = 4;
    module.identNumber = 1178;
    module.manufacturerId = 158;
    module.serialNumber = L"SN-1";
    module.imVersion = 1.0f;
    CComBSTR text;
    // The 1 in the second place is the result state and comes out as "final".
    ASSERT_TRUE(m_xmlMsg.CreateProfibusScanIdent(kStationBus, 1, module, text));
    fdttest::DocumentProbe doc(text, L"x-schema:FDTProfibusScanIdentSchema.xml");
    EXPECT_EQ(doc.Attribute(L"//def:ScanIdentifications", L"resultState"), L"final");
    // Five fields of the module were set, yet 14 children are expected: fields left at their
    // defaults are written too.
    EXPECT_EQ(doc.Children(L"//def:ScanIdentification_IM").size(), 14u);
    EXPECT_EQ(doc.Attribute(L"//def:IdAddress", L"profibusident:slaveAddress"), L"4");
    EXPECT_EQ(doc.Attribute(L"//def:IdSerialNumber", L"profibusident:serialNumber"), L"SN-1");

    // A result state outside the table leaves the document invalid.
    EXPECT_FALSE(m_xmlMsg.CreateProfibusScanIdent(kStationBus, 3, module, text));
}

TEST(ChannelDocumentsWithoutAllSchemas, IdentificationsNeedTheCompleteSchemaSet)
{
    zv7::win::CDebugOutputCapture debugOutput;
    fdttest::SchemaFolderCopy folder;
    // Neither builder is named after this schema, yet its absence stops both, since they depend on
    // the whole set having loaded.
    folder.Remove("TypeRequestSchema.xml");
    FDTXMLMsg xmlMsg(folder.Text());
    // The same text goes through both failing calls, so the one comparison at the end covers both.
    CComBSTR text(L"unchanged");
    EXPECT_FALSE(xmlMsg.CreateProfibusScanIdent(kStationBus, 1, T_SCAN_MODULE_INFO(), text));
    EXPECT_FALSE(xmlMsg.CreateProfibusDeviceTypeIdent(1, kStationBus, XmlDeviceIdentificationList(), text));
    EXPECT_EQ(text, L"unchanged");
}

TEST_F(ChannelDocumentsTest, AuditTrailVariableEventHoldsBothTexts)
{
    CComBSTR text;
    // The old value comes before the new one. "1" and "2" differ so that swapped texts would show
    // in ChangedFrom and ChangedTo.
    ASSERT_TRUE(m_xmlMsg.CreateAuditTrailVariableEvent(L"Slot 3 \"mode\"", L"1", L"2", text));
    fdttest::DocumentProbe doc(text, kAuditTrailNamespace);
    EXPECT_EQ(doc.Count(L"/def:FDT/def:AuditTrailEvent"), 1);
    const wchar_t* event = L"/def:FDT/def:AuditTrailEvent/def:AuditTrailVariableEvent";
    EXPECT_EQ(doc.Attribute(event, L"fdt:name"), L"Slot 3 \"mode\"");
    EXPECT_THAT(doc.Children(event), ElementsAre(L"ChangedFrom", L"ChangedTo"));
    EXPECT_EQ(doc.Attribute(L"//def:ChangedFrom/def:AuditTrailVariable", L"fdt:display"), L"1");
    EXPECT_EQ(doc.Attribute(L"//def:ChangedTo/def:AuditTrailVariable", L"fdt:display"), L"2");
}

TEST_F(ChannelDocumentsTest, AuditTrailFunctionEventsAreIndependentDocuments)
{
    CComBSTR first;
    CComBSTR second;
    // One object builds both documents before the first is examined. A count of 1 in each shows
    // that the second call neither added to the first document nor carried its event along. The
    // empty text is accepted as well.
    ASSERT_TRUE(m_xmlMsg.CreateAuditTrailFunctionEvent(L"Module added to slot 3", first));
    ASSERT_TRUE(m_xmlMsg.CreateAuditTrailFunctionEvent(L"", second));
    fdttest::DocumentProbe doc(first, kAuditTrailNamespace);
    EXPECT_EQ(doc.Count(L"//def:AuditTrailFunctionEvent"), 1);
    EXPECT_EQ(doc.Attribute(L"//def:AuditTrailFunctionEvent", L"fdt:display"), L"Module added to slot 3");
    EXPECT_EQ(fdttest::DocumentProbe(second, kAuditTrailNamespace).Count(L"//def:AuditTrailFunctionEvent"), 1);
}
