// The documents in which a DTM describes itself: information with its
// device types and bus categories, protocols, parameters with what the data
// set adds to them, and the init, online compare and device status
// documents.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/xmlhelperclass/FDTXMLMsg.h"
#include "common/xmlhelperclass/tests/support/FdtDocumentProbe.h"
#include "common/xmlhelperclass/tests/support/FdtSchemaFolder.h"
#include "platform/win/DebugOutput.h"

using ::testing::ElementsAre;
using ::testing::StartsWith;

namespace {

// The paths in the tests reach elements of the namespace given to the probe through the prefix
// def, and the shared data types through fdt. A probe made with the wrong namespace finds no def:
// element, and then a count of 0 proves nothing.
constexpr const wchar_t* kInformationNamespace = L"x-schema:DTMInformationSchema.xml";
constexpr const wchar_t* kParameterNamespace = L"x-schema:DTMParameterSchema.xml";

// Only the arguments differ between two records; all other fields are fixed, so a test can tell
// types apart by the information text, the ids and the protocols. A protocol of 0 means none.
T_DEVICE_TYPE_INFO DeviceType(const wchar_t* information, ULONG manufacturerId, ULONG deviceTypeId,
                              LONG requiredProtocol, LONG supportedProtocol)
{
    T_DEVICE_TYPE_INFO type;
    type.deviceTypeInformation = information;
    type.name = L"Module";
    type.vendor = L"Maker";
    type.version = L"1.0.0.0";
    type.date = L"2026-12-16";
    type.manufacturerId = manufacturerId;
    type.deviceTypeId = deviceTypeId;
    type.subDeviceType = L"42";
    // Must match the number of languageIds filled below. The information test finds two LanguageId
    // elements for it.
    type.languageCount = 2;
    type.languageIds[0] = 1031;
    type.languageIds[1] = 1033;
    type.requiredProtocol = requiredProtocol;
    type.supportedProtocol = supportedProtocol;
    return type;
}

T_VERSION_INFO Version()
{
    return T_VERSION_INFO{CComBSTR(L"ZV7 DTM"), CComBSTR(L"Maker"), CComBSTR(L"2.1.0.3"), CComBSTR(L"2026-12-01")};
}

// GoogleTest builds this fixture anew for each test, so a tree that the document object keeps from
// one test cannot reach the next one. Calls within one test do share that object, and the last
// test of the file depends on this.
class DtmDocumentsTest : public ::testing::Test {
protected:
    // A parameter document of a central module with its tag.
    CComBSTR Parameter()
    {
        CComBSTR text;
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and so does not
        // compile in a function that returns one. After a failure the test goes on with whatever
        // text is there. The document has a tag but no bus information, which the bus address
        // tests rely on.
        EXPECT_TRUE(m_xmlMsg.CreateDtmParameter(L"KPX_1", DeviceType(L"GSD", 158, 1178, 1, 3), 0, 1, text));
        return text;
    }

    // Declared before m_xmlMsg, so it is built first and destroyed last and surrounds the whole
    // life of the document object. Keep this order.
    zv7::win::CDebugOutputCapture m_debugOutput;
    FDTXMLMsg m_xmlMsg{fdttest::SchemaFolderText()};
};

}  // namespace

