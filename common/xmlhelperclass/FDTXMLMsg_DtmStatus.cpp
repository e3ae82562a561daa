// The DTM initialisation document a new DTM is given, single elements of
// the information and parameter documents, and the online compare and
// device status answers of the DTM's online diagnosis.
#include "common/xmlhelperclass/FDTXMLMsg.h"

#include "common/helperclass/CCriticalSectionLock.h"

bool FDTXMLMsg::ReadInitDeviceType(CComBSTR document, DTMDeviceTypeElement& deviceType)
{
    CCriticalSectionLock lock(&m_lock);
    // The init document names the device type in the data-types namespace,
    // whatever tag the record carries.
    if (!LoadDocument(FDT_KIND_DTM_INIT, document, true) || !ReadElement(L"//fdt:DtmDeviceType", deviceType))
        return false;
    deviceType.ConvertReadValues();
    return true;
}

bool FDTXMLMsg::ReadInformationElement(CComBSTR document, XmlElementView element)
{
    CCriticalSectionLock lock(&m_lock);
    return LoadDocument(FDT_KIND_DTM_INFORMATION, document, true) && ReadElement(SearchPath(element), element);
}

bool FDTXMLMsg::ReadParameterElement(CComBSTR document, XmlElementView element)
{
    CCriticalSectionLock lock(&m_lock);
    return LoadDocument(FDT_KIND_DTM_PARAMETER, document, true) && ReadElement(SearchPath(element), element);
}

bool FDTXMLMsg::CreateOnlineCompareError(CommunicationErrorElement error, CComBSTR& document)
{
    CCriticalSectionLock lock(&m_lock);
    return LoadEmptyDocument(FDT_KIND_DTM_ONLINE_COMPARE) && AppendElement(RootXPath, error) &&
           HandOutDocument(document);
}

bool FDTXMLMsg::CreateOnlineCompare(CompareResultElement result, XmlEnumeratorEntryList entries, CComBSTR& document)
{
    CCriticalSectionLock lock(&m_lock);
    return LoadEmptyDocument(FDT_KIND_DTM_ONLINE_COMPARE) && InsertStatusEntries(result, entries) &&
           HandOutDocument(document);
}

bool FDTXMLMsg::CreateDeviceStatus(LONG status, XmlEnumeratorEntryList entries, CComBSTR& document)
{
    CCriticalSectionLock lock(&m_lock);
    DtmDeviceStatusElement deviceStatus(status);
    return LoadEmptyDocument(FDT_KIND_DTM_DEVICE_STATUS) && InsertStatusEntries(deviceStatus, entries) &&
           HandOutDocument(document);
}

bool FDTXMLMsg::InsertStatusEntries(XmlElementView head, XmlEnumeratorEntryList& entries)
{
    CComBSTR headPath;
    if (!CreateElement(RootXPath, head, headPath))
        return false;
    // An empty list writes no status information at all.
    EnumeratorEntryElement entry(L"", 0, L"");
    if (!entries.GetEntry(XmlEnumeratorEntryList::First, &entry))
        return true;
    CComBSTR statusPath;
    FdtStatusInformationElement statusInformation;
    if (!CreateElement(headPath, statusInformation, statusPath))
        return false;
    do {
        if (!AppendElement(statusPath, entry))
            return false;
    } while (entries.GetEntry(XmlEnumeratorEntryList::Next, &entry));
    return true;
}
