// The language texts of one DTM object: texts of its library's string table
// in the DTM's language, and error texts handed to the frame as the DTM's
// error messages without making the caller wait for the frame.
//
// Each DTM object has its own: its language and its frame (where its
// messages go, under its system tag) are never another DTM's.
#pragma once

#include "common/helperclass/CThreadCounter.h"
#include "common/helperclass/IDtmFrameProperties.h"
#include "common/helperclass/ILanguageResources.h"
#include "dtmcore/T_STRING_TABLE.h"
#include "platform/com/CComBSTR.h"

#include <atomic>

class CLanguageResources : public ILanguageResources {
public:
    // Longest text read from the table, its terminator included.
    static constexpr int TextBufferSize = 1024;
    static constexpr LONG LanguageIdStep = 10000;

    // English, no frame; the library's string table.
    CLanguageResources();
    explicit CLanguageResources(const T_STRING_TABLE* strings);
    // Waits until every message this object sent has been delivered.
    ~CLanguageResources() override;
    CLanguageResources(const CLanguageResources&) = delete;
    CLanguageResources& operator=(const CLanguageResources&) = delete;

    void SetLanguage(BYTE language) { m_language = language; }
    BYTE GetLanguage() override { return m_language.load(); }
    // Where the error messages go; not owned. Null sends nothing.
    void SetProperties(IDtmFrameProperties* properties) { m_properties = properties; }

    // The text of the id in the current language; false (out text as it was)
    // when the table has none or only an empty one.
    bool LoadText(LONG id, CComBSTR* text) override;
    // Sends the text of the id as the DTM's error message on a worker of
    // its own; a missing text sends nothing. Always true.
    bool sendOnErrorMessage(LONG textId) override;
    bool sendOnErrorMessageText(BSTR text) override;

private:
    struct T_ERROR_MESSAGE;
    void ErrorMessageThread(void* message);

    const T_STRING_TABLE* m_strings;
    std::atomic<BYTE> m_language{English};
    std::atomic<IDtmFrameProperties*> m_properties{nullptr};
    CThreadCounter m_messageThreads;
};
