/*
 * Builds the element records for user information, user messages, text lines and HART devices,
 * turning numbers into attribute texts through the tables below. A constructor names its
 * attributes in a fixed order, and the message getters later pick their answers out by that
 * position. Writing and reading treat unknown input differently: an unknown button number is
 * written as "buttonYes", while an unknown button text is read as no button.
 */
#include "common/xmlhelperclass/UserDocumentElements.h"

#include "common/xmlhelperclass/XmlEnumTexts.h"
#include "common/xmlhelperclass/XmlValueCopy.h"

namespace {

// In these tables an entry's index is its number, so "maintenance" at index 2 is user level 2.
// Inserting or reordering entries changes the text written for a number and, for buttons and
// result status, the number read from a text.
constexpr const wchar_t* kUserLevels[] = {L"observer", L"operator", L"maintenance", L"planningEngineer"};
constexpr const wchar_t* kMessageTypes[] = {L"messageExclamation", L"messageInformation", L"messageQuestion",
                                            L"messageStop"};
constexpr const wchar_t* kMessageButtons[] = {L"buttonsAbortRetryIgnore", L"buttonsOk",    L"buttonsOkCancel",
                                              L"buttonsRetryCancel",      L"buttonsYesNo", L"buttonsYesNoCancel"};
// Serves messageDefault and resultMessage alike, so a new button becomes possible in both
// attributes.
constexpr const wchar_t* kButtons[] = {L"nobutton", L"buttonAbort",  L"buttonRetry", L"buttonIgnore",
                                       L"buttonOk", L"buttonCancel", L"buttonYes",   L"buttonNo"};
constexpr const wchar_t* kResultStatus[] = {L"notSupported", L"denied", L"systemResponse", L"ok"};

// Indexes into kButtons and kResultStatus, which must move with the tables: kButtons[6] is
// "buttonYes" and kResultStatus[3] is "ok".
constexpr LONG kNoButton = 0;
constexpr LONG kButtonYes = 6;
constexpr LONG kStatusNotSupported = 0;
constexpr LONG kStatusOk = 3;

}  // namespace

FDTUserInformation::FDTUserInformation(LPCWSTR projectName, LPCWSTR userName, LONG userLevel, BYTE oemService,
                                       BYTE administrator)
    : XmlElement(L"FDTUserInformation")
{
    attributes[0].Named(L"projectName").SetText(projectName);
    attributes[1].Named(L"userName").SetText(userName);
    attributes[2].Named(L"userLevel").SetText(UserLevelText(userLevel));
    attributes[3].Named(L"oemService").SetByte(oemService);
    attributes[4].Named(L"administrator").SetByte(administrator);
}

CComBSTR FDTUserInformation::UserLevelText(LONG userLevel)
{
    return CComBSTR(XmlEnumText(kUserLevels, userLevel, kUserLevels[0]));
}

FDTUserMessageElement::FDTUserMessageElement(LONG messageType, LONG messageButtons, LONG messageDefault, LPCWSTR title,
                                             LONG resultMessage, LONG resultStatus)
    : XmlElement(L"FDTUserMessage")
{
    attributes[0].Named(L"messageType").SetText(MessageTypeText(messageType));
    attributes[1].Named(L"messageButtons").SetText(MessageButtonsText(messageButtons));
    attributes[2].Named(L"messageDefault").SetText(ButtonText(messageDefault));
    attributes[3].Named(L"title").SetText(title);
    // GetResultMessage and GetResultStatus read slots 4 and 5 by number, so these two attributes
    // must keep their places.
    attributes[4].Named(L"resultMessage").SetText(ButtonText(resultMessage));
    attributes[5].Named(L"resultStatus").SetText(ResultStatusText(resultStatus));
}

CComBSTR FDTUserMessageElement::MessageTypeText(LONG messageType)
{
    return CComBSTR(XmlEnumText(kMessageTypes, messageType, L"messageQuestion"));
}

CComBSTR FDTUserMessageElement::MessageButtonsText(LONG messageButtons)
{
    return CComBSTR(XmlEnumText(kMessageButtons, messageButtons, L"buttonsYesNo"));
}

CComBSTR FDTUserMessageElement::ButtonText(LONG button)
{
    // Not the inverse of ButtonFromText for unknown input: number 8 is written as "buttonYes",
    // which reads back as 6, whereas an unlisted text reads as 0.
    return CComBSTR(XmlEnumText(kButtons, button, kButtons[kButtonYes]));
}

CComBSTR FDTUserMessageElement::ResultStatusText(LONG resultStatus)
{
    return CComBSTR(XmlEnumText(kResultStatus, resultStatus, kResultStatus[kStatusOk]));
}

// An answer the frame did not give, or gave in a form we do not know, must
// never read as the user's consent: it is no button and no "ok".
LONG FDTUserMessageElement::ButtonFromText(LPCWSTR text)
{
    return XmlEnumNumber(kButtons, text, kNoButton);
}

LONG FDTUserMessageElement::ResultStatusFromText(LPCWSTR text)
{
    return XmlEnumNumber(kResultStatus, text, kStatusNotSupported);
}

LONG FDTUserMessageElement::GetResultMessage() const
{
    // A record made with the default arguments holds "nobutton" here, so an answer document
    // without the attribute also yields 0.
    return ButtonFromText(XmlTextValue(attributes[4]));
}

LONG FDTUserMessageElement::GetResultStatus() const
{
    return ResultStatusFromText(XmlTextValue(attributes[5]));
}

TextLineElement::TextLineElement(LPCWSTR string) : XmlElement(L"TextLine")
{
    attributes[0].Named(L"fdt:string").SetText(string);
}

HartDeviceElement::HartDeviceElement(BYTE manufacturerId, BYTE deviceTypeId, BYTE shortAddress)
    : XmlElement(L"fdthartdevice:HARTDevice")
{
    attributes[0].Named(L"fdthart:manufacturerId").SetByte(manufacturerId);
    attributes[1].Named(L"fdthart:deviceTypeId").SetByte(deviceTypeId);
    attributes[2].Named(L"fdt:tag").SetText(L"");
    attributes[3].Named(L"fdthart:shortAddress").SetByte(shortAddress);
}
