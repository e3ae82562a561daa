/*
 * Keeps function rows in a map sorted by id and turns them into the XML document of the frame's
 * menus. Both forms of Add end in Insert, which takes the lock. GetFunctionsDocument walks the
 * rows in id order, asks Label for the wording and IsEnabled for the state, and lets the row's
 * kind choose the XML call; the manual comes last. The enabled state is worked out anew for each
 * document from the link flag and the registry of open interfaces, so a document shows the state
 * at the time it was built.
 */
#include "dtmcore/CFunctionMap.h"

#include "common/helperclass/CCriticalSectionLock.h"
#include "common/helperclass/ModuleIdentity.h"
#include "common/xmlhelperclass/FDTXMLMsg.h"
#include "dtmcore/CGUIObserver.h"
#include "dtmcore/CLanguageResources.h"
#include "dtmcore/ModuleFileInformation.h"
#include "platform/win/Files.h"
#include "platform/win/Path.h"

#include <cstdio>
#include <memory>
#include <vector>

CFunctionMap::CFunctionMap(FDTXMLMsg* xmlMsg, CGUIObserver* const* observer, CLanguageResources* language)
    : m_xmlMsg(xmlMsg), m_observer(observer), m_language(language)
{
}

CFunctionMap::~CFunctionMap()
{
    DeleteAll();
}

bool CFunctionMap::GetModuleFilePath(LONG textId, CComBSTR* path)
{
    if (!path)
        return false;
    CComBSTR folder;
    if (!GetModuleDirectory(std::addressof(folder)))
        return false;
    // Without the text the path would be the folder itself.
    const CComBSTR name = LanguageText(textId);
    if (name.IsEmpty())
        return false;
    std::wstring full = folder.ToWString();
    // The path is handed out before the checks, so only the return value tells whether the file
    // can be used.
    full += name.View();
    *path = full;
    const DWORD attributes = GetFileAttributesW(full.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return false;
    // A file that others may have changed is not offered.
    if (!IsTrustedModulePath(full, nullptr))
        return false;
    // Opening the file is the only proof that this process may read it; the handle is closed again
    // on return.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(zv7::win::ToNativePath(full).c_str(), "rb"),
                                                         &std::fclose);
    return file != nullptr;
}

bool CFunctionMap::Add(LONG functionId, CComBSTR progId, LONG textId, BYTE hasGUI, LONG availability, BYTE resizable,
                       BYTE printable, LONG kind, BYTE textFromResources, CComBSTR text)
{
    auto entry = std::make_unique<CFunctionEntry>();
    entry->functionId = functionId;
    entry->progId = progId;
    entry->textId = textId;
    entry->hasGUI = hasGUI;
    entry->availability = availability;
    entry->resizable = resizable;
    entry->printable = printable;
    entry->kind = kind;
    entry->textFromResources = textFromResources;
    entry->text = text;
    return Insert(std::move(entry));
}

bool CFunctionMap::Add(const CFunctionEntry& entry)
{
    return Insert(std::make_unique<CFunctionEntry>(entry));
}

bool CFunctionMap::Insert(std::unique_ptr<CFunctionEntry> entry)
{
    CCriticalSectionLock lock(&m_lock);
    // The id is copied out because the row itself is given away in the next statement.
    const LONG functionId = entry->functionId;
    return m_entries.emplace(functionId, std::move(entry)).second;
}

void CFunctionMap::RemoveAll(LONG firstFunctionId)
{
    CCriticalSectionLock lock(&m_lock);
    // The map's order is unsigned, so negative ids sort last: RemoveAll(6000) takes 6000 and 7000,
    // and also -1, which counts as 4294967295.
    m_entries.erase(m_entries.lower_bound(firstFunctionId), m_entries.end());
}

void CFunctionMap::DeleteAll()
{
    CCriticalSectionLock lock(&m_lock);
    m_entries.clear();
}

bool CFunctionMap::GetProgId(LONG functionId, CComBSTR* progId) const
{
    CCriticalSectionLock lock(&m_lock);
    auto found = m_entries.find(functionId);
    if (found == m_entries.end())
        return false;
    // With a null progId the call merely tells whether the id has a row.
    if (progId)
        *progId = found->second->progId;
    return true;
}

bool CFunctionMap::SetCommunicationAvailable(bool available)
{
    // The flag is atomic and set without the lock, so a change of the link doesn't wait for a
    // document being built.
    m_communicationAvailable = available;
    return true;
}

bool CFunctionMap::IsFunctionOpen(LONG functionId) const
{
    // The DTM object's pointer is read anew on each call, because it may have become null since
    // the map was made.
    CGUIObserver* observer = m_observer ? *m_observer : nullptr;
    return observer && observer->IsFunctionOpen(functionId);
}

bool CFunctionMap::IsEnabled(const CFunctionEntry* entry) const
{
    // An open function is disabled whatever its availability, so the menu doesn't offer it a
    // second time.
    if (!entry || IsFunctionOpen(entry->functionId))
        return false;
    switch (entry->availability) {
    case FUNCTION_WITH_COMMUNICATION: return m_communicationAvailable.load();
    case FUNCTION_WITHOUT_COMMUNICATION: return !m_communicationAvailable.load();
    case FUNCTION_ALWAYS: return true;
    // FUNCTION_NEVER ends here, as does any value outside the enumeration.
    default: return false;
    }
}

