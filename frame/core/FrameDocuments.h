// The FDT documents the frame builds for its DTMs and reads from them,
// through the XML platform's DOM.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zv7::frame {

// A DTMSystemTagList: with a primary parent, that parent as
// DtmPrimaryParentSystemTag and DtmSystemTag; otherwise one DtmSystemTag
// per tag.
std::wstring BuildSystemTagList(const std::vector<std::wstring>& tags, const std::wstring& primaryParent = {});
// The tags of a DTMSystemTagList (DtmSystemTag elements, in order).
std::vector<std::wstring> ReadSystemTagList(const std::wstring& document);

struct DeviceTypeEntry {
    std::wstring subDeviceType;
    std::wstring name;  // the device type's VersionInformation name
    std::wstring icon;  // the path of its fdt:DeviceIcon; empty without one
    std::wstring information;  // its deviceTypeInformation text
};
// The device types of a DTMInformation document; nullopt when it does not parse.
std::optional<std::vector<DeviceTypeEntry>> ReadDeviceTypes(const std::wstring& information);
// The DTMInit document holding the information document's fdt:DtmDeviceType
// of that sub-device type whole; nullopt when there is none.
std::optional<std::wstring> BuildDtmInit(const std::wstring& information, const std::wstring& subDeviceType);

struct UserInformation {
    std::wstring projectName;
    std::wstring userName;
    std::wstring userLevel = L"observer";
    bool oemService = false;
    bool administrator = false;
};
std::wstring BuildUserInformation(const UserInformation& user);

std::wstring BuildFunctionCall(long functionId);
// The functionId of a DTMFunctionCall document.
std::optional<long> ReadFunctionCallId(const std::wstring& functionCall);

// A menu label as shown: "&&" is an ampersand, a single "&" marks the
// access key and is not shown.
std::wstring PlainMenuText(const std::wstring& label);
// "id", "text" of each Function of a DTMFunctions document that is not
// hidden (the label as shown, else the name), in document order.
std::optional<std::vector<std::pair<std::wstring, std::wstring>>> ReadFunctions(const std::wstring& functions);
// What the frame shows of a function besides its text: the FDT application
// id of a standard function (empty for the DTM's own functions) and whether
// the DTM enables it now; in the order and selection of ReadFunctions.
struct FunctionState {
    std::wstring applicationId;
    bool enabled = true;
};
std::optional<std::vector<FunctionState>> ReadFunctionStates(const std::wstring& functions);

// A bus category (protocol) of an FDT document: its GUID and its name.
struct BusCategory {
    std::wstring id;
    std::wstring name;
};
// The bus categories a device type of a DTMInformation document requires
// of the channel it goes below; nullopt when the document does not parse
// or has no such device type.
std::optional<std::vector<BusCategory>> ReadRequiredBusCategories(const std::wstring& information,
                                                                  const std::wstring& subDeviceType);
// The bus categories a channel's protocol document names as supported;
// nullopt when it does not parse.
std::optional<std::vector<BusCategory>> ReadSupportedBusCategories(const std::wstring& protocols);
// "name", "display" of each DtmVariable of a DTMParameter document.
std::optional<std::vector<std::pair<std::wstring, std::wstring>>> ReadVariables(const std::wstring& parameters);
// What a DTMOnlineCompare document says: flag "equal", "notEqual", or
// "communicationError" with the error's name ("noConnection", "busy", ...)
// and descriptor; nullopt when it holds neither.
struct OnlineCompareAnswer {
    std::wstring flag;
    std::wstring error;
    std::wstring descriptor;
};
std::optional<OnlineCompareAnswer> ReadOnlineCompare(const std::wstring& compare);

// What an FDTUserMessage asks: its title, its text lines joined by line
// breaks, the button set (messageButtons) and the default button.
struct UserMessage {
    std::wstring title;
    std::wstring text;
    std::wstring buttons;
    std::wstring defaultButton;
    // messageType ("messageQuestion"), for the box's icon
    std::wstring type;
};
std::optional<UserMessage> ReadUserMessage(const std::wstring& userMessage);
// The message with resultMessage (nobutton for an empty one) and
// resultStatus set; nullopt when the message does not parse.
std::optional<std::wstring> BuildUserAnswer(const std::wstring& userMessage, const std::wstring& button,
                                            const std::wstring& status);
// The answer to an FDTUserMessage: the same document with resultMessage
// (the message's default button) and resultStatus "systemResponse";
// nullopt when the message does not parse.
std::optional<std::wstring> BuildDefaultUserAnswer(const std::wstring& userMessage);

}  // namespace zv7::frame
