// The FF H1 network-management data of a device in its parameter document:
// one management VFD with its system-management and network-management
// parts, written with fixed initial values except for the device id, the
// PD tag, the node address and the link, which can be read and changed
// later.
#include "common/xmlhelperclass/FDTXMLMsg.h"

#include <initializer_list>
#include <string>

#include "common/helperclass/CCriticalSectionLock.h"
#include "common/xmlhelperclass/XMLDoc.h"
#include "common/xmlhelperclass/XmlValueCopy.h"

namespace {

// The management elements belong to the management schema, which the
// parameter document's prefixes do not name: below UserDefinedBus every
// element is reached by its position among its parent's children.
constexpr const wchar_t* kUserDefinedBusPath = L"/def:FDT/def:DtmDevice/def:BusInformation/def:UserDefinedBus";
// The steps lead through the VFD list, the VFD, its SMIB and the third child there, the address
// assignment. The step for the SMIB has no position, so it fits the NMIB as well; the SMIB has to
// stay the first child of the VFD for the device id to be the first match.
constexpr const wchar_t* kDeviceIdOffset = L"/*/*/*/*[3]/*[1]";
// Same way as the device id, one sibling further on. AddFFH1AddressAssignment fixes these two
// positions.
constexpr const wchar_t* kPdTagOffset = L"/*/*/*/*[3]/*[2]";
// Second child of the VFD is the NMIB, its third is the DlmeBasic element, the second there is the
// info element, and the fourth in that is ThisNode. Reordering a list in AddFFH1Nmib or
// AddFFH1DlmeBasic means changing this path too.
constexpr const wchar_t* kThisNodeOffset = L"/*/*/*[2]/*[3]/*[2]/*[4]";
// ThisLink follows ThisNode directly. The ThisLink elements in the link settings lie on other
// paths and are not read or changed through this one.
constexpr const wchar_t* kThisLinkOffset = L"/*/*/*[2]/*[3]/*[2]/*[5]";
// Texts the management data start with where they hold octets.
constexpr const wchar_t* kNoOctets = L"00";

std::wstring Child(const std::wstring& parent, int position)
{
    return parent + L"/*[" + std::to_wstring(position) + L"]";
}

// Appends the elements in order as the last children of the one node the
// parent path selects; false at the first that cannot be created.
bool InsertUnder(XMLDoc& xmlDoc, const std::wstring& parent, std::initializer_list<XmlElementView> elements)
{
    for (XmlElementView element : elements) {
        // createNode hands back the path of the new element. It is dropped here, because the
        // functions below reach their elements by position.
        CComBSTR path;
        if (xmlDoc.createNode(parent.c_str(), element, path) != XMLDoc::Success)
            return false;
    }
    return true;
}

// The SM agent holds nothing but values, so one call fills it. The same pattern serves the other
// groups: records first, then one list whose order is the order in the document.
bool AddFFH1SmAgent(XMLDoc& xmlDoc, const std::wstring& smAgent)
{
    SmSupportElement smSupport(kNoOctets);
    T1Element t1(0);
    T2Element t2(0);
    T3Element t3(0);
    return InsertUnder(xmlDoc, smAgent, {smSupport, t1, t2, t3});
}

// All entries are leaves directly below the sync element, so none of them is needed as a parent
// later.
bool AddFFH1SyncAndScheduling(XMLDoc& xmlDoc, const std::wstring& sync)
{
    CurrentTimeElement currentTime(kNoOctets);
    LocalTimeDiffElement localTimeDiff(0);
    ApplicationClockSyncIntervalElement clockSyncInterval(0, 0);
    TimeLastReceivedElement timeLastReceived(kNoOctets);
    PrimaryApplicationTimePublisherElement primaryPublisher(0);
    TimePublisherAddressElement publisherAddress(0);
    MacrocycleDurationElement macrocycle(0);
    return InsertUnder(xmlDoc, sync,
                       {currentTime, localTimeDiff, clockSyncInterval, timeLastReceived, primaryPublisher,
                        publisherAddress, macrocycle});
}

// The order is part of the format the readers rely on: ReadFFH1Addresses finds the device id as
// the first child and the PD tag as the second. A new element has to go behind these two.
bool AddFFH1AddressAssignment(XMLDoc& xmlDoc, const std::wstring& assignment, const CComBSTR& deviceId,
                              const CComBSTR& pdTag)
{
    DeviceIdElement id(deviceId);
    PdTagElement tag(pdTag);
    OperationalPowerupElement powerup(0);
    return InsertUnder(xmlDoc, assignment, {id, tag, powerup});
}

// The entry must be in place before its values, because Child(vfdList, 1) selects it only once it
// exists. The && keeps that order and stops at the first failure.
bool AddFFH1VfdList(XMLDoc& xmlDoc, const std::wstring& vfdList)
{
    VfdRefEntryElement entry;
    VfdRefElement vfdRef(0);
    VfdTagElement vfdTag(L"");
    return InsertUnder(xmlDoc, vfdList, {entry}) && InsertUnder(xmlDoc, Child(vfdList, 1), {vfdRef, vfdTag});
}

// Three levels are written from the outside in: the version and the entry list, one start entry in
// the list, then the values of that entry.
bool AddFFH1FbSchedule(XMLDoc& xmlDoc, const std::wstring& schedule)
{
    VersionElement version(kNoOctets, 0);
    ListOfFbStartEntriesElement startEntries;
    FbStartEntryElement startEntry;
    StartTimeOffsetElement startTimeOffset(0, 0);
    FbObjectIndexElement objectIndex(0, 0);
    VfdRefElement vfdRef(0);
    // The list is the second child, behind the version. The path is used only after the first
    // InsertUnder has created both.
    const std::wstring entries = Child(schedule, 2);
    return InsertUnder(xmlDoc, schedule, {version, startEntries}) && InsertUnder(xmlDoc, entries, {startEntry}) &&
           InsertUnder(xmlDoc, Child(entries, 1), {startTimeOffset, objectIndex, vfdRef});
}

// Creates the SMIB and its five groups as empty elements first, then fills each by its position.
// The numbers 1 to 5 in the calls follow the order of the list in the second InsertUnder, so both
// have to be changed together.
bool AddFFH1Smib(XMLDoc& xmlDoc, const std::wstring& vfd, const CComBSTR& deviceId, const CComBSTR& pdTag)
{
    SMIBElement smib;
    SmAgentElement smAgent;
    SyncAndSchedulingElement sync;
    AddressAssignmentElement assignment;
    VfdListElement vfdList(1);
    FbScheduleElement schedule;
    // Holds only if the VFD has no children yet, which is why this function runs before
    // AddFFH1Nmib.
    const std::wstring smibPath = Child(vfd, 1);
    return InsertUnder(xmlDoc, vfd, {smib}) &&
           InsertUnder(xmlDoc, smibPath, {smAgent, sync, assignment, vfdList, schedule}) &&
           AddFFH1SmAgent(xmlDoc, Child(smibPath, 1)) && AddFFH1SyncAndScheduling(xmlDoc, Child(smibPath, 2)) &&
           AddFFH1AddressAssignment(xmlDoc, Child(smibPath, 3), deviceId, pdTag) &&
           AddFFH1VfdList(xmlDoc, Child(smibPath, 4)) && AddFFH1FbSchedule(xmlDoc, Child(smibPath, 5));
}

// All values sit one level deeper, in the capabilities element, which is the sole child and
// therefore has position 1.
bool AddFFH1StackMgmt(XMLDoc& xmlDoc, const std::wstring& stackMgmt)
{
    StackCapabilitiesElement capabilities;
    FasArTypesAndRolesSupportedElement arTypes(0);
    MaxDlsapAddressesSupportedElement maxDlsap(0);
    MaxDlcepAddressesSupportedElement maxDlcep(0);
    DlcepDeliveryFeaturesSupportedElement deliveryFeatures(0);
    VersionOfNmSpecSupportedElement nmSpecVersion(L"");
    AgentFunctionsSupportedElement agentFunctions(0);
    FmsFeaturesSupportedElement fmsFeatures(L"");
    return InsertUnder(xmlDoc, stackMgmt, {capabilities}) &&
           InsertUnder(xmlDoc, Child(stackMgmt, 1),
                       {arTypes, maxDlsap, maxDlcep, deliveryFeatures, nmSpecVersion, agentFunctions, fmsFeatures});
}

// Fills the list in two stages: the characteristics at position 2, then one static entry at
// position 3. The list control in front is a leaf but still counts as position 1.
bool AddFFH1VcrList(XMLDoc& xmlDoc, const std::wstring& vcrList)
{
    ListControlElement listControl(0);
    ListCharacteristicsElement characteristics;
    ListOfVcrStaticEntriesElement staticEntries(1);
    // All three children are created before any is filled. Were the characteristics filled first
    // and the entries added later, the positions would be the same, but a failure would leave a
    // different partial document.
    if (!InsertUnder(xmlDoc, vcrList, {listControl, characteristics, staticEntries}))
        return false;
    VersionElement version(kNoOctets, 0);
    MaxEntriesElement maxEntries(0);
    NumPermanentEntriesElement permanentEntries(0);
    NumCurrentlyConfiguredElement currentlyConfigured(0);
    FirstUnconfiguredEntryElement firstUnconfigured(0);
    DynamicsSupportedFlagElement dynamicsSupported(0);
    StatisticsSupportedElement statisticsSupported(0);
    NumOfStatisticsEntriesElement statisticsEntries(0);
    if (!InsertUnder(xmlDoc, Child(vcrList, 2),
                     {version, maxEntries, permanentEntries, currentlyConfigured, firstUnconfigured, dynamicsSupported,
                      statisticsSupported, statisticsEntries}))
        return false;
    const std::wstring entries = Child(vcrList, 3);
    VcrStaticEntryElement entry;
    FasArTypeAndRoleElement arTypeAndRole(0);
    FasDllLocalAddrElement localAddr(0);
    FasDllConfiguredRemoteAddrElement remoteAddr(0);
    FasDllSDAPElement sdap(0);
    FasDllMaxConfirmDelayOnConnectElement delayOnConnect(0);
    FasDllMaxConfirmDelayOnDataElement delayOnData(0);
    FasDllMaxDlsduSizeElement maxDlsduSize(0);
    FasDllResidualActivitySupportedElement residualActivity(0);
    FasDllTimelinessClassElement timelinessClass(0);
    FasDllPublisherTimeWindowSizeElement publisherWindow(0);
    FasDllPublisherSynchronizingDlcepElement publisherDlcep(0);
    FasDllSubscriberTimeWindowSizeElement subscriberWindow(0);
    FasDllSubscriberSynchronizingDlcepElement subscriberDlcep(0);
    FmsVfdIdElement vfdId(0);
    FmsMaxOutstandingServicesCallingElement servicesCalling(0);
    FmsMaxOutstandingServicesCalledElement servicesCalled(0);
    FmsFeaturesSupportedElement fmsFeatures(L"");
    // One entry is created and then filled with start values. The paths nest: position 1 of the
    // entry list is the new entry, and the values become its children.
    return InsertUnder(xmlDoc, entries, {entry}) &&
           InsertUnder(xmlDoc, Child(entries, 1),
                       {arTypeAndRole, localAddr, remoteAddr, sdap, delayOnConnect, delayOnData, maxDlsduSize,
                        residualActivity, timelinessClass, publisherWindow, publisherDlcep, subscriberWindow,
                        subscriberDlcep, vfdId, servicesCalling, servicesCalled, fmsFeatures});
}

// The node address and the link are the only values here that come from the caller; the rest start
// at fixed values. Both go into the info element, the second child.
bool AddFFH1DlmeBasic(XMLDoc& xmlDoc, const std::wstring& dlmeBasic, LONG nodeAddress, LONG link)
{
    DlmeBasicCharacteristicsElement characteristics;
    DlmeBasicInfoElement info;
    VersionElement version(kNoOctets, 0);
    BasicStatisticsSupportedFlagElement statisticsSupported(0);
    DlOperatFunctionalClassElement functionalClass(0);
    DlDeviceConformanceElement conformance(0);
    SlotTimeElement slotTime(0);
    PerDlpduPhlOverheadElement phlOverhead(0);
    MaxResponseDelayElement maxResponseDelay(0);
    ThisNodeElement thisNode(nodeAddress);
    ThisLinkElement thisLink(link);
    MinInterPduDelayElement minInterPduDelay(0);
    TimeSyncClassElement timeSyncClass(0);
    PreambleExtensionElement preambleExtension(0);
    PostTransGapExtensionElement postTransGapExtension(0);
    MaxInterChanSignalSkewElement signalSkew(0);
    // Characteristics and info have to be created together before either is filled, so that
    // positions 1 and 2 are settled. In the last list, ThisNode must stay fourth and ThisLink
    // fifth, as kThisNodeOffset and kThisLinkOffset expect.
    return InsertUnder(xmlDoc, dlmeBasic, {characteristics, info}) &&
           InsertUnder(xmlDoc, Child(dlmeBasic, 1), {version, statisticsSupported, functionalClass, conformance}) &&
           InsertUnder(xmlDoc, Child(dlmeBasic, 2),
                       {slotTime, phlOverhead, maxResponseDelay, thisNode, thisLink, minInterPduDelay, timeSyncClass,
                        preambleExtension, postTransGapExtension, signalSkew});
}

// Fills the info element that AddFFH1DlmeLinkMaster has already created; the path passed in must
// select exactly that one.
bool AddFFH1DlmeLinkMasterInfo(XMLDoc& xmlDoc, const std::wstring& info)
{
    MaxSchedulingOverheadElement schedulingOverhead(0);
    DefMinTokenDelegTimeElement minTokenDelegTime(0);
    DefTokenHoldTimeElement tokenHoldTime(0);
    TargetTokenRotTimeElement tokenRotTime(0);
    LinkMaintTokHoldTimeElement maintTokHoldTime(0);
    TimeDistributionPeriodElement distributionPeriod(0);
    MaximumInactivityToClaimLasDelayElement inactivityDelay(0);
    LasDatabaseStatusSpduDistributionPeriodElement spduPeriod(0);
    return InsertUnder(xmlDoc, info,
                       {schedulingOverhead, minTokenDelegTime, tokenHoldTime, tokenRotTime, maintTokHoldTime,
                        distributionPeriod, inactivityDelay, spduPeriod});
}

// The link settings, all 0, of the current and of the configured settings.
bool AddFFH1LinkSettings(XMLDoc& xmlDoc, const std::wstring& settingsParent)
{
    // The values are wrapped in a settings element of their own below the parent passed in, so
    // they end up two levels below it.
    DlmeLinkSettingsElement settings;
    SlotTimeElement slotTime(0);
    PerDlpduPhlOverheadElement phlOverhead(0);
    MaxResponseDelayElement maxResponseDelay(0);
    FirstUnpolledNodeIdElement firstUnpolled(0);
    // Stays 0 even when AddFFH1Management is given a link; that value goes into the basic info
    // alone.
    ThisLinkElement thisLink(0);
    MinInterPduDelayElement minInterPduDelay(0);
    NumConsecUnpolledNodeIdElement consecUnpolled(0);
    PreambleExtensionElement preambleExtension(0);
    PostTransGapExtensionElement postTransGapExtension(0);
    MaxInterChanSignalSkewElement signalSkew(0);
    TimeSyncClassElement timeSyncClass(0);
    return InsertUnder(xmlDoc, settingsParent, {settings}) &&
           InsertUnder(xmlDoc, Child(settingsParent, 1),
                       {slotTime, phlOverhead, maxResponseDelay, firstUnpolled, thisLink, minInterPduDelay,
                        consecUnpolled, preambleExtension, postTransGapExtension, signalSkew, timeSyncClass});
}

bool AddFFH1CurrentLinkSettings(XMLDoc& xmlDoc, const std::wstring& current)
{
    return AddFFH1LinkSettings(xmlDoc, current);
}

bool AddFFH1ConfiguredLinkSettings(XMLDoc& xmlDoc, const std::wstring& configured)
{
    return AddFFH1LinkSettings(xmlDoc, configured);
}

// The first five children are leaves and the last three are containers, which explains why filling
// starts at position 6. A leaf added in front would shift the positions 6, 7 and 8 in the calls
// below.
bool AddFFH1DlmeLinkMaster(XMLDoc& xmlDoc, const std::wstring& linkMaster)
{
    DlmeLinkMasterCapabilitiesElement capabilities(0);
    PrimaryLinkMasterFlagElement primaryFlag(0);
    LiveListStatusArrayElement liveList(kNoOctets);
    MaxTokenHoldTimeElement maxTokenHoldTime(kNoOctets);
    BootOperatFunctionalClassElement bootClass(0);
    DlmeLinkMasterInfoElement info;
    DlmeCurrentLinkSettingsElement current;
    DlmeConfiguredLinkSettingsElement configured;
    return InsertUnder(xmlDoc, linkMaster,
                       {capabilities, primaryFlag, liveList, maxTokenHoldTime, bootClass, info, current, configured}) &&
           AddFFH1DlmeLinkMasterInfo(xmlDoc, Child(linkMaster, 6)) &&
           AddFFH1CurrentLinkSettings(xmlDoc, Child(linkMaster, 7)) &&
           AddFFH1ConfiguredLinkSettings(xmlDoc, Child(linkMaster, 8));
}

// Position 1, the activation, is a leaf. The characteristics at 2 take their values directly,
// while the lists at 3 and 4 each get one element.
bool AddFFH1LinkScheduleList(XMLDoc& xmlDoc, const std::wstring& scheduleList)
{
    LinkScheduleActivationElement activation(L"");
    LinkScheduleListCharacteristicsElement characteristics;
    ListOfScheduleDescriptorsElement descriptors(1);
    ListOfScheduleDomainsElement domains(1);
    NumOfSchedulesElement schedules(0);
    NumOfSubSchedulesPerScheduleElement subSchedules(0);
    ActiveScheduleVersionElement activeVersion(L"");
    ActiveScheduleOdIndexElement activeOdIndex(0);
    ActiveScheduleStartingTimeElement startingTime(kNoOctets);
    ScheduleDescriptorElement descriptor;
    VersionElement version(kNoOctets, 0);
    MacrocycleDurationElement macrocycle(0);
    TimeResolutionElement timeResolution(0);
    ScheduleDomainElement domain(L"");
    // Kept in a variable because it is used twice: as the parent of the descriptor and, with
    // position 1 added, as the path of the descriptor itself.
    const std::wstring descriptorsPath = Child(scheduleList, 3);
    return InsertUnder(xmlDoc, scheduleList, {activation, characteristics, descriptors, domains}) &&
           InsertUnder(xmlDoc, Child(scheduleList, 2),
                       {schedules, subSchedules, activeVersion, activeOdIndex, startingTime}) &&
           InsertUnder(xmlDoc, descriptorsPath, {descriptor}) &&
           InsertUnder(xmlDoc, Child(descriptorsPath, 1), {version, macrocycle, timeResolution}) &&
           InsertUnder(xmlDoc, Child(scheduleList, 4), {domain});
}

// The channel states come first as a leaf, so the two containers are at positions 2 and 3, not 1
// and 2.
bool AddFFH1PlmeBasic(XMLDoc& xmlDoc, const std::wstring& plmeBasic)
{
    ChannelStatesElement channelStates(kNoOctets);
    PlmeBasicCharacteristicsElement characteristics;
    PlmeBasicInfoElement info;
    ChannelStatisticsSupportedElement statisticsSupported(0);
    MediumAndDataRatesSupportedElement dataRates(kNoOctets);
    IecVersionElement iecVersion(L"");
    NumOfChannelsElement channels(0);
    PowerModeElement powerMode(0);
    InterfaceModeElement interfaceMode(0);
    LoopBackModeElement loopBackMode(0);
    XmitEnabledElement xmitEnabled(0);
    RcvEnabledElement rcvEnabled(0);
    PreferredReceiveChannelElement receiveChannel(0);
    MediaTypeSelectedElement mediaType(0);
    ReceiveSelectElement receiveSelect(0);
    return InsertUnder(xmlDoc, plmeBasic, {channelStates, characteristics, info}) &&
           InsertUnder(xmlDoc, Child(plmeBasic, 2),
                       {statisticsSupported, dataRates, iecVersion, channels, powerMode}) &&
           InsertUnder(
               xmlDoc, Child(plmeBasic, 3),
               {interfaceMode, loopBackMode, xmitEnabled, rcvEnabled, receiveChannel, mediaType, receiveSelect});
}

// Counterpart of AddFFH1Smib for the network-management part, and dependent on it: the NMIB is
// appended behind the SMIB and so becomes the second child of the VFD. Called on an empty VFD, it
// would become the first, and the path for position 2 would select nothing.
bool AddFFH1Nmib(XMLDoc& xmlDoc, const std::wstring& vfd, LONG nodeAddress, LONG link)
{
    NMIBElement nmib;
    StackMgmtElement stackMgmt;
    VcrListElement vcrList;
    DlmeBasicElement dlmeBasic;
    DlmeLinkMasterElement linkMaster;
    LinkScheduleListElement scheduleList;
    DlmeBridgeElement bridge;
    PlmeBasicElement plmeBasic;
    const std::wstring nmibPath = Child(vfd, 2);
    // The bridge element is the sixth child and stays empty, hence the step from position 5 to 7.
    // It must still be written, or PlmeBasic would move up to position 6.
    return InsertUnder(xmlDoc, vfd, {nmib}) &&
           InsertUnder(xmlDoc, nmibPath,
                       {stackMgmt, vcrList, dlmeBasic, linkMaster, scheduleList, bridge, plmeBasic}) &&
           AddFFH1StackMgmt(xmlDoc, Child(nmibPath, 1)) && AddFFH1VcrList(xmlDoc, Child(nmibPath, 2)) &&
           AddFFH1DlmeBasic(xmlDoc, Child(nmibPath, 3), nodeAddress, link) &&
           AddFFH1DlmeLinkMaster(xmlDoc, Child(nmibPath, 4)) && AddFFH1LinkScheduleList(xmlDoc, Child(nmibPath, 5)) &&
           AddFFH1PlmeBasic(xmlDoc, Child(nmibPath, 7));
}

}  // namespace

