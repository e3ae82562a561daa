// The deliverable's language texts as the core services use them: the
// current language, its texts and the error message for the user.
#pragma once

#include "platform/com/CComBSTR.h"
#include "platform/win/WinTypes.h"

class ILanguageResources {
public:
    static constexpr BYTE German = 0;
    static constexpr BYTE English = 1;

    virtual ~ILanguageResources() = default;
    virtual BYTE GetLanguage() = 0;
    // Hands the text of the id in the current language to the frame
    // application's error message, on a worker of its own; returns at once.
    virtual bool sendOnErrorMessage(LONG textId) = 0;
    // The same for a text of its own (a reason that names a file).
    virtual bool sendOnErrorMessageText(BSTR) { return false; }
    // The text of the id in the current language from the deliverable's
    // string table; false (out text as it was) when it has none.
    virtual bool LoadText(LONG, CComBSTR*) { return false; }
};