TEST_F(DtmDocumentsTest, InformationListsDeviceTypesWithTheirBusCategories)
{
    XmlDeviceTypeList types;
    types.Append(DeviceType(L"GSD-A", 158, 1178, 1, 3));
    // The manufacturer id of 0 counts as missing. The device type id 1178 is given all the same,
    // which shows below that one id alone is not written.
    types.Append(DeviceType(L"GSD-B", 0, 1178, 0, 3));
    CComBSTR text;
    // The number after the list selects the FDT version of the document: 1 gives 1.2 without a
    // release, 2 adds a release of 1.
    ASSERT_TRUE(m_xmlMsg.CreateDtmInformation(Version(), types, 1, text));

    fdttest::DocumentProbe doc(text, kInformationNamespace);
    EXPECT_EQ(doc.Attribute(L"//def:FDTVersion", L"major"), L"1");
    EXPECT_EQ(doc.Attribute(L"//def:FDTVersion", L"minor"), L"2");
    EXPECT_EQ(doc.Attribute(L"//def:FDTVersion", L"release"), L"<none>");
    EXPECT_EQ(doc.Attribute(L"/def:FDT/def:DtmInfo/fdt:VersionInformation", L"version"), L"2.1.0.3");

    // XPath counts positions from 1, so [1] is the type appended first.
    const wchar_t* first = L"//def:DtmDeviceTypes/fdt:DtmDeviceType[1]";
    const wchar_t* second = L"//def:DtmDeviceTypes/fdt:DtmDeviceType[2]";
    EXPECT_EQ(doc.Attribute(first, L"deviceTypeInformation"), L"GSD-A");
    EXPECT_EQ(doc.Attribute(first, L"manufacturerId"), L"158");
    EXPECT_EQ(doc.Attribute(second, L"deviceTypeInformation"), L"GSD-B");
    // Without both ids neither is written.
    EXPECT_EQ(doc.Attribute(second, L"deviceTypeId"), L"<none>");
    // The sub device type does not depend on the ids and is written for the second type too.
    EXPECT_EQ(doc.Attribute(second, L"subDeviceType"), L"42");
    // ElementsAre checks the order as well as the names, so a change in the sequence of these
    // three parts fails here.
    EXPECT_THAT(doc.Children(first),
                ElementsAre(L"fdt:VersionInformation", L"fdt:SupportedLanguages", L"fdt:BusCategories"));
    EXPECT_EQ(doc.Count(L"//def:DtmDeviceTypes/fdt:DtmDeviceType[1]/fdt:SupportedLanguages/fdt:LanguageId"), 2);

    // Required before supported; a protocol of 0 writes nothing.
    const std::wstring categories = std::wstring(first) + L"/fdt:BusCategories/fdt:BusCategory";
    // The first type was made with required protocol 1 and supported protocol 3, so entry 1 comes
    // from the 1 and entry 2 from the 3.
    EXPECT_EQ(doc.Attribute((categories + L"[1]").c_str(), L"busCategoryName"), L"Profibus DP/V1");
    EXPECT_EQ(doc.Attribute((categories + L"[1]/fdt:CommunicationTypeEntry").c_str(), L"communicationType"),
              L"required");
    // This is a plain text comparison, so the letter case counts, as in 4d97 with its small d.
    EXPECT_EQ(doc.Attribute((categories + L"[2]").c_str(), L"busCategory"), L"3B0709A4-037D-4d97-AA7F-29145B95CEC2");
    EXPECT_EQ(doc.Attribute((categories + L"[2]/fdt:CommunicationTypeEntry").c_str(), L"communicationType"),
              L"supported");
    // The second type has required protocol 0 and supported protocol 3, which leaves one category.
    EXPECT_EQ(doc.Count(L"//def:DtmDeviceTypes/fdt:DtmDeviceType[2]/fdt:BusCategories/fdt:BusCategory"), 1);

    // Every bus category gets a node id of its own.
    const std::vector<std::wstring> nodeIds = {doc.Attribute((categories + L"[1]").c_str(), L"nodeId"),
                                               doc.Attribute((categories + L"[2]").c_str(), L"nodeId"),
                                               doc.Attribute(L"(//fdt:BusCategory)[3]", L"nodeId")};
    // The third id is that of the second device type: the parentheses in its path make [3] count
    // over the whole document. Without them it would ask for a third category inside one
    // BusCategories element, and there are at most two.
    for (const std::wstring& nodeId : nodeIds) {
        EXPECT_THAT(nodeId, StartsWith(L"Temp"));
        // Four characters for Temp and 36 more, the length of a GUID text without braces such as
        // the busCategory above.
        EXPECT_EQ(nodeId.size(), 4u + 36u);
    }
    // All three pairs are compared, because ids 1 and 3 could be equal although both differ from
    // id 2.
    EXPECT_NE(nodeIds[0], nodeIds[1]);
    EXPECT_NE(nodeIds[1], nodeIds[2]);
    EXPECT_NE(nodeIds[0], nodeIds[2]);
}

