// The device type entries of the DTM information and parameter documents
// and the bus categories a DTM requires from its parent and offers to its
// children.
#include "common/xmlhelperclass/FDTXMLMsg.h"

#include "common/helperclass/CCriticalSectionLock.h"
#include "common/helperclass/CGUID.h"
#include "common/xmlhelperclass/XMLDoc.h"
#include "common/xmlhelperclass/XPathEnhancer.h"
#include "platform/xml/CXmlNode.h"
#include "platform/xml/CXmlNodeList.h"

namespace {

// One row ties a protocol number to the bus category id and name written for it. Both texts are
// string literals, so a pointer to a row stays valid for the whole run.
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

// Returns a pointer into the constant table, or null for a number it does not list, such as 0 or
// 6. The callers treat null as nothing to write, not as a failure.
const BusCategoryEntry* FindBusCategory(LONG protocol)
{
    for (const BusCategoryEntry& entry : kBusCategories) {
        if (entry.protocol == protocol)
            return &entry;
    }
    return nullptr;
}

}  // namespace

namespace {

// The one node the XPath selects, or a null node for none or several.
CXmlNode SingleNode(XMLDoc& xmlDoc, const CComBSTR& xpath)
{
    // All matches are fetched so that an ambiguous path shows: two hits give a null node just as
    // no hit does, and the callers then return false instead of writing below an arbitrary one.
    const CXmlNodeList nodes = xmlDoc.selectNodes(xpath);
    return nodes.length() == 1 ? nodes.item(0) : CXmlNode();
}

// The steps below build below nodes they hold, so that no element has to
// be found again by its attributes.
bool AddBusCategoryBelow(XMLDoc& xmlDoc, const CXmlNode& parent, LONG protocol, LONG supported)
{
    // Every bus category of a document gets a node id of its own.
    CComBSTR nodeId(L"Temp");
    // The text in front makes the id begin with a letter whatever the GUID string begins with, as
    // an XML name must not start with a digit.
    nodeId += CGUID().GetString();
    const BusCategoryEntry* entry = FindBusCategory(protocol);
    if (entry == nullptr)
        return true;
    BusCategoryElement category(nodeId, entry->busCategory, entry->busCategoryName);
    CXmlNode categoryNode;
    if (xmlDoc.createNodeBelow(parent, category, &categoryNode) != XMLDoc::Success)
        return false;
    // Any value other than 0 counts as supported.
    CommunicationTypeEntryElement communicationType(supported != 0 ? L"supported" : L"required");
    return xmlDoc.createNodeBelow(categoryNode, communicationType, nullptr) == XMLDoc::Success;
}

// Writes the required category before the supported one. Required 2 and supported 1 give HART
// marked required, then Profibus DP/V1 marked supported. A protocol that is not in the table is
// skipped, so the enclosing element can stay empty.
bool AddBusCategoriesBelow(XMLDoc& xmlDoc, const CXmlNode& parent, LONG requiredProtocol, LONG supportedProtocol)
{
    BusCategoriesElement categories;
    CXmlNode categoriesNode;
    return xmlDoc.createNodeBelow(parent, categories, &categoriesNode) == XMLDoc::Success &&
           AddBusCategoryBelow(xmlDoc, categoriesNode, requiredProtocol, 0) &&
           AddBusCategoryBelow(xmlDoc, categoriesNode, supportedProtocol, 1);
}

}  // namespace

bool FDTXMLMsg::AddBusCategory(XMLDoc& xmlDoc, CComBSTR parentXPath, LONG protocol, LONG supported)
{
    CCriticalSectionLock lock(&m_lock);
    // This test comes before the parent is looked up, so an unlisted protocol succeeds even where
    // the path selects nothing.
    if (FindBusCategory(protocol) == nullptr)
        return true;
    const CXmlNode parent = SingleNode(xmlDoc, parentXPath);
    return !parent.isNull() && AddBusCategoryBelow(xmlDoc, parent, protocol, supported);
}

// Unlike AddBusCategory, the parent must exist even if neither protocol is in the table; in that
// case an empty categories element is written.
bool FDTXMLMsg::AddBusCategories(XMLDoc& xmlDoc, CComBSTR parentXPath, LONG requiredProtocol, LONG supportedProtocol)
{
    CCriticalSectionLock lock(&m_lock);
    const CXmlNode parent = SingleNode(xmlDoc, parentXPath);
    return !parent.isNull() && AddBusCategoriesBelow(xmlDoc, parent, requiredProtocol, supportedProtocol);
}

// Builds the whole device type entry from the top down, each part below the node handed back by
// the step before. A failure stops at once and leaves the nodes already created in xmlDoc, so a
// caller should drop the document on false.
bool FDTXMLMsg::AddDtmDeviceType(XMLDoc& xmlDoc, CComBSTR parentXPath, T_DEVICE_TYPE_INFO info)
{
    CCriticalSectionLock lock(&m_lock);
    const CXmlNode parent = SingleNode(xmlDoc, parentXPath);
    if (parent.isNull())
        return false;
    FdtDtmDeviceTypeElement deviceType(info.deviceTypeInformation, info.manufacturerId, info.deviceTypeId,
                                       info.subDeviceType);
    CXmlNode deviceTypeNode;
    if (xmlDoc.createNodeBelow(parent, deviceType, &deviceTypeNode) != XMLDoc::Success)
        return false;
    VersionInformationElement version(info.name, info.vendor, info.version, info.date);
    if (xmlDoc.createNodeBelow(deviceTypeNode, version, nullptr) != XMLDoc::Success)
        return false;
    SupportedLanguagesElement languages;
    CXmlNode languagesNode;
    if (xmlDoc.createNodeBelow(deviceTypeNode, languages, &languagesNode) != XMLDoc::Success)
        return false;
    // languageCount must not exceed the entries languageIds holds. A count of 0 leaves the
    // languages element without children.
    for (std::size_t i = 0; i < info.languageCount; ++i) {
        LanguageIdElement language(info.languageIds[i]);
        if (xmlDoc.createNodeBelow(languagesNode, language, nullptr) != XMLDoc::Success)
            return false;
    }
    return AddBusCategoriesBelow(xmlDoc, deviceTypeNode, info.requiredProtocol, info.supportedProtocol);
}

// Reads no document: it composes the path to the version information of the device types that
// match the given ids. It touches no member, hence no lock, and the result is true in every case.
bool FDTXMLMsg::ReadDeviceTypeId(CComBSTR deviceTypeId, CComBSTR manufacturerId, CComBSTR subDeviceType,
                                 CComBSTR& xpath)
{
    // The element is constructed just to ask for its tag, so its values do not matter.
    XPathEnhancer builder(L"/", FdtDtmDeviceTypeElement(L"", 0, 0, L"").GetElementName());
    const struct {
        const wchar_t* name;
        const CComBSTR& value;
    } tests[] = {
        {L"deviceTypeId", deviceTypeId}, {L"manufacturerId", manufacturerId}, {L"subDeviceType", subDeviceType}};
    for (const auto& test : tests) {
        // An empty id adds no condition. With only deviceTypeId given, the manufacturer and sub
        // type may be anything; with all three empty, no device type is ruled out.
        if (!test.value.IsEmpty())
            builder.addAttribute(test.name, CComVariant(test.value));
    }
    builder.GetXPath(xpath);
    xpath += L"/";
    xpath += VersionInformationElement().GetElementName();
    return true;
}
