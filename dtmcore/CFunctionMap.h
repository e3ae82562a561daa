// The function list of one DTM, ordered by function id, and the DTMFunctions
// document the frame builds its menus from: each row enabled or not by the
// DTM's link to the station and by whether the row's own user interface is
// open, and the operating manual listed when it lies beside the library.
//
// The list is read by the frame's threads while the I/O module may replace
// its per-signal rows, so every operation runs under the map's lock. The
// registry of open user interfaces is reached through the DTM object's
// pointer to it: once the DTM has let its registry go, no interface counts
// as open.
#pragma once

#include "common/helperclass/CCriticalSection.h"
#include "dtmcore/CFunctionEntry.h"
#include "platform/com/CComBSTR.h"
#include "platform/win/WinTypes.h"

#include <atomic>
#include <map>
#include <memory>

class CGUIObserver;
class CLanguageResources;
class FDTXMLMsg;

class CFunctionMap {
public:
    // The function that carries the DTM's own documentation: listed, but
    // never offered in a menu.
    static constexpr LONG DocumentationFunctionId = 5000;
    // Language texts of the manual's entry; 192 is the manual's file name
    // with a leading backslash.
    static constexpr LONG HelpTextId = 190;
    static constexpr LONG HelpLabelTextId = 191;
    static constexpr LONG ManualFileTextId = 192;
    static constexpr const wchar_t* ManualMimeType = L"application/pdf";

    // None of the three is owned; observer is the address of the DTM
    // object's pointer to its registry (null: no registry at all).
    CFunctionMap(FDTXMLMsg* xmlMsg, CGUIObserver* const* observer, CLanguageResources* language);
    virtual ~CFunctionMap();
    CFunctionMap(const CFunctionMap&) = delete;
    CFunctionMap& operator=(const CFunctionMap&) = delete;

    // The full path of a file of the library's folder whose name (with its
    // leading backslash) is the language text of textId; true only when the
    // text exists and names a regular file that opens for reading.
    virtual bool GetModuleFilePath(LONG textId, CComBSTR* path);

    // False when the id has a row already; that row stays as it was.
    bool Add(LONG functionId, CComBSTR progId, LONG textId, BYTE hasGUI, LONG availability, BYTE resizable,
             BYTE printable, LONG kind, BYTE textFromResources, CComBSTR text);
    bool Add(const CFunctionEntry& entry);
    // Removes every row whose id, taken as unsigned, is firstFunctionId or above.
    void RemoveAll(LONG firstFunctionId);
    void DeleteAll();
    // False (out text as it was) when the id has no row.
    bool GetProgId(LONG functionId, CComBSTR* progId) const;
    bool SetCommunicationAvailable(bool available);
    bool IsCommunicationAvailable() const { return m_communicationAvailable.load(); }
    bool IsEnabled(const CFunctionEntry* entry) const;
    // Empty for kinds that are no standard function.
    static void GetApplicationId(LONG kind, CComBSTR* applicationId);
    // A new document in document; false when a row could not be written
    // (the others are still written). No rows and no manual: true, empty text.
    bool GetFunctionsDocument(CComBSTR* document);

    // Every row of from, rows of that ProgID with the given availability;
    // rows whose id is present already stay. The link state stays this
    // map's own: a copy made while a page is open is built as if offline.
    void CopyFrom(const CFunctionMap& from, const CComBSTR& progId, LONG availability);
    // True when a row of that ProgID has its user interface open.
    bool IsAnyFunctionOpen(const CComBSTR& progId) const;

private:
    // Function ids are ordered as unsigned numbers.
    struct UnsignedLess {
        bool operator()(LONG a, LONG b) const { return static_cast<ULONG>(a) < static_cast<ULONG>(b); }
    };
    using Entries = std::map<LONG, std::unique_ptr<CFunctionEntry>, UnsignedLess>;

    bool Insert(std::unique_ptr<CFunctionEntry> entry);
    bool IsFunctionOpen(LONG functionId) const;
    CComBSTR Label(const CFunctionEntry& entry) const;
    CComBSTR LanguageText(LONG textId) const;

    FDTXMLMsg* m_xmlMsg;
    Entries m_entries;
    std::atomic<bool> m_communicationAvailable{false};
    CGUIObserver* const* m_observer;
    CLanguageResources* m_language;
    mutable CCriticalSection m_lock;
};