TEST_F(DtmDocumentsTest, InformationOfVersionTwoCarriesTheRelease)
{
    CComBSTR text;
    // An empty type list is accepted and still gives a complete document, here without any
    // DtmDeviceType.
    ASSERT_TRUE(m_xmlMsg.CreateDtmInformation(Version(), XmlDeviceTypeList(), 2, text));
    fdttest::DocumentProbe doc(text, kInformationNamespace);
    EXPECT_EQ(doc.Attribute(L"//def:FDTVersion", L"release"), L"1");
    EXPECT_EQ(doc.Count(L"//fdt:DtmDeviceType"), 0);
}

TEST_F(DtmDocumentsTest, IconGoesUnderEveryDeviceTypeOfTheInformation)
{
    XmlDeviceTypeList types;
    for (const wchar_t* information : {L"A", L"B", L"C"})
        types.Append(DeviceType(information, 158, 1178, 0, 3));
    CComBSTR text;
    ASSERT_TRUE(m_xmlMsg.CreateDtmInformation(Version(), types, 1, text));
    // The text is input and output at once: the icon goes into the document made one line above,
    // and the text then holds the result.
    ASSERT_TRUE(m_xmlMsg.AddInformationDeviceIcon(L"icons/kpx.ico", text));
    fdttest::DocumentProbe doc(text, kInformationNamespace);
    // The path predicate lets only icons with the given path count, one for each of the types A, B
    // and C.
    EXPECT_EQ(doc.Count(L"//fdt:DtmDeviceType/fdt:DeviceIcon[@path='icons/kpx.ico']"), 3);

    CComBSTR withoutTypes;
    ASSERT_TRUE(m_xmlMsg.CreateDtmInformation(Version(), XmlDeviceTypeList(), 1, withoutTypes));
    const CComBSTR before = withoutTypes;
    // With no device type there is nowhere to put the icon. This still counts as success, unlike
    // the additions that refuse a text they cannot use.
    EXPECT_TRUE(m_xmlMsg.AddInformationDeviceIcon(L"icons/kpx.ico", withoutTypes));
    EXPECT_EQ(fdttest::DocumentProbe(withoutTypes, kInformationNamespace).Count(L"//fdt:DeviceIcon"), 0);
}

TEST_F(DtmDocumentsTest, ProtocolsOfAChannelNameWhatItSupports)
{
    struct Case {
        LONG required;
        LONG supported;
        std::vector<std::wstring> names;
    };
    // The names stand in the order expected in the document, required before supported: 4 and 3
    // give Profibus DP/V0 and then ZV7Bus. The pair 6 and 5 gives a single name, and two zeros
    // give none.
    const Case cases[] = {
        {0, 2, {L"HART"}},
        {0, 0, {}},
        {6, 5, {L"FF H1"}},
        {4, 3, {L"Profibus DP/V0", L"ZV7Bus"}},
    };
    for (const Case& c : cases) {
        CComBSTR text;
        // The streamed numbers name the failing pair, for example 6/5, since all cases run in one
        // test.
        ASSERT_TRUE(m_xmlMsg.CreateProtocols(c.required, c.supported, text)) << c.required << "/" << c.supported;
        fdttest::DocumentProbe doc(text, L"x-schema:DTMProtocolsSchema.xml");
        // The enclosing element is written even for the pair 0 and 0, which leaves it empty.
        EXPECT_EQ(doc.Count(L"/def:FDT/fdt:BusCategories"), 1);
        std::vector<std::wstring> names;
        // The index starts at 1 as XPath does. The parentheses in the path number the categories
        // over the whole document, so the names are collected in document order.
        for (long i = 1; i <= doc.Count(L"//fdt:BusCategory"); ++i)
            names.push_back(
                doc.Attribute((L"(//fdt:BusCategory)[" + std::to_wstring(i) + L"]").c_str(), L"busCategoryName"));
        // Comparing the whole vectors checks number, names and order in one step, so a surplus
        // category is noticed too.
        EXPECT_EQ(names, c.names) << c.required << "/" << c.supported;
    }
}

