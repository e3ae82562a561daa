// The small documents a DTM exchanges with the frame: user information and
// user messages, type requests, environment and connect-response versions,
// system GUI labels, topology-scan devices, DTM information lists and the
// channel references of a parameter document.
#include "common/xmlhelperclass/FDTXMLMsg.h"

#include "common/helperclass/CCriticalSectionLock.h"
#include "common/xmlhelperclass/XMLDoc.h"
#include "common/xmlhelperclass/XPathEnhancer.h"
#include "common/xmlhelperclass/XmlValueCopy.h"

namespace {

// The leading // matches at any depth, so this one path serves the three device type readers
// although each loads a different kind of document.
constexpr const wchar_t* kAnyDeviceTypePath = L"//fdt:DtmDeviceType";
constexpr const wchar_t* kChannelReferencePath = L"/def:FDT/def:DtmDevice/fdt:ChannelReferences/fdt:ChannelReference";

}  // namespace

bool FDTXMLMsg::ReadUserInformation(CComBSTR document, FDTUserInformation& userInformation)
{
    // Held until the method returns: the loaded document is shared member state, and another
    // thread's load between this load and its read would change what is read.
    CCriticalSectionLock lock(&m_lock);
    const CComBSTR path = SearchPath(userInformation);
    if (!LoadDocument(FDT_KIND_USER_INFORMATION, document, true) || !ReadElement(path, userInformation))
        return false;
    // Conversion works on the values the read has put into the record, so it comes last and is
    // skipped when the load or the read fails.
    userInformation.ConvertReadValues();
    return true;
}

bool FDTXMLMsg::CreateUserMessage(LONG messageType, LONG messageButtons, LONG defaultButton, CComBSTR title,
                                  CComBSTR text, CComBSTR& document)
{
    CCriticalSectionLock lock(&m_lock);
    // A built question always carries "Yes" and "ok" as its result; only
    // the frame's answer says what the user chose.
    FDTUserMessageElement message(messageType, messageButtons, defaultButton, title, 6, 3);
    TextLineElement line(text);
    CComBSTR messagePath;
    // The && chain fixes the order: CreateElement fills messagePath, which AppendElement needs to
    // put the line below the message, and the document is handed out only once the steps before it
    // have succeeded.
    return LoadEmptyDocument(FDT_KIND_USER_MESSAGE) && CreateElement(RootXPath, message, messagePath) &&
           AppendElement(messagePath, line) && HandOutDocument(document);
}

bool FDTXMLMsg::ReadUserMessage(CComBSTR document, int* resultButton, int* resultStatus)
{
    // Both results are needed; with either pointer null nothing is loaded. The results are written
    // only at the end, so a false return leaves the caller's values as they were.
    if (resultButton == nullptr || resultStatus == nullptr)
        return false;
    CCriticalSectionLock lock(&m_lock);
    // An answer without a result reads as no button and no status: a
    // question the user never answered must not count as "Yes" or "ok".
    FDTUserMessageElement message(0, 4, 6, L"", 6, 3);
    // The clearing has to stand after the constructor, which was given the results 6 and 3, and
    // before the read.
    message.attributes[4].SetText(L"");
    message.attributes[5].SetText(L"");
    if (!LoadDocument(FDT_KIND_USER_MESSAGE, document, true) || !ReadElement(L"//def:FDTUserMessage", message))
        return false;
    *resultButton = message.GetResultMessage();
    *resultStatus = message.GetResultStatus();
    return true;
}

bool FDTXMLMsg::ReadTypeRequest(CComBSTR document, FullDtmDeviceTypeElement& deviceType)
{
    CCriticalSectionLock lock(&m_lock);
    return LoadDocument(FDT_KIND_TYPE_REQUEST_SHORT, document, true) && ReadDeviceType(deviceType);
}

bool FDTXMLMsg::ReadTypeRequestDeviceType(CComBSTR document, FullDtmDeviceTypeElement& deviceType)
{
    CCriticalSectionLock lock(&m_lock);
    return LoadDocument(FDT_KIND_TYPE_REQUEST, document, true) && ReadDeviceType(deviceType);
}

bool FDTXMLMsg::ReadInformationDeviceType(CComBSTR document, FullDtmDeviceTypeElement& deviceType)
{
    CCriticalSectionLock lock(&m_lock);
    return LoadDocument(FDT_KIND_DTM_INFORMATION, document, true) && ReadDeviceType(deviceType);
}

// Shared tail of the three readers above. The caller holds m_lock and has loaded the document;
// after the read both ids in the record are converted to unsigned 32-bit values.
bool FDTXMLMsg::ReadDeviceType(FullDtmDeviceTypeElement& deviceType)
{
    if (!ReadElement(kAnyDeviceTypePath, deviceType))
        return false;
    deviceType.ConvertReadValues();
    return true;
}

bool FDTXMLMsg::ReadFrameVersion(CComBSTR document, int* version)
{
    if (document.m_str == nullptr)
        return false;
    CCriticalSectionLock lock(&m_lock);
    FrameVersionElement frameVersion;
    EnvironmentFDTVersionElement fdtVersion(2);
    return LoadDocument(FDT_KIND_DTM_ENVIRONMENT, document, true) && ReadVersion(frameVersion, fdtVersion, version);
}

