// Element records of the user information, user message and HART device
// (topology scan) documents.
#pragma once

#include "common/xmlhelperclass/XmlElement.h"

struct FDTUserInformation : XmlElement<5> {
    FDTUserInformation(LPCWSTR projectName = L"", LPCWSTR userName = L"", LONG userLevel = 0, BYTE oemService = 0,
                       BYTE administrator = 0);
    // 1 "operator", 2 "maintenance", 3 "planningEngineer"; any other "observer".
    static CComBSTR UserLevelText(LONG userLevel);
    void ConvertReadValues() { }
};

struct FDTUserMessageElement : XmlElement<6> {
    FDTUserMessageElement(LONG messageType = 0, LONG messageButtons = 0, LONG messageDefault = 0, LPCWSTR title = L"",
                          LONG resultMessage = 0, LONG resultStatus = 0);

    // 0 "messageExclamation" .. 3 "messageStop"; any other "messageQuestion".
    static CComBSTR MessageTypeText(LONG messageType);
    // 0 "buttonsAbortRetryIgnore" .. 5 "buttonsYesNoCancel"; any other "buttonsYesNo".
    static CComBSTR MessageButtonsText(LONG messageButtons);
    // 0 "nobutton" .. 7 "buttonNo"; any other "buttonYes".
    static CComBSTR ButtonText(LONG button);
    // 0 "notSupported", 1 "denied", 2 "systemResponse", 3 "ok"; any other "ok".
    static CComBSTR ResultStatusText(LONG resultStatus);
    // "nobutton" 0, "buttonAbort" 1 .. "buttonNo" 7; any other text 0, so
    // that a missing or unknown answer never counts as "Yes".
    static LONG ButtonFromText(LPCWSTR text);
    // "notSupported" 0 .. "ok" 3; any other text 0, never "ok".
    static LONG ResultStatusFromText(LPCWSTR text);

    LONG GetResultMessage() const;
    LONG GetResultStatus() const;
    void ConvertReadValues() { }
};

struct TextLineElement : XmlElement<1> {
    explicit TextLineElement(LPCWSTR string);
};

// A HART device found by the I/O-module DTM's scan; its tag is always empty.
struct HartDeviceElement : XmlElement<4> {
    HartDeviceElement(BYTE manufacturerId, BYTE deviceTypeId, BYTE shortAddress);
};