TEST_F(DtmDocumentsTest, ParameterHoldsDeviceTypeBeforeDeviceAndOneListOfChannelReferences)
{
    CComBSTR text;
    ASSERT_TRUE(m_xmlMsg.CreateDtmParameter(L"KPX_1", DeviceType(L"GSD", 158, 1178, 1, 3), 7, 9, text));
    ASSERT_TRUE(m_xmlMsg.AddChannelReference(L"Channel_1", text));
    // The second reference has to join the ChannelReferences element that the first call made. The
    // count of 1 below fails if each call adds a list of its own.
    ASSERT_TRUE(m_xmlMsg.AddChannelReference(L"Channel_2", text));
    ASSERT_TRUE(m_xmlMsg.AddParameterDeviceIcon(L"icons/kpx.ico", text));

    fdttest::DocumentProbe doc(text, kParameterNamespace);
    // The names come with the prefix used in the document: elements of its default namespace show
    // none, although a path has to call them def:.
    EXPECT_THAT(doc.Children(L"/def:FDT"), ElementsAre(L"fdt:DtmDeviceType", L"DtmDevice"));
    // Neither state was passed in; a new parameter document starts as transient and default.
    EXPECT_EQ(doc.Attribute(L"/def:FDT", L"fdt:storageState"), L"transient");
    EXPECT_EQ(doc.Attribute(L"/def:FDT", L"fdt:dataSetState"), L"default");
    EXPECT_EQ(doc.Attribute(L"/def:FDT/def:DtmDevice", L"fdt:tag"), L"KPX_1");
    EXPECT_EQ(doc.Count(L"//fdt:ChannelReferences"), 1);
    // Position 2 holds the reference added second, so the list keeps the order of the calls.
    EXPECT_EQ(doc.Attribute(L"//fdt:ChannelReferences/fdt:ChannelReference[2]", L"idref"), L"Channel_2");
    EXPECT_EQ(doc.Count(L"/def:FDT/fdt:DtmDeviceType/fdt:DeviceIcon"), 1);
}

TEST_F(DtmDocumentsTest, AdditionsRefuseATextThatIsNoParameterDocument)
{
    // The two texts fail at different stages: the first is not XML at all, the second is well
    // formed but has an element its schema does not know.
    for (const wchar_t* bad : {L"no xml", L"<FDT xmlns='x-schema:DTMParameterSchema.xml'><Unknown/></FDT>"}) {
        // A fresh copy for each text, because the additions take it by reference and could change
        // it.
        CComBSTR text(bad);
        EXPECT_FALSE(m_xmlMsg.AddChannelReference(L"Channel_1", text));
        EXPECT_FALSE(m_xmlMsg.AddMasterSlaveBus(3, L"cfg", text));
        // Both additions have failed by now, and the text must still be the one passed in.
        EXPECT_EQ(text, bad);
    }
}

TEST_F(DtmDocumentsTest, SecondExportedVariablesFailAndLeaveTheText)
{
    CComBSTR text = Parameter();
    XmlNameValueList variables;
    variables.Append(T_TEXT_PAIR{CComBSTR(L"Mode"), CComBSTR(L"Run")});
    ASSERT_TRUE(m_xmlMsg.AddExportedVariables(L"KPX", variables, text));
    const CComBSTR once = text;
    // The document takes exported variables once. Another group name does not help, so a caller
    // has to hand over all variables in the first call.
    EXPECT_FALSE(m_xmlMsg.AddExportedVariables(L"Other", variables, text));
    EXPECT_EQ(text, once);
}

