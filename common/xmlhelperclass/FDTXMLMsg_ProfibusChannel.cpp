// The PROFIBUS channel parameter document of a process channel, and the
// PROFIBUS device-type and scan identification documents.
#include "common/xmlhelperclass/FDTXMLMsg.h"

#include "common/helperclass/CCriticalSectionLock.h"

namespace {

// Builds channel documents step by step and identification documents in one call each.
// CreateProfibusChannel starts a channel text; the alarm and range calls load it through
// OpenChannelDocument, make the enclosing element if it is missing and hand the longer text back.
// The two identification methods depend on the identification schemas and start from an empty
// document instead of an earlier text. All of them use the shared m_document under the lock, and a
// failed step ends the call before HandOutDocument, which leaves the caller's text unchanged.
constexpr const wchar_t* kChannelPath = L"/def:FDT/def:FDTChannel";
constexpr const wchar_t* kAlarmsPath = L"/def:FDT/def:FDTChannel/fdt:Alarms";
constexpr const wchar_t* kRangesPath = L"/def:FDT/def:FDTChannel/fdt:Ranges";
constexpr const wchar_t* kDeviceIdentificationsPath = L"/def:FDT/def:DeviceIdentifications";

// Support level of the station's own identifications.
constexpr LONG kSpecificSupport = 3;

}  // namespace

// The root gets the channel type with the version in it, then the channel with the address and the
// status information in it. Each parent is created before its children because its path comes from
// CreateElement.
bool FDTXMLMsg::CreateProfibusChannel(FDTChannelElement& channel, FDTChannelTypeElement& channelType,
                                      VersionInformationElement& version, DpAddressElement& address, CComBSTR& document)
{
    CCriticalSectionLock lock(&m_lock);
    StatusInformationElement statusInformation(1);
    CComBSTR channelTypePath;
    CComBSTR channelPath;
    return LoadEmptyDocument(FDT_KIND_PROFIBUS_CHANNEL_PARAMETER) &&
           CreateElement(RootXPath, channelType, channelTypePath) && AppendElement(channelTypePath, version) &&
           CreateElement(RootXPath, channel, channelPath) && AppendElement(channelPath, address) &&
           AppendElement(channelPath, statusInformation) && HandOutDocument(document);
}

bool FDTXMLMsg::AddChannelAlarms(AlarmElement alarm, StaticValueElement staticValue, CComBSTR& document)
{
    CCriticalSectionLock lock(&m_lock);
    AlarmsElement alarms;
    // The first call makes the Alarms element and later calls find it, so alarms from several
    // calls share one container.
    if (!OpenChannelDocument(document) || !EnsureElement(kChannelPath, kAlarmsPath, alarms))
        return false;
    CComBSTR alarmPath;
    return CreateElement(kAlarmsPath, alarm, alarmPath) && AppendElement(alarmPath, staticValue) &&
           HandOutDocument(document);
}

bool FDTXMLMsg::AddChannelRanges(NumberDataElement lowerValue, NumberDataElement upperValue, CComBSTR& document)
{
    CCriticalSectionLock lock(&m_lock);
    RangesElement ranges;
    if (!OpenChannelDocument(document) || !EnsureElement(kChannelPath, kRangesPath, ranges))
        return false;
    // One range per document: a second one makes the range's path select
    // two elements, and its bounds cannot be written.
    RangeElement range;
    LowerRangeElement lowerRange;
    UpperRangeElement upperRange;
    CComBSTR rangePath;
    CComBSTR lowerPath;
    CComBSTR upperPath;
    // Both bounds are made as empty elements, lower before upper, and then get their numbers. When
    // a second range fails here, the caller's text still holds the first one intact.
    return CreateElement(kRangesPath, range, rangePath) && CreateElement(rangePath, lowerRange, lowerPath) &&
           CreateElement(rangePath, upperRange, upperPath) && AppendElement(lowerPath, lowerValue) &&
           AppendElement(upperPath, upperValue) && HandOutDocument(document);
}

// Takes no lock itself; the callers hold it and must keep it until they hand the document out. The
// channel record is read only to prove that the channel element exists, and its values are
// dropped.
bool FDTXMLMsg::OpenChannelDocument(const CComBSTR& document)
{
    FDTChannelElement channel;
    return LoadDocument(FDT_KIND_PROFIBUS_CHANNEL_PARAMETER, document, true) && ReadElement(kChannelPath, channel);
}

// Reads straight into the caller's record, so its content counts only when the result is true,
// after the read values have been converted.
bool FDTXMLMsg::ReadProfibusChannel(CComBSTR document, FDTChannelElement& channel)
{
    CCriticalSectionLock lock(&m_lock);
    if (!LoadDocument(FDT_KIND_PROFIBUS_CHANNEL_PARAMETER, document, true) || !ReadElement(kChannelPath, channel))
        return false;
    channel.ConvertReadValues();
    return true;
}

