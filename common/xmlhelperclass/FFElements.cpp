/*
 * Fills the attributes of the FF elements that are not built from the header's templates, and
 * derives the attribute name for those that take it from their tag. Each constructor hands its tag
 * to XmlElement, the management elements with the management namespace as well, and then names and
 * sets its attribute slots by index. Nothing is kept outside the element, so the constructors can
 * run in any order.
 */
#include "common/xmlhelperclass/FFElements.h"

#include <cwctype>

std::wstring FFAttributeNameOf(const wchar_t* tag)
{
    std::wstring name = tag != nullptr ? tag : L"";
    // An empty name has no first letter to change, so a null or empty tag gives an empty name. T1
    // becomes t1; letters after the first are kept.
    if (!name.empty())
        name[0] = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(name[0])));
    return name;
}

FFAbortElement::FFAbortElement(LPCWSTR communicationReference) : XmlElement(L"Abort")
{
    attributes[0].Named(L"fftypes:communicationReference").SetText(communicationReference);
}

ActiveScheduleOdIndexElement::ActiveScheduleOdIndexElement(LONG index)
    : XmlElement(L"ActiveScheduleOdIndex", kFFH1ManagementNamespace)
{
    attributes[0].Named(L"fdt:index").SetNumber(index);
}

FbObjectIndexElement::FbObjectIndexElement(LONG index, BYTE writeAccess)
    : XmlElement(L"FbObjectIndex", kFFH1ManagementNamespace)
{
    attributes[0].Named(L"fdt:index").SetNumber(index);
    attributes[1].Named(L"fdt:writeAccess").SetByte(writeAccess);
}

ApplicationClockSyncIntervalElement::ApplicationClockSyncIntervalElement(LONG applicationClockSyncInterval,
                                                                         BYTE writeAccess)
    : XmlElement(L"ApplicationClockSyncInterval", kFFH1ManagementNamespace)
{
    attributes[0].Named(L"applicationClockSyncInterval").SetNumber(applicationClockSyncInterval);
    attributes[1].Named(L"fdt:writeAccess").SetNumber(writeAccess);
}

StartTimeOffsetElement::StartTimeOffsetElement(LONG startTimeOffset, BYTE writeAccess)
    : XmlElement(L"StartTimeOffset", kFFH1ManagementNamespace)
{
    attributes[0].Named(L"startTimeOffset").SetNumber(startTimeOffset);
    attributes[1].Named(L"fdt:writeAccess").SetNumber(writeAccess);
}

VersionElement::VersionElement(LPCWSTR versionNumber, BYTE writeAccess)
    : XmlElement(L"Version", kFFH1ManagementNamespace)
{
    attributes[0].Named(L"fftypes:versionNumber").SetText(versionNumber);
    attributes[1].Named(L"fdt:writeAccess").SetNumber(writeAccess);
}

ListOfFbStartEntriesElement::ListOfFbStartEntriesElement()
    : XmlElement(L"ListOfFbStartEntries", kFFH1ManagementNamespace)
{
    attributes[0].Named(L"fftypes:listCount").SetNumber(1);
}

ListOfH1NmaVfdsElement::ListOfH1NmaVfdsElement(LONG listCount)
    : XmlElement(L"ListOfH1NmaVfds", kFFH1ManagementNamespace)
{
    // The first three slots declare the default namespace and the prefixes fdt and fftypes, on
    // which the names of the elements nested below depend; fftypes:listCount in slot 3 already
    // uses one of them.
    attributes[0].Named(L"xmlns", L"").SetText(kFFH1ManagementNamespace);
    attributes[1].Named(L"xmlns:fdt", L"").SetText(L"x-schema:FDTDataTypesSchema.xml");
    attributes[2].Named(L"xmlns:fftypes", L"").SetText(kFFDataTypesNamespace);
    attributes[3].Named(L"fftypes:listCount").SetNumber(listCount);
}

PdTagElement::PdTagElement(LPCWSTR tag) : XmlElement(L"fftypes:PdTag")
{
    attributes[0].Named(L"fdt:tag").SetText(tag);
}