TEST_F(DtmDocumentsTest, DtmVariablesOfTheNamedGroupKeepTheirOwnTexts)
{
    // Two groups in one document, written by hand: the reader takes only
    // the named one, and two variables of one name keep their own texts.
    const CComBSTR text =
        L"<FDT xmlns='x-schema:DTMParameterSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
        L"<DtmDevice fdt:tag='KPX_1'><ExportedVariables>"
        L"<fdt:DtmVariables name='Other'><fdt:DtmVariable name='X'><fdt:Value><fdt:Display string='other'/>"
        L"</fdt:Value></fdt:DtmVariable></fdt:DtmVariables>"
        L"<fdt:DtmVariables name='KPX'>"
        L"<fdt:DtmVariable name='Slot'><fdt:Value><fdt:Display string='1'/></fdt:Value></fdt:DtmVariable>"
        L"<fdt:DtmVariable name='NoText'/>"
        L"<fdt:DtmVariable name='Slot'><fdt:Value><fdt:Display string='2'/></fdt:Value></fdt:DtmVariable>"
        L"</fdt:DtmVariables></ExportedVariables></DtmDevice></FDT>";
    XmlNameValueList variables;
    // The list is filled from the group whose name matches. The group Other stands first in the
    // document, so simply taking the first group would be noticed.
    ASSERT_TRUE(m_xmlMsg.ReadDtmVariables(text, L"KPX", variables));
    std::vector<std::wstring> read;
    T_TEXT_PAIR pair;
    // Mode 0 gives the first entry and mode 1 the next one, until GetEntry returns false.
    // Switching to 1 after the first round is what moves the walk on.
    for (int mode = 0; variables.GetEntry(mode, &pair); mode = 1)
        read.push_back(pair.first.ToWString() + L"=" + pair.second.ToWString());
    // NoText has no value element and is left out. Both Slot entries stay, each with its own text,
    // so the list must not be treated as a map by name.
    EXPECT_THAT(read, ElementsAre(L"Slot=1", L"Slot=2"));

    // The list still holds the two Slot entries here. A group that is not found makes the call
    // fail and also empties the list, so old entries cannot pass for a result.
    EXPECT_FALSE(m_xmlMsg.ReadDtmVariables(text, L"Missing", variables));
    EXPECT_TRUE(variables.IsEmpty());
}

TEST_F(DtmDocumentsTest, ExportedVariablesReadBackAsWritten)
{
    CComBSTR text = Parameter();
    XmlNameValueList written;
    // The quotation marks have to survive being written into an XML attribute and read back, which
    // needs escaping on the way out.
    written.Append(T_TEXT_PAIR{CComBSTR(L"Mode"), CComBSTR(L"Run \"fast\"")});
    written.Append(T_TEXT_PAIR{CComBSTR(L"Slots"), CComBSTR(L"16")});
    ASSERT_TRUE(m_xmlMsg.AddExportedVariables(L"KPX", written, text));
    XmlNameValueList read;
    ASSERT_TRUE(m_xmlMsg.ReadDtmVariables(text, L"KPX", read));
    // This has to be an ASSERT: front and back on an empty list would be undefined behaviour.
    ASSERT_EQ(read.Count(), 2u);
    EXPECT_EQ(read.entries.front().second, L"Run \"fast\"");
    EXPECT_EQ(read.entries.back().first, L"Slots");
}