// Kind 0 writes ten elements per entry; any other kind writes just the bus protocol and the ident
// number and ignores the entry's remaining fields. An empty list still gives a document, with no
// identification in it.
bool FDTXMLMsg::CreateProfibusDeviceTypeIdent(LONG kind, CComBSTR protocolId, XmlDeviceIdentificationList entries,
                                              CComBSTR& document)
{
    if (!m_schemasLoaded || !m_options.identificationSchemas)
        return false;
    CCriticalSectionLock lock(&m_lock);
    DeviceIdentificationsElement identifications(protocolId);
    if (!LoadEmptyDocument(FDT_KIND_PROFIBUS_DEVICE_TYPE_IDENT) || !AppendElement(RootXPath, identifications))
        return false;
    // Every kind but I&M takes the DP way, with the texts of its own kind.
    const bool im = kind == 0;
    const CComBSTR tag = DeviceIdentificationElement::TagText(kind);
    CComBSTR entryPath(kDeviceIdentificationsPath);
    entryPath += L"/def:";
    entryPath += tag;
    // One path serves all entries, because each identification is appended at the end. After the
    // second append [last()] selects the second one, so the children go to the entry just made.
    entryPath += L"[last()]";
    T_DEVICE_IDENTIFICATION entry;
    for (int mode = XmlDeviceIdentificationList::First; entries.GetEntry(mode, &entry);
         mode = XmlDeviceIdentificationList::Next) {
        DeviceIdentificationElement identification(kind, kSpecificSupport);
        IdBusProtocolElement busProtocol(kind);
        if (!AppendElement(kDeviceIdentificationsPath, identification))
            return false;
        if (!im) {
            IdTypeIDTextElement identNumber(entry.identNumber);
            // Here the bus protocol comes before the ident number; the I&M list below has them the
            // other way round.
            if (!AppendElement(entryPath, busProtocol) || !AppendElement(entryPath, identNumber))
                return false;
            continue;
        }
        IdTypeIDElement identNumber(entry.identNumber);
        ManufacturerIdElement manufacturerId(entry.manufacturerId);
        OrderIdElement orderId(entry.orderId);
        IdHardwareRevisionElement hardwareRevision(entry.hardwareRevision);
        IdSoftwareRevisionElement softwareRevision(entry.softwareRevision);
        ProfileIDElement profileId(entry.profileId);
        ProfileSpecificTypeElement profileSpecificType(entry.profileSpecificType);
        ImVersionElement imVersion(entry.imVersion);
        ImSupportedElement imSupported(entry.imSupported);
        // AppendElements writes in list order and stops at the first failure, so the order in the
        // braces is the order in the document.
        if (!AppendElements(entryPath, {identNumber, busProtocol, manufacturerId, orderId, hardwareRevision,
                                        softwareRevision, profileId, profileSpecificType, imVersion, imSupported}))
            return false;
    }
    return HandOutDocument(document);
}

// Describes one module per document. Beyond the ten I&M elements of a device type it writes the
// slave address, serial number, tag function and tag location, fourteen in all. The result state
// belongs to the enclosing element, not to the module.
bool FDTXMLMsg::CreateProfibusScanIdent(CComBSTR protocolId, LONG resultState, T_SCAN_MODULE_INFO module,
                                        CComBSTR& document)
{
    if (!m_schemasLoaded || !m_options.identificationSchemas)
        return false;
    CCriticalSectionLock lock(&m_lock);
    ScanIdentificationsElement identifications(protocolId, resultState);
    ScanIdentificationIMElement identification;
    CComBSTR identificationsPath;
    CComBSTR identificationPath;
    if (!LoadEmptyDocument(FDT_KIND_PROFIBUS_SCAN_IDENT) ||
        !CreateElement(RootXPath, identifications, identificationsPath) ||
        !CreateElement(identificationsPath, identification, identificationPath))
        return false;
    IdAddressElement slaveAddress(module.slaveAddress);
    IdTypeIDElement identNumber(module.identNumber);
    // Kind 0 is the one CreateProfibusDeviceTypeIdent treats as I&M. The scan document is written
    // for that kind alone, so the caller passes none.
    IdBusProtocolElement busProtocol(0);
    ManufacturerIdElement manufacturerId(module.manufacturerId);
    OrderIdElement orderId(module.orderId);
    IdHardwareRevisionElement hardwareRevision(module.hardwareRevision);
    IdSoftwareRevisionElement softwareRevision(module.softwareRevision);
    ProfileIDElement profileId(module.profileId);
    ProfileSpecificTypeElement profileSpecificType(module.profileSpecificType);
    IdSerialNumberElement serialNumber(module.serialNumber);
    ImVersionElement imVersion(module.imVersion);
    TagFunctionElement tagFunction(module.tagFunction);
    TagLocationElement tagLocation(module.tagLocation);
    ImSupportedElement imSupported(module.imSupported);
    return AppendElements(identificationPath, {slaveAddress, identNumber, busProtocol, manufacturerId, orderId,
                                               hardwareRevision, softwareRevision, profileId, profileSpecificType,
                                               serialNumber, imVersion, tagFunction, tagLocation, imSupported}) &&
           HandOutDocument(document);
}
