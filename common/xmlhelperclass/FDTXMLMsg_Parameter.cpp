// The documents in which a DTM describes itself to the frame: information
// (its device types), protocols (of a channel) and parameters (its data
// set's device type, tag, channel references, exported variables, bus
// address and internal topology).
#include "common/xmlhelperclass/FDTXMLMsg.h"

#include <string>

#include "common/helperclass/CCriticalSectionLock.h"
#include "common/xmlhelperclass/XMLDoc.h"
#include "common/xmlhelperclass/XPathEnhancer.h"

namespace {

// Writes and reads the documents in which a DTM describes itself, with the parameter document
// built up step by step. CreateDtmParameter sets the root's states and makes the device type and
// DtmDevice elements; later calls load that text into the shared m_document, work on or below
// these nodes and hand the changed text back. In the same way CreateDtmInformation comes before
// AddInformationDeviceIcon. The lock spans loading, changing and handing out, since calls on one
// object use the same working document. A failure before HandOutDocument leaves the caller's text
// unchanged, so half-written content does not reach it.
constexpr const wchar_t* kDtmDevicePath = L"/def:FDT/def:DtmDevice";
constexpr const wchar_t* kChannelReferencesPath = L"/def:FDT/def:DtmDevice/fdt:ChannelReferences";
constexpr const wchar_t* kParameterDeviceTypePath = L"/def:FDT/fdt:DtmDeviceType";
constexpr const wchar_t* kInternalTopologyPath = L"/def:FDT/def:DtmDevice/def:InternalTopology";
constexpr const wchar_t* kMasterSlaveBusPath = L"//def:MasterSlaveBus[@busAddress]";
constexpr const wchar_t* kSlaveAddressPath = L"//def:SlaveAddress[@slaveAddress]";

}  // namespace

bool FDTXMLMsg::CreateDtmInformation(T_VERSION_INFO version, XmlDeviceTypeList deviceTypes, LONG fdtVersion,
                                     CComBSTR& document)
{
    CCriticalSectionLock lock(&m_lock);
    if (!LoadEmptyDocument(FDT_KIND_DTM_INFORMATION))
        return false;
    DtmInfoElement info;
    FDTVersionElement fdtVersionElement(fdtVersion);
    VersionInformationElement versionInformation(version.name, version.vendor, version.version, version.date);
    DtmDeviceTypesElement deviceTypesElement;
    CComBSTR infoPath;
    CComBSTR deviceTypesPath;
    // The call order is the order of the children in DtmInfo: FDT version, version information,
    // device types. Both path variables are filled by CreateElement and are usable only once it
    // has succeeded.
    if (!CreateElement(RootXPath, info, infoPath) || !AppendElement(infoPath, fdtVersionElement) ||
        !AppendElement(infoPath, versionInformation) || !CreateElement(infoPath, deviceTypesElement, deviceTypesPath))
        return false;
    T_DEVICE_TYPE_INFO deviceType;
    for (int mode = XmlDeviceTypeList::First; deviceTypes.GetEntry(mode, &deviceType); mode = XmlDeviceTypeList::Next) {
        if (!AddDtmDeviceType(*m_document, deviceTypesPath, deviceType))
            return false;
    }
    return HandOutDocument(document);
}

// Gives the same icon to each device type in the document. A document without device types is
// handed out as it is and counts as success, while AddParameterDeviceIcon fails in that case.
bool FDTXMLMsg::AddInformationDeviceIcon(CComBSTR iconPath, CComBSTR& document)
{
    CCriticalSectionLock lock(&m_lock);
    if (!LoadDocument(FDT_KIND_DTM_INFORMATION, document, true))
        return false;
    // XPath positions start at 1. With three device types i runs through 1, 2 and 3, and the
    // missing [4] ends the loop. The icons go below the device types and do not add to their
    // number, so the loop comes to an end.
    for (int i = 1;; ++i) {
        const std::wstring deviceTypePath =
            L"/def:FDT/def:DtmInfo/def:DtmDeviceTypes/fdt:DtmDeviceType[" + std::to_wstring(i) + L"]";
        if (!NodeExists(deviceTypePath.c_str()))
            break;
        DeviceIconElement icon(iconPath);
        if (!AppendElement(deviceTypePath.c_str(), icon))
            return false;
    }
    return HandOutDocument(document);
}