TEST_F(DtmDocumentsTest, SetBusAddressChangesOnlyTheBusAddress)
{
    CComBSTR text = Parameter();
    ASSERT_TRUE(m_xmlMsg.AddMasterSlaveBus(3, L"cfg-part", text));
    // Replaces the address 3 written one line above. The configuration part is checked below, as
    // the call must change one attribute and not write the element anew.
    ASSERT_TRUE(m_xmlMsg.SetBusAddress(125, text));
    fdttest::DocumentProbe doc(text, kParameterNamespace);
    EXPECT_EQ(doc.Attribute(L"//def:MasterSlaveBus", L"busAddress"), L"125");
    EXPECT_EQ(doc.Attribute(L"//def:MasterSlaveBus", L"busMasterConfigurationPart"), L"cfg-part");

    BYTE address = 0;
    CComBSTR tag;
    bool found = false;
    // Address and tag come from the same call, and found tells whether the address is valid.
    ASSERT_TRUE(m_xmlMsg.ReadBusAddress(text, address, tag, found));
    EXPECT_TRUE(found);
    EXPECT_EQ(address, 125);
    EXPECT_EQ(tag, L"KPX_1");

    // A master address wins over a slave address in the same device.
    CComBSTR both = L"<FDT xmlns='x-schema:DTMParameterSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
                    L"<DtmDevice fdt:tag='KPX_1'><BusInformation><SlaveAddress slaveAddress='9'/></BusInformation>"
                    L"<BusInformation><MasterSlaveBus busAddress='3' busMasterConfigurationPart='cfg'/>"
                    L"</BusInformation></DtmDevice></FDT>";
    // The slave address stands first in this document, so the choice goes by the kind of address
    // and not by position. Only the 3 becomes 7, and the 9 stays.
    ASSERT_TRUE(m_xmlMsg.SetBusAddress(7, both));
    fdttest::DocumentProbe bothDoc(both, kParameterNamespace);
    EXPECT_EQ(bothDoc.Attribute(L"//def:MasterSlaveBus", L"busAddress"), L"7");
    EXPECT_EQ(bothDoc.Attribute(L"//def:SlaveAddress", L"slaveAddress"), L"9");
}

TEST_F(DtmDocumentsTest, BusAddressOfASlaveAndOfADeviceWithout)
{
    CComBSTR text = Parameter();
    BYTE address = 77;
    CComBSTR tag;
    // Starts as true, so that the false expected below can only have been set by the call.
    bool found = true;
    // No bus information: the tag alone is read.
    EXPECT_TRUE(m_xmlMsg.ReadBusAddress(text, address, tag, found));
    // The call succeeds without an address, so a caller has to look at found before using the
    // address.
    EXPECT_FALSE(found);
    EXPECT_EQ(tag, L"KPX_1");
    // SetBusAddress changes an address that is there and does not add one. AddSlaveAddress or
    // AddMasterSlaveBus has to come first.
    EXPECT_FALSE(m_xmlMsg.SetBusAddress(5, text));

    ASSERT_TRUE(m_xmlMsg.AddSlaveAddress(9, text));
    // With no master address in the device, the slave address is the one changed, from 9 to 12.
    ASSERT_TRUE(m_xmlMsg.SetBusAddress(12, text));
    ASSERT_TRUE(m_xmlMsg.ReadBusAddress(text, address, tag, found));
    EXPECT_TRUE(found);
    EXPECT_EQ(address, 12);
}

TEST_F(DtmDocumentsTest, InternalTopologyIsWrittenAndCopiedToAnotherDocument)
{
    XmlInternalChannelList channels;
    XmlInternalChannel channel;
    channel.module = ModuleElement(17);
    channel.versionInformation = VersionInformationElement(L"Module", L"Maker", L"1.0", L"2026-12-16");
    channel.channelReferences.Append(ChannelReferenceElement(L"Channel_1"));
    channel.channelReferences.Append(ChannelReferenceElement(L"Channel_2"));
    channels.Append(channel);
    // Only the module changes before the record is appended again, so the second channel has the
    // same version and the same two references but the module id 18.
    channel.module = ModuleElement(18);
    channels.Append(channel);

    CComBSTR source = Parameter();
    ASSERT_TRUE(m_xmlMsg.AddInternalTopology(channels, source));
    CComBSTR target = Parameter();
    // The first text is read and the second is changed. The target had no topology before, so the
    // channels found below come from the source.
    ASSERT_TRUE(m_xmlMsg.CopyInternalTopology(source, target));

    fdttest::DocumentProbe doc(target, kParameterNamespace);
    EXPECT_EQ(doc.Count(L"//def:InternalTopology/def:InternalChannel"), 2);
    EXPECT_EQ(doc.Attribute(L"//def:InternalChannel[2]/def:Module", L"moduleId"), L"18");
    EXPECT_EQ(doc.Count(L"//def:InternalChannel[1]/def:Module/fdt:ChannelReferences/fdt:ChannelReference"), 2);

    // An empty channel list is refused here, while CreateDtmInformation accepts an empty type
    // list.
    EXPECT_FALSE(m_xmlMsg.AddInternalTopology(XmlInternalChannelList(), target));
}

