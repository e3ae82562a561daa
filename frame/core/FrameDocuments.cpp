/*
 * Builds the XML documents a frame exchanges with DTMs and reads such documents into plain values.
 * Readers parse the text with a fixed set of namespace prefixes, select nodes by XPath and copy
 * attributes out; builders start from an FDT root in the document's own namespace and append to
 * it. Most failures to parse come back as nullopt, which keeps a bad document apart from a valid
 * one without entries. No state is shared between calls. An answer to a user message is the
 * message itself with result attributes added, so it needs the original text.
 */
#include "frame/core/FrameDocuments.h"

#include "platform/xml/CXmlDocument.h"
#include "platform/xml/CXmlNamedNodeMap.h"
#include "platform/xml/CXmlNodeList.h"

namespace zv7::frame {

namespace {

constexpr const wchar_t* kTagListNs = L"x-schema:DTMSystemTagListSchema.xml";
constexpr const wchar_t* kInitNs = L"x-schema:DTMInitSchema.xml";
constexpr const wchar_t* kUserInformationNs = L"x-schema:FDTUserInformationSchema.xml";
constexpr const wchar_t* kFunctionCallNs = L"x-schema:DTMFunctionCallSchema.xml";
// The prefixes used in the XPath expressions below. They are bound here and not taken from the
// document, so a query works whatever prefixes a DTM chose, but a prefix missing from this list
// cannot be used in one.
constexpr const wchar_t* kNamespaces =
    L"xmlns:st=\"x-schema:DTMSystemTagListSchema.xml\" xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\" "
    L"xmlns:info=\"x-schema:DTMInformationSchema.xml\" xmlns:func=\"x-schema:DTMFunctionsSchema.xml\" "
    L"xmlns:call=\"x-schema:DTMFunctionCallSchema.xml\" xmlns:um=\"x-schema:FDTUserMessageSchema.xml\" "
    L"xmlns:par=\"x-schema:DTMParameterSchema.xml\" xmlns:appId=\"x-schema:FDTApplicationIdSchema.xml\"";

std::optional<CXmlDocument> Parse(const std::wstring& text)
{
    CXmlDocument document = CXmlDocument::create();
    if (!document.loadXML(text))
        return std::nullopt;
    document.setProperty(L"SelectionNamespaces", kNamespaces);
    return document;
}

std::wstring Attribute(const CXmlNode& node, const wchar_t* name)
{
    // An absent attribute and an empty one both come back as empty text; callers that must tell an
    // element's absence test the node first.
    const CXmlNode attribute = node.attributes().getNamedItem(name);
    return attribute ? attribute.nodeValue() : std::wstring();
}

// The device type of a DTM's information with that sub device type; an
// empty node when there is none.
CXmlNode FindDeviceType(const CXmlDocument& information, const std::wstring& subDeviceType)
{
    const CXmlNodeList entries = information.selectNodes(L"//fdt:DtmDeviceType");
    for (LONG i = 0; i < entries.length(); ++i) {
        const CXmlNode entry = entries.item(i);
        // An entry without the attribute reads as empty, so an empty subDeviceType finds the first
        // entry that has none. With duplicates the first in document order wins.
        if (Attribute(entry, L"subDeviceType") == subDeviceType)
            return entry;
    }
    return CXmlNode();
}

void SetAttribute(CXmlDocument& document, CXmlNode& element, const wchar_t* name, const std::wstring& value,
                  const wchar_t* ns = L"")
{
    // The attribute is made as a node because that call can take a namespace. setNamedItem
    // replaces an attribute of the same name, so setting one twice leaves the last value.
    CXmlNode attribute = document.createNode(NODE_ATTRIBUTE, name, ns);
    attribute.setNodeValue(value);
    element.attributes().setNamedItem(attribute);
}

// root refers to the element inside the returned document, so callers append to it and then
// serialise the document.
CXmlDocument NewDocument(const wchar_t* ns, CXmlNode& root)
{
    CXmlDocument document = CXmlDocument::create();
    root = document.createNode(NODE_ELEMENT, L"FDT", ns);
    document.appendChild(root);
    return document;
}

}  // namespace

std::wstring BuildSystemTagList(const std::vector<std::wstring>& tags, const std::wstring& primaryParent)
{
    CXmlNode root;
    CXmlDocument document = NewDocument(kTagListNs, root);
    // The primary parent comes before the list, and without one the element is left out. Parent
    // "P" with tags "A" and "B" gives the entries P, A, B below the root.
    if (!primaryParent.empty()) {
        CXmlNode primary = document.createNode(NODE_ELEMENT, L"DtmPrimaryParentSystemTag", kTagListNs);
        SetAttribute(document, primary, L"systemTag", primaryParent);
        root.appendChild(primary);
    }
    for (const std::wstring& tag : tags) {
        CXmlNode entry = document.createNode(NODE_ELEMENT, L"DtmSystemTag", kTagListNs);
        SetAttribute(document, entry, L"systemTag", tag);
        root.appendChild(entry);
    }
    return document.xml();
}

// Text that does not parse and a list without tags both give an empty result. The primary parent's
// element has another name and is not returned; order and duplicates stay.
std::vector<std::wstring> ReadSystemTagList(const std::wstring& text)
{
    std::vector<std::wstring> tags;
    auto document = Parse(text);
    if (!document)
        return tags;
    const CXmlNodeList entries = document->selectNodes(L"/st:FDT/st:DtmSystemTag");
    for (LONG i = 0; i < entries.length(); ++i)
        tags.push_back(Attribute(entries.item(i), L"systemTag"));
    return tags;
}

std::optional<std::vector<DeviceTypeEntry>> ReadDeviceTypes(const std::wstring& information)
{
    auto document = Parse(information);
    if (!document)
        return std::nullopt;
    std::vector<DeviceTypeEntry> types;
    const CXmlNodeList entries = document->selectNodes(L"//fdt:DtmDeviceType");
    for (LONG i = 0; i < entries.length(); ++i) {
        const CXmlNode entry = entries.item(i);
        DeviceTypeEntry type{Attribute(entry, L"subDeviceType"), {}, {}, Attribute(entry, L"deviceTypeInformation")};
        const CXmlNode version = entry.selectSingleNode(L"fdt:VersionInformation");
        // The description stands in only when there is no version element at all. A version
        // element with an empty name leaves the name empty.
        type.name = version ? Attribute(version, L"name") : type.information;
        if (const CXmlNode icon = entry.selectSingleNode(L"fdt:DeviceIcon"))
            type.icon = Attribute(icon, L"path");
        types.push_back(type);
    }
    return types;
}

std::optional<std::wstring> BuildDtmInit(const std::wstring& information, const std::wstring& subDeviceType)
{
    auto source = Parse(information);
    if (!source)
        return std::nullopt;
    // Without an entry of that sub device type there is no init document, and the caller gets
    // nullopt.
    const CXmlNode entry = FindDeviceType(*source, subDeviceType);
    if (!entry)
        return std::nullopt;
    CXmlNode root;
    CXmlDocument init = NewDocument(kInitNs, root);
    // The entry still belongs to the parsed source document, so it crosses from one document to
    // another here. If that is refused, nullopt is returned and not an init document that lacks
    // its device type.
    if (FAILED(root.appendChild(entry)))
        return std::nullopt;
    return init.xml();
}

std::wstring BuildUserInformation(const UserInformation& user)
{
    CXmlNode root;
    CXmlDocument document = NewDocument(kUserInformationNs, root);
    CXmlNode info = document.createNode(NODE_ELEMENT, L"FDTUserInformation", kUserInformationNs);
    SetAttribute(document, info, L"projectName", user.projectName);
    SetAttribute(document, info, L"userName", user.userName);
    SetAttribute(document, info, L"userLevel", user.userLevel);
    SetAttribute(document, info, L"oemService", user.oemService ? L"1" : L"0");
    SetAttribute(document, info, L"administrator", user.administrator ? L"1" : L"0");
    root.appendChild(info);
    return document.xml();
}

std::wstring BuildFunctionCall(long functionId)
{
    CXmlNode root;
    CXmlDocument document = NewDocument(kFunctionCallNs, root);
    CXmlNode call = document.createNode(NODE_ELEMENT, L"FDTFunctionCall", kFunctionCallNs);
    // Unlike the attributes set elsewhere here, this one has a namespace of its own.
    // ReadFunctionCallId looks it up in that same namespace, so the two must change together.
    SetAttribute(document, call, L"func:functionId", std::to_wstring(functionId), L"x-schema:DTMFunctionsSchema.xml");
    root.appendChild(call);
    return document.xml();
}

std::optional<long> ReadFunctionCallId(const std::wstring& functionCall)
{
    auto document = Parse(functionCall);
    if (!document)
        return std::nullopt;
    const CXmlNode id = document->selectSingleNode(L"/call:FDT/call:FDTFunctionCall/@func:functionId");
    if (!id)
        return std::nullopt;
    try {
        std::size_t used = 0;
        const std::wstring text = id.nodeValue();
        const long value = std::stol(text, &used);
        // stol stops at the first character that is no digit: "12x" uses 2 of 3 characters and is
        // refused. Empty text and numbers beyond long make it throw, which the handler turns into
        // nullopt.
        if (used != text.size())
            return std::nullopt;
        return value;
    } catch (...) {
        return std::nullopt;
    }
}

std::wstring PlainMenuText(const std::wstring& label)
{
    // "&&" stands for an ampersand, a single "&" marks the access key.
    std::wstring plain;
    // On "&" with something after it the index moves on and the next character is copied, whatever
    // it is: "&File" gives "File" and "A&&B" gives "A&B". An "&" at the very end has nothing to
    // mark and is dropped.
    for (std::size_t i = 0; i < label.size(); ++i) {
        if (label[i] == L'&' && i + 1 < label.size())
            ++i;
        else if (label[i] == L'&')
            continue;
        plain += label[i];
    }
    return plain;
}

namespace {

// The Function and StandardFunction entries of a DTMFunctions document that
// are no hidden rows (a hidden row is the DTM's own use, no menu entry).
std::vector<CXmlNode> ShownFunctions(const CXmlDocument& document)
{
    std::vector<CXmlNode> shown;
    // The leading // finds entries at any depth, so submenus come out as one flat list in document
    // order.
    const CXmlNodeList entries = document.selectNodes(L"//func:Function | //func:StandardFunction");
    for (LONG i = 0; i < entries.length(); ++i) {
        const CXmlNode entry = entries.item(i);
        const CXmlNode status = entry.selectSingleNode(L"func:Status");
        const std::wstring hidden = status ? Attribute(status, L"hidden") : std::wstring();
        // Both spellings of an XML boolean count. An entry without a Status element, or without
        // the attribute, is shown.
        if (hidden != L"1" && hidden != L"true")
            shown.push_back(entry);
    }
    return shown;
}

}  // namespace

std::optional<std::vector<std::pair<std::wstring, std::wstring>>> ReadFunctions(const std::wstring& functions)
{
    auto document = Parse(functions);
    if (!document)
        return std::nullopt;
    std::vector<std::pair<std::wstring, std::wstring>> list;
    // One row per shown function, from the same filter and in the same order as
    // ReadFunctionStates, so for one document the two lists match index by index. A filter added
    // to only one of them would shift the rows.
    for (const CXmlNode& entry : ShownFunctions(*document)) {
        std::wstring text = Attribute(entry, L"label");
        if (text.empty())
            text = Attribute(entry, L"fdt:name");
        list.emplace_back(Attribute(entry, L"functionId"), PlainMenuText(text));
    }
    return list;
}

std::optional<std::vector<FunctionState>> ReadFunctionStates(const std::wstring& functions)
{
    auto document = Parse(functions);
    if (!document)
        return std::nullopt;
    std::vector<FunctionState> list;
    for (const CXmlNode& entry : ShownFunctions(*document)) {
        const CXmlNode status = entry.selectSingleNode(L"func:Status");
        const std::wstring enabled = status ? Attribute(status, L"enabled") : std::wstring();
        const CXmlNode application = entry.selectSingleNode(L"appId:ApplicationId");
        // Enabled is the default: only "0" or "false" turns a function off, and a missing Status
        // leaves it on. Without an ApplicationId element the id is empty, but the row stays.
        list.push_back({application ? Attribute(application, L"applicationId") : std::wstring(),
                        !(enabled == L"0" || enabled == L"false")});
    }
    return list;
}

namespace {

std::vector<BusCategory> BusCategoriesBelow(const CXmlNode& node, const wchar_t* communicationType)
{
    std::vector<BusCategory> categories;
    // The leading dot keeps the search below node. Without it the whole document would be
    // searched, and ReadRequiredBusCategories would mix in categories of other device types.
    const CXmlNodeList entries = node.selectNodes(L".//fdt:BusCategory");
    for (LONG i = 0; i < entries.length(); ++i) {
        const CXmlNode entry = entries.item(i);
        // Only the first communication type entry of a category is looked at; a category that has
        // none is left out.
        const CXmlNode type = entry.selectSingleNode(L"fdt:CommunicationTypeEntry");
        if (type && Attribute(type, L"communicationType") == communicationType)
            categories.push_back({Attribute(entry, L"busCategory"), Attribute(entry, L"busCategoryName")});
    }
    return categories;
}

}  // namespace

std::optional<std::vector<BusCategory>> ReadRequiredBusCategories(const std::wstring& information,
                                                                  const std::wstring& subDeviceType)
{
    auto document = Parse(information);
    if (!document)
        return std::nullopt;
    const CXmlNode entry = FindDeviceType(*document, subDeviceType);
    // nullopt means the sub device type was not found; a device type that requires no bus category
    // gives an empty list.
    if (!entry)
        return std::nullopt;
    return BusCategoriesBelow(entry, L"required");
}

std::optional<std::vector<BusCategory>> ReadSupportedBusCategories(const std::wstring& protocols)
{
    auto document = Parse(protocols);
    if (!document)
        return std::nullopt;
    return BusCategoriesBelow(document->documentElement(), L"supported");
}

std::optional<std::vector<std::pair<std::wstring, std::wstring>>> ReadVariables(const std::wstring& parameters)
{
    auto document = Parse(parameters);
    if (!document)
        return std::nullopt;
    std::vector<std::pair<std::wstring, std::wstring>> list;
    const CXmlNodeList entries = document->selectNodes(L"//fdt:DtmVariable");
    for (LONG i = 0; i < entries.length(); ++i) {
        const CXmlNode entry = entries.item(i);
        const CXmlNode display = entry.selectSingleNode(L"fdt:Value/fdt:Display");
        // A variable without a display value is kept with empty text, so the list still names it.
        list.emplace_back(Attribute(entry, L"name"), display ? Attribute(display, L"string") : std::wstring());
    }
    return list;
}

std::optional<OnlineCompareAnswer> ReadOnlineCompare(const std::wstring& compare)
{
    auto document = Parse(compare);
    if (!document)
        return std::nullopt;
    // By local names: the DTMs differ in how they prefix the elements.
    if (const CXmlNode result = document->selectSingleNode(L"/*[local-name()='FDT']/*[local-name()='CompareResult']")) {
        // A comparison result is decisive once present: any flag other than the two known ones
        // gives nullopt, and a communication error beside it is not looked at.
        std::wstring flag = Attribute(result, L"statusFlag");
        if (flag == L"equal" || flag == L"notEqual")
            return OnlineCompareAnswer{flag, {}, {}};
        return std::nullopt;
    }
    if (const CXmlNode error =
            document->selectSingleNode(L"/*[local-name()='FDT']/*[local-name()='CommunicationError']"))
        return OnlineCompareAnswer{L"communicationError", Attribute(error, L"communicationError"),
                                   Attribute(error, L"descriptor")};
    return std::nullopt;
}

std::optional<UserMessage> ReadUserMessage(const std::wstring& userMessage)
{
    auto document = Parse(userMessage);
    if (!document)
        return std::nullopt;
    CXmlNode message = document->selectSingleNode(L"/um:FDT/um:FDTUserMessage");
    if (!message)
        return std::nullopt;
    UserMessage read;
    read.title = Attribute(message, L"title");
    read.buttons = Attribute(message, L"messageButtons");
    read.defaultButton = Attribute(message, L"messageDefault");
    read.type = Attribute(message, L"messageType");
    const CXmlNodeList lines = message.selectNodes(L"um:TextLine");
    for (long i = 0; i < lines.length(); ++i) {
        // The line break goes between lines and not after the last, so "a" and "b" give "a\nb".
        // CUserDialogRules::Choose searches this joined text.
        if (i)
            read.text += L'\n';
        read.text += Attribute(lines.item(i), L"fdt:string");
    }
    return read;
}

std::optional<std::wstring> BuildUserAnswer(const std::wstring& userMessage, const std::wstring& button,
                                            const std::wstring& status)
{
    auto document = Parse(userMessage);
    if (!document)
        return std::nullopt;
    CXmlNode message = document->selectSingleNode(L"/um:FDT/um:FDTUserMessage");
    if (!message)
        return std::nullopt;
    // An empty button is sent as "nobutton", the same word Choose uses when a message has no
    // default. A result already in the message is overwritten.
    SetAttribute(*document, message, L"resultMessage", button.empty() ? L"nobutton" : button);
    SetAttribute(*document, message, L"resultStatus", status);
    return document->xml();
}

std::optional<std::wstring> BuildDefaultUserAnswer(const std::wstring& userMessage)
{
    const auto message = ReadUserMessage(userMessage);
    if (!message)
        return std::nullopt;
    // messageDefault may be absent and then reads as empty, which BuildUserAnswer turns into
    // "nobutton".
    return BuildUserAnswer(userMessage, message->defaultButton, L"systemResponse");
}

}  // namespace zv7::frame