// Takes the link before the node address, whereas AddFFH1Nmib takes them the other way round. Both
// are LONG, so the compiler does not notice a swap. The document is read from the parameter and
// handed back through it once all parts are in.
bool FDTXMLMsg::AddFFH1Management(CComBSTR deviceId, CComBSTR pdTag, LONG link, LONG nodeAddress, CComBSTR& document)
{
    CCriticalSectionLock lock(&m_lock);
    if (!LoadDocument(FDT_KIND_DTM_PARAMETER, document, true))
        return false;
    BusInformationElement busInformation;
    UserDefinedBusElement userDefinedBus;
    ListOfH1NmaVfdsElement vfds(1);
    H1NmaVfdElement vfd;
    const std::wstring bus = kUserDefinedBusPath;
    // Each element is the parent in the next path, so the order is fixed. Below UserDefinedBus the
    // star stands for the VFD list just created. The paths give no position for BusInformation or
    // UserDefinedBus and so count on the device having one of each.
    if (!AppendElement(L"//def:DtmDevice", busInformation) ||
        !AppendElement(L"/def:FDT/def:DtmDevice/def:BusInformation", userDefinedBus) ||
        !AppendElement(bus.c_str(), vfds) || !AppendElement((bus + L"/*").c_str(), vfd))
        return false;
    // The first star is the VFD list, the second the VFD in it.
    const std::wstring vfdPath = bus + L"/*/*";
    // The SMIB has to be written first: it must be child 1 and the NMIB child 2, both for the
    // functions called here and for the offsets used when reading.
    return AddFFH1Smib(*m_document, vfdPath, deviceId, pdTag) && AddFFH1Nmib(*m_document, vfdPath, nodeAddress, link) &&
           HandOutDocument(document);
}