TEST_F(DtmDocumentsTest, InitDocumentGivesTheSubDeviceTypeAsNumber)
{
    // The shared opening of both documents. It leaves FDT open, so each text below has to close
    // it.
    const wchar_t* head = L"<FDT xmlns='x-schema:DTMInitSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>";
    DTMDeviceTypeElement deviceType;
    ASSERT_TRUE(m_xmlMsg.ReadInitDeviceType(
        (std::wstring(head) + L"<fdt:DtmDeviceType subDeviceType='3'/></FDT>").c_str(), deviceType));
    // The type tag is checked before the value, because ulVal has a meaning only when vt is
    // VT_UI4. The document itself holds the text '3'.
    EXPECT_EQ(deviceType.attributes[0].value.vt, VT_UI4);
    EXPECT_EQ(deviceType.attributes[0].value.ulVal, 3u);

    // The element is there, but the document breaks its schema.
    DTMDeviceTypeElement untouched(5);
    EXPECT_FALSE(m_xmlMsg.ReadInitDeviceType(
        (std::wstring(head) + L"<fdt:DtmDeviceType subDeviceType='3'/><Extra/></FDT>").c_str(), untouched));
    // The record was made with 5 and keeps it, so a failed read leaves the caller's record as it
    // was.
    EXPECT_EQ(untouched.attributes[0].value.lVal, 5);
}

TEST_F(DtmDocumentsTest, SingleElementsOfInformationAndParameterDocuments)
{
    const CComBSTR parameter = Parameter();
    DtmDeviceElement device;
    ASSERT_TRUE(m_xmlMsg.ReadParameterElement(parameter, device));
    EXPECT_EQ(device.GetTag(), L"KPX_1");
    // The same text and record worked one call earlier. It is refused now because a parameter
    // document is not an information document.
    EXPECT_FALSE(m_xmlMsg.ReadInformationElement(parameter, device));
}

TEST_F(DtmDocumentsTest, OnlineCompareAndDeviceStatusListTheirEntries)
{
    CComBSTR compare;
    // Result 1 is written as notEqual. The empty entry list adds no child to CompareResult, not
    // even an empty one.
    ASSERT_TRUE(m_xmlMsg.CreateOnlineCompare(CompareResultElement(1), XmlEnumeratorEntryList(), compare));
    fdttest::DocumentProbe compareDoc(compare, L"x-schema:DTMOnlineCompareSchema.xml");
    EXPECT_EQ(compareDoc.Attribute(L"/def:FDT/def:CompareResult", L"statusFlag"), L"notEqual");
    EXPECT_TRUE(compareDoc.Children(L"/def:FDT/def:CompareResult").empty());

    XmlEnumeratorEntryList entries;
    entries.Append(EnumeratorEntryElement(L"first", 1, L"slot 1 differs"));
    entries.Append(EnumeratorEntryElement(L"second", 2, L"slot 2 differs"));
    CComBSTR status;
    // Status 2 is written as error, and both entries share one StatusInformation element in the
    // order they were appended.
    ASSERT_TRUE(m_xmlMsg.CreateDeviceStatus(2, entries, status));
    fdttest::DocumentProbe statusDoc(status, L"x-schema:DTMDeviceStatusSchema.xml");
    EXPECT_EQ(statusDoc.Attribute(L"/def:FDT/def:DtmDeviceStatus", L"fdt:statusFlag"), L"error");
    EXPECT_EQ(statusDoc.Count(L"//fdt:StatusInformation"), 1);
    EXPECT_EQ(statusDoc.Attribute(L"//fdt:StatusInformation/fdt:EnumeratorEntry[2]", L"name"), L"second");

    CComBSTR error;
    // A failed comparison gives a document with a communication error at its root and no compare
    // result. The number 7 is written as timeout.
    ASSERT_TRUE(m_xmlMsg.CreateOnlineCompareError(CommunicationErrorElement(7, L"KPX_1", L"000001", L"late"), error));
    fdttest::DocumentProbe errorDoc(error, L"x-schema:DTMOnlineCompareSchema.xml");
    EXPECT_EQ(errorDoc.Attribute(L"/def:FDT/fdt:CommunicationError", L"communicationError"), L"timeout");
}

