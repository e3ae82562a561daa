// The hardware database as the audit trail asks it for the display text of
// a choice entry in a language.
#pragma once

#include "platform/com/CComBSTR.h"
#include "platform/win/WinTypes.h"

class IAllowedValueSource {
public:
    virtual ~IAllowedValueSource() = default;
    // False leaves the text as it was.
    virtual bool getAllowedValueInformation(ULONG choiceHandle, BYTE language, LONG* rawValue, CComBSTR& text) = 0;
};
