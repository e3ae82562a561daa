// The device type entries of the DTM information and parameter documents
// and the bus categories a DTM requires from its parent and offers to its
// children.
#include "common/xmlhelperclass/FDTXMLMsg.h"

#include "common/helperclass/CCriticalSectionLock.h"
#include "common/helperclass/CGUID.h"
#include "common/xmlhelperclass/XMLDoc.h"
#include "common/xmlhelperclass/XPathEnhancer.h"

namespace {

struct BusCategoryEntry {
    LONG protocol;
    const wchar_t* busCategory;
    const wchar_t* busCategoryName;
};

// The protocols of the station's DTMs; the station bus GUID also names the
// schema sub-folder of the PROFIBUS identification documents.
constexpr BusCategoryEntry kBusCategories[] = {
    {1, L"036D1499-387B-11D4-86E1-00E0987270B9", L"Profibus DP/V1"},
    {2, L"036D1498-387B-11D4-86E1-00E0987270B9", L"HART"},
    {3, L"3B0709A4-037D-4d97-AA7F-29145B95CEC2", L"ZV7Bus"},
    {4, L"036D1497-387B-11D4-86E1-00E0987270B9", L"Profibus DP/V0"},
    {5, L"036D1691-387B-11D4-86E1-00E0987270B9", L"FF H1"},
};

const BusCategoryEntry* FindBusCategory(LONG protocol)
{
    for (const BusCategoryEntry& entry : kBusCategories) {
        if (entry.protocol == protocol)
            return &entry;
    }
    return nullptr;
}

}  // namespace

bool FDTXMLMsg::AddBusCategory(XMLDoc& xmlDoc, CComBSTR parentXPath, LONG protocol, LONG supported)
{
    CCriticalSectionLock lock(&m_lock);
    // Every bus category of a document gets a node id of its own.
    CComBSTR nodeId(L"Temp");
    nodeId += CGUID().GetString();
    const BusCategoryEntry* entry = FindBusCategory(protocol);
    if (entry == nullptr)
        return true;
    BusCategoryElement category(nodeId, entry->busCategory, entry->busCategoryName);
    CComBSTR categoryPath;
    if (xmlDoc.createNode(parentXPath, category, categoryPath) != XMLDoc::Success)
        return false;
    CommunicationTypeEntryElement communicationType(supported != 0 ? L"supported" : L"required");
    CComBSTR typePath;
    return xmlDoc.createNode(categoryPath, communicationType, typePath) == XMLDoc::Success;
}

bool FDTXMLMsg::AddBusCategories(XMLDoc& xmlDoc, CComBSTR parentXPath, LONG requiredProtocol, LONG supportedProtocol)
{
    CCriticalSectionLock lock(&m_lock);
    BusCategoriesElement categories;
    CComBSTR categoriesPath;
    if (xmlDoc.createNode(parentXPath, categories, categoriesPath) != XMLDoc::Success)
        return false;
    return AddBusCategory(xmlDoc, categoriesPath, requiredProtocol, 0) &&
           AddBusCategory(xmlDoc, categoriesPath, supportedProtocol, 1);
}

bool FDTXMLMsg::AddDtmDeviceType(XMLDoc& xmlDoc, CComBSTR parentXPath, T_DEVICE_TYPE_INFO info)
{
    CCriticalSectionLock lock(&m_lock);
    // The children are created under a path that names an empty
    // deviceTypeInformation, so that an entry written before, which already
    // carries its text, never matches it; the text is set last.
    FdtDtmDeviceTypeElement unnamed(L"", info.manufacturerId, info.deviceTypeId, info.subDeviceType);
    CComBSTR deviceTypePath;
    if (xmlDoc.createNode(parentXPath, unnamed, deviceTypePath) != XMLDoc::Success)
        return false;
    CComBSTR childPath;
    VersionInformationElement version(info.name, info.vendor, info.version, info.date);
    if (xmlDoc.createNode(deviceTypePath, version, childPath) != XMLDoc::Success)
        return false;
    SupportedLanguagesElement languages;
    CComBSTR languagesPath;
    if (xmlDoc.createNode(deviceTypePath, languages, languagesPath) != XMLDoc::Success)
        return false;
    for (std::size_t i = 0; i < info.languageCount; ++i) {
        LanguageIdElement language(info.languageIds[i]);
        if (xmlDoc.createNode(languagesPath, language, childPath) != XMLDoc::Success)
            return false;
    }
    if (!AddBusCategories(xmlDoc, deviceTypePath, info.requiredProtocol, info.supportedProtocol))
        return false;
    FdtDtmDeviceTypeElement named(info.deviceTypeInformation, info.manufacturerId, info.deviceTypeId,
                                  info.subDeviceType);
    return xmlDoc.updateNode(deviceTypePath, named) == XMLDoc::Success;
}

bool FDTXMLMsg::ReadDeviceTypeId(CComBSTR deviceTypeId, CComBSTR manufacturerId, CComBSTR subDeviceType,
                                 CComBSTR& xpath)
{
    XPathEnhancer builder(L"/", FdtDtmDeviceTypeElement(L"", 0, 0, L"").GetElementName());
    const struct {
        const wchar_t* name;
        const CComBSTR& value;
    } tests[] = {
        {L"deviceTypeId", deviceTypeId}, {L"manufacturerId", manufacturerId}, {L"subDeviceType", subDeviceType}};
    for (const auto& test : tests) {
        if (!test.value.IsEmpty())
            builder.addAttribute(test.name, CComVariant(test.value));
    }
    builder.GetXPath(xpath);
    xpath += L"/";
    xpath += VersionInformationElement().GetElementName();
    return true;
}
