// Every element record of the FDT documents, constructed with a distinct
// value per parameter (numbers 1, 2, ..., texts "p1", "p2", ...), written as
// tag, namespaces, attribute names, kinds and values, and compared with the
// reviewed catalogue in tests/data/ElementCatalogue.expected. A record whose
// tag, namespace, attribute order or parameter order drifts fails here.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "common/xmlhelperclass/FdtElements.h"
#include "common/xmlhelperclass/XmlValueText.h"
#include "common/xmlhelperclass/tests/support/FdtSchemaFolder.h"

namespace {

// Null counts as the empty text, so a record without a namespace prints as "". Characters outside
// ASCII become "?", which keeps the catalogue plain ASCII, but two such characters cannot be told
// apart in it.
std::string Narrow(const wchar_t* text)
{
    std::string out;
    for (const wchar_t* p = text != nullptr ? text : L""; *p != 0; ++p)
        out.push_back(*p < 0x80 ? static_cast<char>(*p) : '?');
    return out;
}

// The kind is printed beside the value because the number 1 reads the same as a byte, a 16-bit or
// a 32-bit value, and a changed type would otherwise go unnoticed. A type that is not listed
// prints its number, for example "vt11" for VT_BOOL, so it still shows up in the comparison.
std::string KindOf(VARTYPE vt)
{
    switch (vt) {
    case VT_BSTR: return "text";
    case VT_UI1: return "byte";
    case VT_UI2: return "16-bit";
    case VT_I4: return "number";
    case VT_UI4: return "unsigned";
    case VT_R4: return "float";
    default: return "vt" + std::to_string(vt);
    }
}

// The first line is the constructor call as written, the second the tag, namespace and attribute
// count, and then one line follows per attribute. The layout is part of the comparison, so any
// change to it, even a blank, means renewing the expected file.
std::string Describe(const std::string& call, XmlElementView record)
{
    std::ostringstream out;
    out << call << "\n";
    out << "  <" << Narrow(record.header.tag) << "> ns \"" << Narrow(record.header.nameSpace) << "\" count "
        << record.header.count << "\n";
    // The loop runs over all attributes the record holds, not just the counted ones. Those at or
    // beyond header.count are marked "(unused)", so with three attributes and a count of 2 the
    // third gets the mark. A wrong count therefore shows twice, in the header line and in the
    // marks.
    for (std::size_t i = 0; i < record.attributes.size(); ++i) {
        const XmlAttribute& attribute = record.attributes[i];
        CComBSTR text;
        // The result is not checked, because a value without a text form leaves the text empty and
        // its kind is still printed.
        XmlValueToText(attribute.value, text);
        out << "  " << (i < record.header.count ? "" : "(unused) ") << Narrow(attribute.name) << " ns \""
            << Narrow(attribute.nameSpace) << "\" " << KindOf(attribute.value.vt) << " \"" << Narrow(text) << "\"\n";
    }
    return out.str();
}

// The macro turns one constructor call into a function that builds the record and describes it.
// #call gives the source text of the call, so writing an argument differently changes the
// catalogue even if the record stays equal. The named local keeps the record alive while Describe
// reads it through the view. Commas between a call's arguments are harmless, since they stand
// inside its parentheses.
#define RECORD(call)                                                                                                   \
    [] {                                                                                                               \
        auto record = call;                                                                                            \
        return Describe(#call, record);                                                                                \
    }

// The order here is the order in the expected file, so a new record needs its entry at the same
// place in both. Different values per parameter reveal an exchange: if ConnectRequestElement(1, 2)
// swapped its two numbers, they would print as 2 and 1. Some records stand here more than once
// with other numbers, which pins what they write for each of these. The entries are functions, so
// the records are built when the test runs and not while the program starts.
const std::vector<std::function<std::string()>> kCatalogue = {
    // FDT data types
    RECORD(CommunicationDataElement(L"p1")),
    RECORD(CommunicationErrorElement(7, L"p2", L"p3", L"p4")),
    RECORD(AlarmElement(1)),
    RECORD(NumberDataElement(1.5f)),
    RECORD(StaticValueElement(1.5f)),
    RECORD(VersionInformationElement(L"p1", L"p2", L"p3", L"p4")),
    RECORD(AlarmsElement()),
    RECORD(RangesElement()),
    RECORD(RangeElement()),
    RECORD(LowerRangeElement()),
    RECORD(UpperRangeElement()),
    RECORD(BusCategoriesElement()),
    RECORD(BusCategoryElement(L"p1", L"p2", L"p3")),
    RECORD(CommunicationTypeEntryElement(L"p1")),
    RECORD(FdtDtmDeviceTypeElement(L"p1", 2, 3, L"p4")),
    RECORD(FdtDtmDeviceTypeElement(L"p1", 0, 3, L"p4")),
    RECORD(FullDtmDeviceTypeElement(L"p1", 2, 3, L"p4")),
    RECORD(FullDtmDeviceTypeElement(L"p1", 0, 0, L"p4")),
    RECORD(LanguageIdElement(0xFFFF)),
    RECORD(SupportedLanguagesElement()),
    RECORD(DeviceIconElement(L"p1")),
    RECORD(ChannelReferencesElement()),
    RECORD(ChannelReferenceElement(L"p1")),
    RECORD(DtmVariablesElement(L"p1")),
    RECORD(DtmVariableElement(L"p1")),
    RECORD(ValueElement()),
    RECORD(DisplayElement(L"p1")),
    RECORD(FdtStatusInformationElement()),
    RECORD(EnumeratorEntryElement(L"p1", 2, L"p3")),
    // PROFIBUS DP-V1 communication
    RECORD(ConnectRequestElement(1, 2)),
    RECORD(ConnectResponseElement(1, 2, L"p3", L"p4")),
    RECORD(DisconnectRequestElement(1, 2, L"p3")),
    RECORD(DisconnectResponseElement(1, 2, L"p3", L"p4")),
    RECORD(ReadRequestElement(1, 2, L"p3")),
    RECORD(ReadResponseElement(1, 2, L"p3", L"p4")),
    RECORD(WriteRequestElement(1, 2, L"p3")),
    RECORD(WriteResponseElement(1, 2, L"p3", L"p4")),
    RECORD(AbortElement(L"p1")),
    RECORD(NetworkAddressElement(1, 2, L"p3")),
    RECORD(DestNetworkAddressElement()),
    RECORD(SrcNetworkAddressElement()),
    // HART communication
    RECORD(HartConnectRequestElement(L"p1")),
    RECORD(HartConnectResponseElement(L"p1", 2, 3, L"p4")),
    RECORD(LongAddressElement(1, 2, 3, 4, 5)),
    RECORD(ShortAddressElement(1)),
    RECORD(HartDisconnectRequestElement(L"p1")),
    RECORD(HartDisconnectResponseElement(L"p1")),
    RECORD(DataExchangeRequestElement(1, L"p2")),
    RECORD(DataExchangeResponseElement(1, L"p2")),
    RECORD(CommandResponseElement(1)),
    RECORD(CommunicationStatusElement(1)),
    RECORD(HartStatusElement(1)),
    // DTM information, parameter, init, system tag, device status
    RECORD(DtmInfoElement()),
    RECORD(DtmDeviceTypesElement()),
    RECORD(FDTVersionElement(2)),
    RECORD(FDTVersionElement(1)),
    RECORD(EnvironmentFDTVersionElement(2)),
    RECORD(EnvironmentFDTVersionElement(0)),
    RECORD(FDTElement(0, 3)),
    RECORD(DtmDeviceElement(L"p1")),
    RECORD(BusInformationElement()),
    RECORD(MasterSlaveBusElement(1, L"p2")),
    RECORD(SlaveAddressElement(1)),
    RECORD(ExportedVariablesElement()),
    RECORD(InternalTopologyElement()),
    RECORD(InternalChannelElement()),
    RECORD(ModuleElement(1)),
    RECORD(UserDefinedBusElement()),
    RECORD(FrameVersionElement()),
    RECORD(ParentVersionElement()),
    RECORD(DTMDeviceTypeElement(1)),
    RECORD(DtmSystemTagElement()),
    RECORD(DtmPrimaryParentSystemTagElement()),
    RECORD(DtmDeviceStatusElement(1)),
    RECORD(CompareResultElement(1)),
    // DTM functions, function call, documentation, audit trail
    RECORD(FunctionsElement(L"p1", L"p2", L"p3")),
    RECORD(FunctionElement(L"p1", L"p2", L"p3", 4, 5, 6, 7)),
    RECORD(StatusElement(1, 2, 3, 4, 5)),
    RECORD(StandardFunctionElement(L"p1", L"p2", 3, 4, 5)),
    RECORD(ApplicationIdElement(L"p1")),
    RECORD(DocumentElement(L"p1", L"p2", L"p3")),
    RECORD(MimeTypeElement(L"p1")),
    RECORD(FDTFunctionCall(1)),
    RECORD(DocumentVariablesElement(L"p1")),
    RECORD(DocumentVariableElement(L"p1", L"p2")),
    RECORD(GraphicReference(L"p1", L"p2")),
    RECORD(AuditTrailEventElement()),
    RECORD(AuditTrailVariableEventElement(L"p1")),
    RECORD(AuditTrailVariableElement(L"p1")),
    RECORD(AuditTrailFunctionEventElement(L"p1")),
    RECORD(ChangedFromElement()),
    RECORD(ChangedToElement()),
    // user information, user message, HART device
    RECORD(FDTUserInformation(L"p1", L"p2", 3, 4, 5)),
    RECORD(FDTUserMessageElement(1, 2, 3, L"p4", 5, 2)),
    RECORD(TextLineElement(L"p1")),
    RECORD(HartDeviceElement(1, 2, 3)),
    // channel parameter
    RECORD(FDTChannelElement(L"p1", L"p2", 3, 4, 5, 1)),
    RECORD(FDTChannelElement(L"p1", L"p2", 3, 4, 20, 2)),
    RECORD(FDTChannelTypeElement()),
    RECORD(FDTBasicChannel(L"p1", L"p2")),
    RECORD(DpAddressElement(1, 2)),
    RECORD(StatusInformationElement(1)),
    RECORD(StatusInformationElement(2)),
    // PROFIBUS identification
    RECORD(DeviceIdentificationsElement(L"p1")),
    RECORD(DeviceIdentificationElement(0, 2)),
    RECORD(DeviceIdentificationElement(1, 4)),
    RECORD(ScanIdentificationsElement(L"p1", 2)),
    RECORD(ScanIdentificationIMElement()),
    RECORD(IdTypeIDElement(0x0A3C)),
    RECORD(IdTypeIDTextElement(0x0A3C)),
    RECORD(IdAddressElement(1)),
    RECORD(IdBusProtocolElement(1)),
    RECORD(IdHardwareRevisionElement(L"p1")),
    RECORD(IdSoftwareRevisionElement(L"p1")),
    RECORD(IdSerialNumberElement(L"p1")),
    RECORD(ImSupportedElement(1)),
    RECORD(ImVersionElement(1.5f)),
    RECORD(ManufacturerIdElement(1)),
    RECORD(OrderIdElement(L"p1")),
    RECORD(ProfileIDElement(1)),
    RECORD(ProfileSpecificTypeElement(1)),
    RECORD(TagFunctionElement(L"p1")),
    RECORD(TagLocationElement(L"p1")),
    // FF H1 communication and management
    RECORD(FFAbortElement(L"p1")),
    RECORD(AddressAssignmentElement()),
    RECORD(DlmeBasicElement()),
    RECORD(DlmeBasicCharacteristicsElement()),
    RECORD(DlmeBasicInfoElement()),
    RECORD(DlmeBridgeElement()),
    RECORD(DlmeConfiguredLinkSettingsElement()),
    RECORD(DlmeCurrentLinkSettingsElement()),
    RECORD(DlmeLinkMasterElement()),
    RECORD(DlmeLinkMasterInfoElement()),
    RECORD(DlmeLinkSettingsElement()),
    RECORD(FbScheduleElement()),
    RECORD(FbStartEntryElement()),
    RECORD(H1NmaVfdElement()),
    RECORD(LinkScheduleListElement()),
    RECORD(LinkScheduleListCharacteristicsElement()),
    RECORD(ListCharacteristicsElement()),
    RECORD(NMIBElement()),
    RECORD(PlmeBasicElement()),
    RECORD(PlmeBasicCharacteristicsElement()),
    RECORD(PlmeBasicInfoElement()),
    RECORD(SMIBElement()),
    RECORD(ScheduleDescriptorElement()),
    RECORD(SmAgentElement()),
    RECORD(StackCapabilitiesElement()),
    RECORD(StackMgmtElement()),
    RECORD(SyncAndSchedulingElement()),
    RECORD(VcrListElement()),
    RECORD(VcrStaticEntryElement()),
    RECORD(VfdRefEntryElement()),
    RECORD(AgentFunctionsSupportedElement(1)),
    RECORD(BootOperatFunctionalClassElement(1)),
    RECORD(ChannelStatisticsSupportedElement(1)),
    RECORD(DefMinTokenDelegTimeElement(1)),
    RECORD(DefTokenHoldTimeElement(1)),
    RECORD(DlDeviceConformanceElement(1)),
    RECORD(DlOperatFunctionalClassElement(1)),
    RECORD(DlcepDeliveryFeaturesSupportedElement(1)),
    RECORD(DlmeLinkMasterCapabilitiesElement(1)),
    RECORD(FasArTypeAndRoleElement(1)),
    RECORD(FasArTypesAndRolesSupportedElement(1)),
    RECORD(FasDllConfiguredRemoteAddrElement(1)),
    RECORD(FasDllLocalAddrElement(1)),
    RECORD(FasDllMaxConfirmDelayOnConnectElement(1)),
    RECORD(FasDllMaxConfirmDelayOnDataElement(1)),
    RECORD(FasDllMaxDlsduSizeElement(1)),
    RECORD(FasDllPublisherSynchronizingDlcepElement(1)),
    RECORD(FasDllPublisherTimeWindowSizeElement(1)),
    RECORD(FasDllSDAPElement(1)),
    RECORD(FasDllSubscriberSynchronizingDlcepElement(1)),
    RECORD(FasDllSubscriberTimeWindowSizeElement(1)),
    RECORD(FasDllTimelinessClassElement(1)),
    RECORD(FirstUnconfiguredEntryElement(1)),
    RECORD(FirstUnpolledNodeIdElement(1)),
    RECORD(FmsMaxOutstandingServicesCalledElement(1)),
    RECORD(FmsMaxOutstandingServicesCallingElement(1)),
    RECORD(FmsVfdIdElement(1)),
    RECORD(InterfaceModeElement(1)),
    RECORD(LasDatabaseStatusSpduDistributionPeriodElement(1)),
    RECORD(LinkMaintTokHoldTimeElement(1)),
    RECORD(ListControlElement(1)),
    RECORD(LocalTimeDiffElement(1)),
    RECORD(LoopBackModeElement(1)),
    RECORD(MaxDlcepAddressesSupportedElement(1)),
    RECORD(MaxDlsapAddressesSupportedElement(1)),
    RECORD(MaxEntriesElement(1)),
    RECORD(MaxInterChanSignalSkewElement(1)),
    RECORD(MaxResponseDelayElement(1)),
    RECORD(MaxSchedulingOverheadElement(1)),
    RECORD(MaximumInactivityToClaimLasDelayElement(1)),
    RECORD(MediaTypeSelectedElement(1)),
    RECORD(MinInterPduDelayElement(1)),
    RECORD(NumConsecUnpolledNodeIdElement(1)),
    RECORD(NumCurrentlyConfiguredElement(1)),
    RECORD(NumOfChannelsElement(1)),
    RECORD(NumOfSchedulesElement(1)),
    RECORD(NumOfStatisticsEntriesElement(1)),
    RECORD(NumOfSubSchedulesPerScheduleElement(1)),
    RECORD(NumPermanentEntriesElement(1)),
    RECORD(PerDlpduPhlOverheadElement(1)),
    RECORD(PostTransGapExtensionElement(1)),
    RECORD(PowerModeElement(1)),
    RECORD(PreambleExtensionElement(1)),
    RECORD(PreferredReceiveChannelElement(1)),
    RECORD(PrimaryApplicationTimePublisherElement(1)),
    RECORD(RcvEnabledElement(1)),
    RECORD(ReceiveSelectElement(1)),
    RECORD(SlotTimeElement(1)),
    RECORD(StatisticsSupportedElement(1)),
    RECORD(T1Element(1)),
    RECORD(T2Element(1)),
    RECORD(T3Element(1)),
    RECORD(TargetTokenRotTimeElement(1)),
    RECORD(ThisLinkElement(1)),
    RECORD(ThisNodeElement(1)),
    RECORD(TimeDistributionPeriodElement(1)),
    RECORD(TimePublisherAddressElement(1)),
    RECORD(TimeResolutionElement(1)),
    RECORD(TimeSyncClassElement(1)),
    RECORD(XmitEnabledElement(1)),
    RECORD(BasicStatisticsSupportedFlagElement(1)),
    RECORD(DynamicsSupportedFlagElement(1)),
    RECORD(FasDllResidualActivitySupportedElement(1)),
    RECORD(PrimaryLinkMasterFlagElement(1)),
    RECORD(ActiveScheduleStartingTimeElement(L"p1")),
    RECORD(ChannelStatesElement(L"p1")),
    RECORD(LiveListStatusArrayElement(L"p1")),
    RECORD(MaxTokenHoldTimeElement(L"p1")),
    RECORD(MediumAndDataRatesSupportedElement(L"p1")),
    RECORD(TimeLastReceivedElement(L"p1")),
    RECORD(ActiveScheduleOdIndexElement(1)),
    RECORD(FbObjectIndexElement(1, 2)),
    RECORD(ApplicationClockSyncIntervalElement(1, 2)),
    RECORD(StartTimeOffsetElement(1, 2)),
    RECORD(VersionElement(L"p1", 2)),
    RECORD(ActiveScheduleVersionElement(L"p1")),
    RECORD(IecVersionElement(L"p1")),
    RECORD(VersionOfNmSpecSupportedElement(L"p1")),
    RECORD(FmsFeaturesSupportedElement(L"p1")),
    RECORD(LinkScheduleActivationElement(L"p1")),
    RECORD(ScheduleDomainElement(L"p1")),
    RECORD(ListOfScheduleDescriptorsElement(1)),
    RECORD(ListOfScheduleDomainsElement(1)),
    RECORD(ListOfVcrStaticEntriesElement(1)),
    RECORD(VfdListElement(1)),
    RECORD(ListOfFbStartEntriesElement()),
    RECORD(ListOfH1NmaVfdsElement(4)),
    RECORD(CurrentTimeElement(L"p1")),
    RECORD(DeviceIdElement(L"p1")),
    RECORD(MacrocycleDurationElement(1)),
    RECORD(OperationalPowerupElement(1)),
    RECORD(PdTagElement(L"p1")),
    RECORD(SmSupportElement(L"p1")),
    RECORD(VfdRefElement(1)),
    RECORD(VfdTagElement(L"p1")),
};

#undef RECORD

// A file that cannot be opened gives the empty text and no error, so callers have to notice that
// themselves. The catalogue test does so by its comparison, the schema tests by checking the
// number of values. Binary mode keeps the line ends as they are in the file.
std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

TEST(ElementCatalogue, EveryRecordMatchesTheReviewedCatalogue)
{
    std::string actual;
    // Each description already ends with a line break, so the added one leaves a blank line after
    // every record, the last one included. The expected file has to end in the same way.
    for (const auto& describe : kCatalogue)
        actual += describe() + "\n";

    const std::string expected = ReadFile(ZV7_TEST_SOURCE_DIR "/tests/data/ElementCatalogue.expected");
    if (actual != expected) {
        // Leave the actual catalogue beside the temporary folder for review.
        const auto folder = std::filesystem::temp_directory_path() / "zv7-xmlhelperclass-catalogue";
        // The folder has a fixed name, so a later failing run replaces the file of an earlier one.
        // Creating it again when it already exists is no error.
        std::filesystem::create_directories(folder);
        // The stream is a temporary and closes at the end of this statement, so the file is
        // complete when the failure message names it.
        std::ofstream(folder / "ElementCatalogue.actual", std::ios::binary) << actual;
        std::istringstream a(actual), e(expected);
        std::string lineA, lineE;
        // Both texts are read in step, and the number goes up for each pair of equal lines. If the
        // first two lines agree and the third does not, it ends at 3, counted from 1 as editors
        // do. If one text is just the beginning of the other, reading stops at its end and the
        // number is one past the last common line.
        int line = 1;
        while (std::getline(a, lineA) && std::getline(e, lineE) && lineA == lineE)
            ++line;
        FAIL() << "catalogue differs from line " << line << ": got \"" << lineA << "\", expected \"" << lineE
               << "\"; the whole catalogue is in " << (folder / "ElementCatalogue.actual");
    }
}

namespace {

// The values of a simple type of a schema file of the frame, in the order
// the schema lists them.
std::vector<std::string> Enumeration(const std::string& schema, const std::string& type)
{
    // The schema is searched as plain text and not parsed. The type is therefore found only if it
    // is written with the xs: prefix and with name as its first attribute.
    const std::string text = ReadFile(fdttest::SchemaFolder() / schema);
    // The closing quote belongs to the search text, so that a type whose name merely begins with
    // the wanted one is not taken for it.
    const std::size_t start = text.find("<xs:simpleType name=\"" + type + "\"");
    // The end tag bounds the search, since the values of the next type in the file would otherwise
    // be added to this list.
    const std::size_t end = text.find("</xs:simpleType>", start);
    std::vector<std::string> values;
    const std::string marker = "<xs:enumeration value=\"";
    // For an unknown type start is npos, the loop does not run and the list stays empty. After the
    // last value of the file the search gives npos, which is never below end, so the loop stops
    // there too. Each new search begins one character after the previous hit, so no value is taken
    // twice.
    for (std::size_t at = text.find(marker, start); start != std::string::npos && at < end;
         at = text.find(marker, at + 1)) {
        // The marker is 23 characters long. With a hit at 100 the value starts at 123, and if the
        // closing quote is at 126, three characters are taken. References such as &amp; would stay
        // as the schema writes them.
        const std::size_t from = at + marker.size();
        values.push_back(text.substr(from, text.find('"', from) - from));
    }
    return values;
}

// The record is taken by value and stays alive as the parameter while the view on it is read. Just
// the first header.count attributes are named, so unused ones are left out and the result shows
// both the order and the number of the attributes that count.
template <class Record>
std::vector<std::string> AttributeNames(Record element)
{
    const XmlElementView record = element;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < record.header.count; ++i)
        names.push_back(Narrow(record.attributes[i].name));
    return names;
}

// Gives the text of one attribute's value, as XmlValueToText writes it. The attribute is its
// position counted from 0 and is not checked against the record's size, so callers have to pass a
// position that exists.
template <class Record>
std::string Value(Record element, std::size_t attribute)
{
    const XmlElementView record = element;
    CComBSTR text;
    XmlValueToText(record.attributes[attribute].value, text);
    return Narrow(text);
}

}  // namespace

// Written from the schemas, independently of the reviewed catalogue: per
// area a record's tag and attributes as its schema declares them.
TEST(ElementCatalogue, RecordsCarryTheAttributesTheirSchemasDeclare)
{
    // Each record has a type of its own, so a case wraps its construction in a function that
    // returns the names, and a single loop can then go through all cases. The area is there for
    // the failure message only.
    struct Case {
        const char* area;
        std::function<std::vector<std::string>()> attributes;
        std::vector<std::string> expected;
    };
    // The names are compared as a whole list, so a missing, additional or exchanged attribute
    // fails. Prefixes count as well: the HART connect response writes "fdt:tag", while the
    // communication error writes plain "tag".
    const Case cases[] = {
        {"data types: CommunicationError",
         [] { return AttributeNames(CommunicationErrorElement()); },
         {"communicationError", "tag", "errorCode", "descriptor"}},
        {"DP-V1: ConnectResponse (connection and answer groups)",
         [] { return AttributeNames(ConnectResponseElement(1, 2, L"r", L"00")); },
         {"api", "busAddress", "communicationReference", "errorCode"}},
        {"DP-V1: ReadRequest (data record and reference groups)",
         [] { return AttributeNames(ReadRequestElement(1, 2, L"r")); },
         {"slot", "index", "communicationReference"}},
        {"HART: longAddress",
         [] { return AttributeNames(LongAddressElement(1, 2, 3, 4, 5)); },
         {"manufacturerId", "deviceTypeId", "address1", "address2", "address3"}},
        {"HART: ConnectResponse",
         [] { return AttributeNames(HartConnectResponseElement(L"t", 2, 3, L"r")); },
         {"fdt:tag", "preambleCount", "primaryMaster", "communicationReference"}},
        {"channel parameter: dpAddress",
         [] { return AttributeNames(DpAddressElement(1, 2)); },
         {"bitPosition", "bitLength"}},
        {"user message: userMessage",
         [] { return AttributeNames(FDTUserMessageElement(1, 2, 3, L"t", 5, 2)); },
         {"messageType", "messageButtons", "messageDefault", "title", "resultMessage", "resultStatus"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.attributes(), c.expected) << c.area;

    // This tag carries the fdt: prefix and its namespace is x-schema: followed by the schema's
    // file name, whereas the two address tags below have no prefix.
    EXPECT_EQ(Narrow(CommunicationErrorElement().header.tag), "fdt:CommunicationError");
    EXPECT_EQ(Narrow(CommunicationErrorElement().header.nameSpace), "x-schema:FDTDataTypesSchema.xml");
    EXPECT_EQ(Narrow(LongAddressElement(1, 2, 3, 4, 5).header.tag), "LongAddress");
    EXPECT_EQ(Narrow(DpAddressElement(1, 2).header.tag), "DpAddress");
}

// The numbers of the enumerated attributes are the positions of the values
// in the schemas' lists.
TEST(ElementCatalogue, EnumeratedAttributesTakeTheSchemasValuesInOrder)
{
    const std::vector<std::string> errors = Enumeration("FDTDataTypesSchema.xml", "communicationErrorType");
    // The size is asserted before the loop, because a type that is not found gives an empty list,
    // and the loop would then pass without comparing anything.
    ASSERT_EQ(errors.size(), 10u);
    for (std::size_t i = 0; i < errors.size(); ++i)
        EXPECT_EQ(Value(CommunicationErrorElement(static_cast<LONG>(i)), 0), errors[i]) << i;

    // The same check for the device status, with four flags numbered 0 to 3.
    const std::vector<std::string> flags = Enumeration("FDTDataTypesSchema.xml", "statusFlag");
    ASSERT_EQ(flags.size(), 4u);
    for (std::size_t i = 0; i < flags.size(); ++i)
        EXPECT_EQ(Value(DtmDeviceStatusElement(static_cast<LONG>(i)), 0), flags[i]) << i;

    const std::vector<std::string> types = Enumeration("FDTUserMessageSchema.xml", "messageType");
    const std::vector<std::string> buttons = Enumeration("FDTUserMessageSchema.xml", "messageButtons");
    const std::vector<std::string> button = Enumeration("FDTUserMessageSchema.xml", "button");
    // The three sizes are asserted because the loops below run to fixed limits and would read past
    // a shorter list. A schema that gains a value stops the test here, and the loop limit has to
    // grow together with the size.
    ASSERT_EQ(types.size(), 4u);
    ASSERT_EQ(buttons.size(), 6u);
    ASSERT_EQ(button.size(), 8u);
    // The message type is attribute 0. The other numbers move along with it, but only the type is
    // compared, and i stays below 4, which is within all three lists.
    for (LONG i = 0; i < 4; ++i)
        EXPECT_EQ(Value(FDTUserMessageElement(i, i, i, L"t", i, 0), 0), types[static_cast<std::size_t>(i)]) << i;
    // Here the second number varies and the rest stay 0, so attribute 1, the set of buttons,
    // depends on i alone.
    for (LONG i = 0; i < 6; ++i)
        EXPECT_EQ(Value(FDTUserMessageElement(0, i, 0, L"t", 0, 0), 1), buttons[static_cast<std::size_t>(i)]) << i;
    // The default button is attribute 2 and takes its words from the schema type "button", not
    // from "messageButtons". The two lists differ in length, eight against six, so using the wrong
    // one would not go unnoticed.
    for (LONG i = 0; i < 8; ++i)
        EXPECT_EQ(Value(FDTUserMessageElement(0, 0, i, L"t", 0, 0), 2), button[static_cast<std::size_t>(i)]) << i;
}