TEST_F(DtmDocumentsTest, ADocumentHandedBackIsChangedAsItsParsedTextWouldBe)
{
    // The object keeps the tree of the text it handed out last; an object
    // that parses each text must come to the same texts, also after a
    // failed step that left the kept tree half changed.
    FDTXMLMsg parsing(fdttest::SchemaFolderText());
    XmlInternalChannelList channels;
    XmlInternalChannel channel;
    channel.module = ModuleElement(4);
    channel.versionInformation = VersionInformationElement(L"Module", L"Maker", L"1.0", L"2026-12-16");
    channel.channelReferences.Append(ChannelReferenceElement(L"Slot4_Channel1"));
    channels.Append(channel);
    XmlNameValueList variables;
    variables.Append(T_TEXT_PAIR{CComBSTR(L"Mode"), CComBSTR(L"Run")});
    using Step = bool (*)(FDTXMLMsg&, CComBSTR&, const XmlInternalChannelList&, const XmlNameValueList&);
    // The order matters: the address step needs the bus of the first step, and the copy needs the
    // topology. The second variables step is the one that fails, and the two steps after it show
    // that the object recovers. The lambdas capture nothing, which lets them convert to the
    // function pointer type.
    const std::vector<std::pair<const char*, Step>> steps = {
        {"bus", [](FDTXMLMsg& m, CComBSTR& t, const auto&, const auto&) { return m.AddMasterSlaveBus(3, L"cfg", t); }},
        {"topology", [](FDTXMLMsg& m, CComBSTR& t, const auto& c, const auto&) { return m.AddInternalTopology(c, t); }},
        {"reference",
         [](FDTXMLMsg& m, CComBSTR& t, const auto&, const auto&) { return m.AddChannelReference(L"C1", t); }},
        {"variables",
         [](FDTXMLMsg& m, CComBSTR& t, const auto&, const auto& v) { return m.AddExportedVariables(L"KPX", v, t); }},
        {"variables again",
         [](FDTXMLMsg& m, CComBSTR& t, const auto&, const auto& v) { return m.AddExportedVariables(L"X", v, t); }},
        {"address", [](FDTXMLMsg& m, CComBSTR& t, const auto&, const auto&) { return m.SetBusAddress(9, t); }},
        {"copy",
         [](FDTXMLMsg& m, CComBSTR& t, const auto&, const auto&) { return m.CopyInternalTopology(CComBSTR(t), t); }},
    };
    // Made by m_xmlMsg itself, so the object already holds the tree of this text when the first
    // step runs.
    CComBSTR kept = Parameter();
    for (const auto& [name, step] : steps) {
        SCOPED_TRACE(name);
        // Copied before either object runs the step, so both start from the same text.
        CComBSTR parsed = kept;
        // Another document in between: the parsing object has no tree of this text.
        CComBSTR other;
        // Without this call the parsing object could still hold the tree of its last result, which
        // equals the kept text, and both objects would take the same path.
        ASSERT_TRUE(parsing.CreateAbort(L"{6B29FC40-CA47-1067-B31D-00DD010662DA}", other));
        const bool parsedResult = step(parsing, parsed, channels, variables);
        // The results are compared with each other and not with true, since one step has to fail
        // in both objects.
        EXPECT_EQ(step(m_xmlMsg, kept, channels, variables), parsedResult);
        // Checked after the failed step too. The texts have to be equal character by character,
        // not just in content.
        EXPECT_EQ(kept.ToWString(), parsed.ToWString());
    }
}