// Reads in the order PD tag, device id, node address, link, which is not the order of the
// parameters. If the PD tag is missing, none of the four outputs is set; if the device id is
// missing, the node address and the link keep what the caller had in them.
bool FDTXMLMsg::ReadFFH1Addresses(CComBSTR document, CComBSTR& deviceId, CComBSTR& pdTag, ULONG& link,
                                  ULONG& nodeAddress)
{
    CCriticalSectionLock lock(&m_lock);
    if (!LoadDocument(FDT_KIND_DTM_PARAMETER, document, true))
        return false;
    const std::wstring bus = kUserDefinedBusPath;
    PdTagElement tag(L"");
    if (!ReadElement((bus + kPdTagOffset).c_str(), tag))
        return false;
    pdTag = XmlTextValue(tag.attributes[0]);
    // Each value read is handed out, found or not; the next one is read
    // only when the one before was found.
    DeviceIdElement id(L"");
    const bool idFound = ReadElement((bus + kDeviceIdOffset).c_str(), id);
    deviceId = XmlTextValue(id.attributes[0]);
    if (!idFound)
        return false;
    ThisNodeElement thisNode(0);
    const bool nodeFound = ReadElement((bus + kThisNodeOffset).c_str(), thisNode);
    // The value is turned into an unsigned 32-bit number before XmlLongValue takes it out of the
    // attribute.
    thisNode.attributes[0].ConvertTo(VT_UI4);
    nodeAddress = static_cast<ULONG>(XmlLongValue(thisNode.attributes[0]));
    if (!nodeFound)
        return false;
    ThisLinkElement thisLink(0);
    const bool linkFound = ReadElement((bus + kThisLinkOffset).c_str(), thisLink);
    thisLink.attributes[0].ConvertTo(VT_UI4);
    link = static_cast<ULONG>(XmlLongValue(thisLink.attributes[0]));
    return linkFound;
}

// Changes the node address in place and leaves the other management data alone. It uses the same
// path as ReadFFH1Addresses, so after setting 20 a read of the returned document gives 20. The
// document is handed out only if the update succeeded.
bool FDTXMLMsg::SetFFH1ThisNode(BYTE nodeAddress, CComBSTR& document)
{
    CCriticalSectionLock lock(&m_lock);
    ThisNodeElement thisNode(nodeAddress);
    // The first part is made a std::wstring because two plain character pointers cannot be joined
    // with a plus.
    const std::wstring path = std::wstring(kUserDefinedBusPath) + kThisNodeOffset;
    return LoadDocument(FDT_KIND_DTM_PARAMETER, document, true) &&
           m_document->updateNode(path.c_str(), thisNode) == XMLDoc::Success && HandOutDocument(document);
}