// Both protocols are LONG and are passed on in this order, so swapped arguments compile and
// exchange the two roles.
bool FDTXMLMsg::CreateProtocols(LONG requiredProtocol, LONG supportedProtocol, CComBSTR& document)
{
    CCriticalSectionLock lock(&m_lock);
    return LoadEmptyDocument(FDT_KIND_DTM_PROTOCOLS) &&
           AddBusCategories(*m_document, RootXPath, requiredProtocol, supportedProtocol) && HandOutDocument(document);
}

bool FDTXMLMsg::CreateDtmParameter(CComBSTR tag, T_DEVICE_TYPE_INFO deviceType, LONG storageState, LONG dataSetState,
                                   CComBSTR& document)
{
    CCriticalSectionLock lock(&m_lock);
    if (!LoadEmptyDocument(FDT_KIND_DTM_PARAMETER))
        return false;
    FDTElement root(storageState, dataSetState);
    // The root is already part of the empty document, so its two states are set by an update;
    // appending would put a second element below it.
    if (m_document->updateNode(RootXPath, root) != XMLDoc::Success)
        return false;
    if (!AddDtmDeviceType(*m_document, RootXPath, deviceType))
        return false;
    // The device follows the device type directly below the root, which is where kDtmDevicePath
    // and kParameterDeviceTypePath look for the two in later calls.
    DtmDeviceElement device(tag);
    return AppendElement(RootXPath, device) && HandOutDocument(document);
}

bool FDTXMLMsg::AddChannelReference(CComBSTR channelId, CComBSTR& document)
{
    CCriticalSectionLock lock(&m_lock);
    if (!LoadDocument(FDT_KIND_DTM_PARAMETER, document, true))
        return false;
    // Holds the fixed path in case the container exists; otherwise CreateElement replaces it with
    // the path of the new one, and the append below works for both. The path is absolute, so the
    // ChannelReferences elements of modules inside the internal topology are not mistaken for this
    // one.
    CComBSTR referencesPath(kChannelReferencesPath);
    if (!NodeExists(referencesPath)) {
        ChannelReferencesElement references;
        if (!CreateElement(kDtmDevicePath, references, referencesPath))
            return false;
    }
    ChannelReferenceElement reference(channelId);
    return AppendElement(referencesPath, reference) && HandOutDocument(document);
}

bool FDTXMLMsg::AddParameterDeviceIcon(CComBSTR iconPath, CComBSTR& document)
{
    CCriticalSectionLock lock(&m_lock);
    // The device type must have been written by CreateDtmParameter; without it the call fails
    // instead of returning a text that lacks the icon.
    if (!LoadDocument(FDT_KIND_DTM_PARAMETER, document, true) || !NodeExists(kParameterDeviceTypePath))
        return false;
    DeviceIconElement icon(iconPath);
    return AppendElement(kParameterDeviceTypePath, icon) && HandOutDocument(document);
}

// Writes one named group in a single call. A document that already has exported variables is
// refused, so the caller has to pass the whole list at once. The pair "Level" and "20" becomes a
// variable named Level that holds a Value, which holds a Display with the text 20;
// ReadDtmVariables reads the same shape.
bool FDTXMLMsg::AddExportedVariables(CComBSTR groupName, XmlNameValueList variables, CComBSTR& document)
{
    CCriticalSectionLock lock(&m_lock);
    if (!LoadDocument(FDT_KIND_DTM_PARAMETER, document, true) ||
        NodeExists(L"/def:FDT/def:DtmDevice/def:ExportedVariables"))
        return false;
    ExportedVariablesElement exported;
    DtmVariablesElement group(groupName);
    CComBSTR exportedPath;
    CComBSTR groupPath;
    if (!CreateElement(kDtmDevicePath, exported, exportedPath) || !CreateElement(exportedPath, group, groupPath))
        return false;
    T_TEXT_PAIR pair;
    for (int mode = XmlNameValueList::First; variables.GetEntry(mode, &pair); mode = XmlNameValueList::Next) {
        DtmVariableElement variable(pair.first);
        ValueElement value;
        DisplayElement display(pair.second);
        CComBSTR variablePath;
        CComBSTR valuePath;
        if (!CreateElement(groupPath, variable, variablePath) || !CreateElement(variablePath, value, valuePath) ||
            !AppendElement(valuePath, display))
            return false;
    }
    return HandOutDocument(document);
}