void CFunctionMap::GetApplicationId(LONG kind, CComBSTR* applicationId)
{
    // The order must follow the kinds 1 to 7, since the kind less 1 is the index:
    // FUNCTION_KIND_OBSERVE is 3 and picks entry 2, fdtObserve.
    static constexpr const wchar_t* applicationIds[] = {
        L"fdtDiagnosis",           L"fdtConfiguration",      L"fdtObserve", L"fdtOnlineCompare", L"fdtOfflineCompare",
        L"fdtOfflineParameterize", L"fdtOnlineParameterize",
    };
    if (!applicationId)
        return;
    applicationId->Empty();
    if (kind >= FUNCTION_KIND_DIAGNOSIS && kind <= FUNCTION_KIND_ONLINE_PARAMETERIZE)
        *applicationId = applicationIds[kind - FUNCTION_KIND_DIAGNOSIS];
}

CComBSTR CFunctionMap::LanguageText(LONG textId) const
{
    // Stays empty without language resources; GetModuleFilePath relies on that to refuse a name it
    // can't form.
    CComBSTR text;
    if (m_language)
        m_language->LoadText(textId, std::addressof(text));
    return text;
}

CComBSTR CFunctionMap::Label(const CFunctionEntry& entry) const
{
    // Only the exact value 1 selects the language text; any other value takes the row's own text.
    return entry.textFromResources == 1 ? LanguageText(entry.textId) : entry.text;
}

bool CFunctionMap::GetFunctionsDocument(CComBSTR* document)
{
    if (!document)
        return false;
    document->Empty();
    if (!m_xmlMsg)
        return false;
    bool result = true;
    const CComBSTR none(L"");
    // Held until the document is finished, because the loop works on the rows in place and
    // RemoveAll would free them.
    CCriticalSectionLock lock(&m_lock);
    for (const auto& [functionId, entry] : m_entries) {
        if (entry->kind == FUNCTION_KIND_UNLISTED)
            continue;
        const CComBSTR label = Label(*entry);
        const BYTE enabled = IsEnabled(entry.get()) ? 1 : 0;
        bool written = false;
        if (entry->kind == FUNCTION_KIND_OWN) {
            // The documentation row is there for printing only.
            const bool documentation = functionId == DocumentationFunctionId;
            written = m_xmlMsg->CreateFunctions(none, none, none, label, label, none, entry->hasGUI, functionId,
                                                /*toggle*/ 1, /*checked*/ 0, documentation ? 0 : enabled,
                                                /*hidden*/ documentation ? 1 : 0, /*separator*/ 0,
                                                documentation ? 0 : entry->resizable, entry->printable, *document);
        } else if (entry->kind == FUNCTION_KIND_SEPARATOR) {
            // A separator carries no label and is written as enabled without asking IsEnabled, so
            // neither the link nor an open interface affects it.
            written = m_xmlMsg->CreateFunctions(none, none, none, none, none, none, /*hasGUI*/ 0, functionId,
                                                /*toggle*/ 1, /*checked*/ 0, /*enabled*/ 1, /*hidden*/ 0,
                                                /*separator*/ 1, /*resizable*/ 0, /*printable*/ 0, *document);
        } else {
            CComBSTR applicationId;
            GetApplicationId(entry->kind, std::addressof(applicationId));
            written = m_xmlMsg->AddStandardFunction(label, label, functionId, applicationId, /*toggle*/ 1,
                                                    /*checked*/ 0, enabled, /*hidden*/ 0, /*separator*/ 0,
                                                    entry->printable, entry->resizable, *document);
        }
        if (!written)
            result = false;
    }
    CComBSTR manual;
    // A manual that isn't there is no failure: the entry is left out and the result stays as the
    // rows made it.
    if (GetModuleFilePath(ManualFileTextId, std::addressof(manual))) {
        if (!m_xmlMsg->AddDocumentFunction(LanguageText(HelpLabelTextId), LanguageText(HelpTextId), manual,
                                           CComBSTR(ManualMimeType), *document))
            result = false;
    }
    return result;
}

void CFunctionMap::CopyFrom(const CFunctionMap& from, const CComBSTR& progId, LONG availability)
{
    if (&from == this)
        return;
    // The rows are copied under the source's lock and added under this map's own. The two locks
    // are never held together, so two maps copying from each other can't block one another.
    std::vector<CFunctionEntry> rows;
    {
        CCriticalSectionLock lock(&from.m_lock);
        for (const auto& [functionId, entry] : from.m_entries)
            rows.push_back(*entry);
    }
    for (CFunctionEntry& row : rows) {
        // Changes the copy only; the source map keeps its availability.
        if (row.progId == progId)
            row.availability = availability;
        Add(row);
    }
}

bool CFunctionMap::IsAnyFunctionOpen(const CComBSTR& progId) const
{
    CCriticalSectionLock lock(&m_lock);
    // The ProgID is compared first, so the registry is asked only about matching rows, and the
    // first open one ends the search.
    for (const auto& [functionId, entry] : m_entries)
        if (entry->progId == progId && IsFunctionOpen(functionId))
            return true;
    return false;
}