bool FDTXMLMsg::ReadParentVersion(CComBSTR document, int* version)
{
    CCriticalSectionLock lock(&m_lock);
    ParentVersionElement parentVersion;
    FDTVersionElement fdtVersion(2);
    return LoadDocument(FDT_KIND_CONNECT_RESPONSE, document, m_options.validateReceivedDocuments) &&
           ReadVersion(parentVersion, fdtVersion, version);
}

// Finds the container first and then looks for the version element below the container's path, so
// a version element elsewhere in the document is not taken. Works on the document already loaded
// under the caller's lock.
bool FDTXMLMsg::ReadVersion(XmlElementView container, XmlElementView fdtVersion, int* version)
{
    if (version == nullptr)
        return false;
    const CComBSTR containerPath = SearchPath(container);
    if (!ReadElement(containerPath, container))
        return false;
    CComBSTR versionPath;
    XPathEnhancer(containerPath, fdtVersion.header.tag).GetXPath(versionPath);
    // A version element without release is FDT 1.2 release 0: version 1.
    fdtVersion.attributes[2].SetText(L"");
    if (!ReadElement(versionPath, fdtVersion))
        return false;
    // The type check comes before bstrVal, which is meaningful only in a VT_BSTR variant. Release
    // "1" gives version 2; "0", an empty release or any other text gives 1.
    const VARIANT& release = fdtVersion.attributes[2].value;
    *version = release.vt == VT_BSTR && CComBSTR(release.bstrVal) == L"1" ? 2 : 1;
    return true;
}

bool FDTXMLMsg::ReadSystemGuiLabel(CComBSTR document, XmlElementView label)
{
    CCriticalSectionLock lock(&m_lock);
    const CComBSTR path = SearchPath(label);
    return LoadDocument(FDT_KIND_DTM_SYSTEM_GUI_LABEL, document, true) && ReadElement(path, label);
}

bool FDTXMLMsg::ReadTopologyScanDevice(CComBSTR document, BYTE busAddress, XmlElementView device)
{
    CCriticalSectionLock lock(&m_lock);
    CComBSTR path;
    XPathEnhancer builder(L"/", device.header.tag);
    // The cast selects the LONG constructor of CComVariant, so the address enters the path as a
    // VT_I4 number instead of a VT_UI1 byte.
    builder.addAttribute(L"busAddress", CComVariant(static_cast<LONG>(busAddress)));
    builder.GetXPath(path);
    if (!LoadDocument(FDT_KIND_DTM_TOPOLOGY_SCAN, document, true) || !ReadElement(path, device))
        return false;
    // The caller chooses the record, so its attribute count is checked before each conversion: a
    // record with one attribute gets the first conversion alone.
    if (device.attributes.size() > 0)
        device.attributes[0].ConvertTo(VT_UI1);
    if (device.attributes.size() > 1)
        device.attributes[1].ConvertTo(VT_UI4);
    return true;
}

// Hands out one entry per call. The ids matter only with First, which runs the query and keeps its
// result in m_versionInformations; calls with another mode must follow a First call, because they
// take their entry from that kept list.
bool FDTXMLMsg::ReadInfoList(CComBSTR document, int mode, CComBSTR deviceTypeId, CComBSTR manufacturerId,
                             CComBSTR subDeviceType, CComBSTR& name, CComBSTR& vendor, CComBSTR& version)
{
    CCriticalSectionLock lock(&m_lock);
    if (!LoadDocument(FDT_KIND_DTM_INFO_LIST, document, true))
        return false;
    if (mode == XmlVersionInformationList::First) {
        CComBSTR path;
        ReadDeviceTypeId(deviceTypeId, manufacturerId, subDeviceType, path);
        if (m_document->getNodeList(path, m_versionInformations) != XMLDoc::Success)
            return false;
    }
    VersionInformationElement entry;
    // Without an entry for this mode the call returns false and leaves name, vendor and version
    // untouched.
    if (!m_versionInformations.GetEntry(mode, &entry))
        return false;
    name = entry.GetName();
    vendor = entry.GetVendor();
    version = entry.GetVersion();
    return true;
}

// Uses the same First-then-continue scheme as ReadInfoList, with its own kept list,
// m_channelReferences, so neither walk replaces the other's list.
bool FDTXMLMsg::ReadChannelReference(CComBSTR document, int mode, CComBSTR& idref)
{
    CCriticalSectionLock lock(&m_lock);
    if (!LoadDocument(FDT_KIND_DTM_PARAMETER, document, true))
        return false;
    if (mode == XmlChannelReferenceList::First &&
        m_document->getNodeList(kChannelReferencePath, m_channelReferences) != XMLDoc::Success)
        return false;
    ChannelReferenceElement entry;
    if (!m_channelReferences.GetEntry(mode, &entry))
        return false;
    idref = XmlTextValue(entry.attributes[0]);
    return true;
}