// Collects names and displayed texts of one group. The list is emptied first, so old entries are
// gone even if the call fails. False stands alike for a text that does not load, a missing group
// and a group where no variable has a displayed text.
bool FDTXMLMsg::ReadDtmVariables(CComBSTR document, CComBSTR groupName, XmlNameValueList& variables)
{
    CCriticalSectionLock lock(&m_lock);
    variables.Clear();
    try {
        if (!LoadDocument(FDT_KIND_DTM_PARAMETER, document, true))
            return false;
        // Only the first group of that name is read, each variable by its
        // position in it, so that two variables of one name keep their own
        // displayed texts.
        CComBSTR groupSelection;
        XPathEnhancer groupBuilder(L"/", DtmVariablesElement(L"").GetElementName());
        groupBuilder.addAttribute(L"name", CComVariant(groupName));
        groupBuilder.GetXPath(groupSelection);
        // The parentheses make [1] count over all groups found in the document. Without them it
        // would count separately below each parent and could select several groups.
        CComBSTR groupPath(L"(");
        groupPath += groupSelection;
        groupPath += L")[1]";
        if (!NodeExists(groupPath))
            return false;
        const CComBSTR variableTag = DtmVariableElement().GetElementName();
        CComBSTR variablesPath(groupPath);
        variablesPath += L"/";
        variablesPath += variableTag;
        XmlDtmVariableList found;
        if (m_document->getNodeList(variablesPath, found) != XMLDoc::Success)
            return false;
        DtmVariableElement variable;
        int position = 1;
        for (int mode = XmlDtmVariableList::First; found.GetEntry(mode, &variable);
             mode = XmlDtmVariableList::Next, ++position) {
            // For the third variable the path ends in [3]/fdt:Value/fdt:Display, whether or not
            // the second one had a displayed text.
            const std::wstring displayPath =
                variablesPath.ToWString() + L"[" + std::to_wstring(position) + L"]/fdt:Value/fdt:Display";
            DisplayElement display;
            // A variable without a displayed text is left out. The continue still runs the loop's
            // ++position, so the variables after it keep their own index.
            if (!ReadElement(displayPath.c_str(), display))
                continue;
            T_TEXT_PAIR pair;
            pair.first = variable.GetName();
            pair.second = display.GetString();
            variables.Append(pair);
        }
    } catch (...) {
    }
    // An exception just ends the reading: pairs collected before it stay in the list and still
    // make the call succeed.
    return !variables.IsEmpty();
}

// Writes the address together with the configuration part. SetBusAddress can change the address
// later without touching that part.
bool FDTXMLMsg::AddMasterSlaveBus(BYTE busAddress, CComBSTR busMasterConfigurationPart, CComBSTR& document)
{
    MasterSlaveBusElement bus(busAddress, busMasterConfigurationPart);
    return AddBusInformation(bus, document);
}

bool FDTXMLMsg::AddSlaveAddress(BYTE slaveAddress, CComBSTR& document)
{
    SlaveAddressElement address(slaveAddress);
    return AddBusInformation(address, document);
}

// Makes a new BusInformation element and puts the given address record in it. It does not look for
// an existing one; an address that is already there is changed with SetBusAddress.
bool FDTXMLMsg::AddBusInformation(XmlElementView address, CComBSTR& document)
{
    CCriticalSectionLock lock(&m_lock);
    if (!LoadDocument(FDT_KIND_DTM_PARAMETER, document, true))
        return false;
    BusInformationElement busInformation;
    CComBSTR busInformationPath;
    return CreateElement(L"//def:DtmDevice", busInformation, busInformationPath) &&
           AppendElement(busInformationPath, address) && HandOutDocument(document);
}

// Changes an address that is already present and never adds one. The master-slave bus is tried
// first and the slave address only if there is none; with neither, updated stays at Failure and
// the caller's text is not touched.
bool FDTXMLMsg::SetBusAddress(BYTE busAddress, CComBSTR& document)
{
    CCriticalSectionLock lock(&m_lock);
    if (!LoadDocument(FDT_KIND_DTM_PARAMETER, document, true))
        return false;
    // Only the address attribute is replaced; the bus-master configuration
    // part stays as it is.
    int updated = XMLDoc::Failure;
    if (NodeExists(kMasterSlaveBusPath)) {
        MasterSlaveBusElement masterSlaveBus;
        // A count of 1 limits the record to its first attribute, the address. With the full count
        // the update would also write this record's unset configuration part over the stored one.
        masterSlaveBus.header.count = 1;
        masterSlaveBus.SetBusAddress(busAddress);
        updated = m_document->updateNode(kMasterSlaveBusPath, masterSlaveBus);
    } else if (NodeExists(kSlaveAddressPath)) {
        SlaveAddressElement slaveAddress(busAddress);
        updated = m_document->updateNode(kSlaveAddressPath, slaveAddress);
    }
    return updated == XMLDoc::Success && HandOutDocument(document);
}

// The result and found answer different questions: a document with a device tag but no address
// returns true with found false and busAddress untouched. Callers have to test found before they
// use the address.
bool FDTXMLMsg::ReadBusAddress(CComBSTR document, BYTE& busAddress, CComBSTR& tag, bool& found)
{
    CCriticalSectionLock lock(&m_lock);
    found = false;
    if (!LoadDocument(FDT_KIND_DTM_PARAMETER, document, true))
        return false;
    MasterSlaveBusElement masterSlaveBus;
    SlaveAddressElement slaveAddress;
    // The read doubles as the test for presence. Its order matches SetBusAddress, so both methods
    // work on the same address when a document holds two.
    if (ReadElement(kMasterSlaveBusPath, masterSlaveBus)) {
        masterSlaveBus.ConvertReadValues();
        busAddress = masterSlaveBus.GetBusAddress();
        found = true;
    } else if (ReadElement(kSlaveAddressPath, slaveAddress)) {
        slaveAddress.ConvertReadValues();
        busAddress = slaveAddress.GetSlaveAddress();
        found = true;
    }
    // Emptied only after the document has loaded, so a text that does not load leaves the caller's
    // tag as it was.
    tag.Empty();
    DtmDeviceElement device;
    const bool tagFound = ReadElement(L"//def:DtmDevice", device);
    if (tagFound)
        tag = device.GetTag();
    return found || tagFound;
}

// Writes for each entry an internal channel, in it the module, and in the module the version
// information followed by a ChannelReferences element with one child per reference. Nodes are
// passed down instead of paths, because from the second channel on a plain path would select more
// than one element.
bool FDTXMLMsg::AddInternalTopology(const XmlInternalChannelList& channels, CComBSTR& document)
{
    CCriticalSectionLock lock(&m_lock);
    if (!LoadDocument(FDT_KIND_DTM_PARAMETER, document, true))
        return false;
    // The topology element is found once; every element below it is made
    // below the node made before it.
    CXmlNodeList topologies = m_document->selectNodes(kInternalTopologyPath);
    CXmlNode topology;
    if (topologies.length() == 0) {
        const CXmlNodeList devices = m_document->selectNodes(kDtmDevicePath);
        InternalTopologyElement topologyElement;
        // A new topology needs exactly one DtmDevice as its parent; none or several end the call.
        if (devices.length() != 1 || !CreateElementBelow(devices.item(0), topologyElement, &topology))
            return false;
    } else if (topologies.length() == 1) {
        topology = topologies.item(0);
    }
    bool anyChannel = false;
    bool referencesComplete = true;
    // The caller's records are written from where they are, not copied; the
    // two records without values serve every channel.
    const InternalChannelElement internalChannel;
    const ChannelReferencesElement references;
    for (const XmlInternalChannel& channel : channels.entries) {
        // Set before anything is written, so it tells that the list had an entry, not that the
        // entry could be written.
        anyChannel = true;
        // A channel whose own elements cannot be written is skipped; what
        // was written for it stays. Where the topology is not one element,
        // every channel is.
        CXmlNode internalNode;
        CXmlNode moduleNode;
        CXmlNode referencesNode;
        // Each call fills the node that the next one needs, so the chain cannot be reordered
        // freely, and the first failure skips the rest of this channel.
        if (topology.isNull() || !CreateRecordBelow(topology, internalChannel, &internalNode) ||
            !CreateRecordBelow(internalNode, channel.module, &moduleNode) ||
            !CreateRecordBelow(moduleNode, channel.versionInformation) ||
            !CreateRecordBelow(moduleNode, references, &referencesNode))
            continue;
        referencesComplete = true;
        for (const ChannelReferenceElement& reference : channel.channelReferences.entries) {
            if (!CreateRecordBelow(referencesNode, reference)) {
                referencesComplete = false;
                break;
            }
        }
    }
    // An empty list fails here, so a topology element made above for its sake does not reach the
    // caller's text.
    return anyChannel && referencesComplete && HandOutDocument(document);
}

// Takes the topology out of sourceDocument and puts it below the DtmDevice of document. Only
// document is loaded as the working document; the source goes to copyNode as it was given.
bool FDTXMLMsg::CopyInternalTopology(CComBSTR sourceDocument, CComBSTR& document)
{
    CCriticalSectionLock lock(&m_lock);
    return LoadDocument(FDT_KIND_DTM_PARAMETER, document, true) &&
           m_document->copyNode(kInternalTopologyPath, sourceDocument, kDtmDevicePath) == XMLDoc::Success &&
           HandOutDocument(document);
}
