// The central module's data set: the station's files (signal list, module
// list, controller project), the PROFIBUS schemas it brings along and the
// module labels, all read from the I/O-module children of its slots.
#include "kpxdtm/CKPXParameter.h"

#include "common/helperclass/CDebugLogger.h"
#include "common/helperclass/ModuleIdentity.h"
#include "dtmcore/CBrenkHWDBProxy.h"
#include "dtmcore/CLanguageResources.h"
#include "dtmcore/ModuleFileInformation.h"
#include "kpxdtm/CKPXCSVImportExport.h"
#include "kpxdtm/CKPXChildRecords.h"
#include "kpxdtm/CKPXControllerProject.h"
#include "kpxdtm/CKPXModullabelPrint.h"
#include "kpxdtm/KPXFileDialog.h"
#include "kpxdtm/KPXFiles.h"
#include "kpxdtm/KPXStringTable.h"
#include "platform/win/CodePage.h"
#include "platform/win/Files.h"
#include "platform/win/LastError.h"
#include "platform/win/Path.h"

#include <cwchar>
#include <memory>
#include <vector>

namespace {

constexpr BYTE FirstSlot = 1;
constexpr BYTE LastSlot = 16;
// The station's own bus: the folder of its PROFIBUS schemas, beside the
// library and in the frame's schema folder.
constexpr const wchar_t* SchemaSubFolder = L"3B0709A4-037D-4d97-AA7F-29145B95CEC2";
// Copied as a set by CopySchemaFiles: if one of them cannot be copied, those already copied are
// removed again.
constexpr const wchar_t* SchemaFiles[] = {
    L"DTMProfibusDeviceSchema.xml",          L"FDTProfibusChannelParameterSchema.xml",
    L"FDTProfibusDeviceTypeIdentSchema.xml", L"FDTProfibusDPV1CommunicationSchema.xml",
    L"FDTProfibusIdentSchema.xml",           L"FDTProfibusIdentTransformation.xsl",
    L"FDTProfibusScanIdentSchema.xml",
};
constexpr const wchar_t* ModuleListHeader = L"Slot\tModule Type\tModule ID";
// Counts the characters of a module line without its line end; the header line is not cut.
constexpr std::size_t ModuleListLineLength = 255;

void AppendUtf16Line(std::string* bytes, const std::wstring& line)
{
    kpx::AppendUtf16(bytes, line + L"\r\n");
}

// Returns an empty text when the folder cannot be told. CopySchemaFiles adds the separator after
// it.
std::wstring LibraryFolder()
{
    CComBSTR folder;
    if (!GetModuleDirectory(std::addressof(folder)) || !folder.m_str)
        return {};
    return folder.m_str;
}

}  // namespace

// A record source set in m_childRecords takes precedence and is not owned here. Otherwise one is
// built at the first call and kept, holding the addresses of the two fields rather than their
// present values. The result is not null, and the callers use it without a test.
IKPXChildRecords* CKPXParameter::ChildRecords()
{
    if (m_childRecords)
        return m_childRecords;
    if (!m_topologyChildren)
        m_topologyChildren = std::make_unique<CKPXChildRecords>(&XmlMsgField(), &PropertiesField());
    return m_topologyChildren.get();
}

bool CKPXParameter::ConfiguredModule(T_ZV7_MODULINFO* module)
{
    // If the lookup in CatalogueLanguage() fails, the module is sought once more in the language
    // of GetLanguage(), or in language 1 if that call sets none.
    if (GetModuleInformation(module))
        return true;
    LONG language = 1;
    GetLanguage(&language);
    return m_database && m_database->getModulInformationByModulID(
                             m_moduleId, static_cast<E_IF_BRENK_LANGUAGE_INDEX>(language), module);
}

bool CKPXParameter::FillSignalListExport(CKPXCSVImportExport* csv)
{
    if (!csv)
        return true;
    IKPXChildRecords* children = ChildRecords();
    for (BYTE slot = FirstSlot; slot <= LastSlot; ++slot) {
        T_SIGNAL_LIST_ENTRY entry;
        // The value -1 starts a slot's list and 0 asks for the next entry, until the child returns
        // false. A slot with three entries is called with -1, 0, 0, 0, and an empty slot only once
        // with -1.
        for (SHORT first = -1; children->GetChildSignalListEntry(slot, first, &entry); first = 0) {
            entry.stationAddress = m_busAddress;
            std::fill(std::begin(entry.further), std::end(entry.further), 0);
            // The entry belongs to the slot that was read, whatever the child numbers it.
            entry.module = slot;
            csv->AddEntry(entry);
            // Cleared so that nothing of one entry remains in the next if the child leaves fields
            // unset.
            entry = T_SIGNAL_LIST_ENTRY();
        }
    }
    return true;
}

// Hands each imported entry to the module in its slot and writes the refused ones to the report.
// The result tells only whether every refusal could be reported; refused entries alone do not make
// it false.
bool CKPXParameter::ApplySignalListImport(CKPXCSVImportExport* csv, const std::wstring& reportPath)
{
    if (!csv)
        return true;
    IKPXChildRecords* children = ChildRecords();
    bool reported = true;
    for (BYTE slot = FirstSlot; slot <= LastSlot; ++slot) {
        const ULONG count = csv->GetEntryCount(slot);
        T_SIGNAL_LIST_ENTRY entry;
        for (ULONG index = 0; index < count; ++index) {
            if (!csv->GetEntry(slot, index, &entry))
                continue;
            // Here and in the branch below, the append stands left of "&& reported". It therefore
            // runs even after an earlier report failure; the other way round, later refusals would
            // be missing from the report.
            if (entry.stationAddress != m_busAddress)
                reported = csv->AppendRejectedEntry(entry, reportPath, L"another station's address") && reported;
            else if (!children->SetChildSignalListEntry(entry))
                reported = csv->AppendRejectedEntry(entry, reportPath,
                                                    L"no I/O module in slot " + std::to_wstring(slot) + L" took it") &&
                           reported;
        }
        // One save request per slot, made after all of its entries, and none for a slot the file
        // does not mention.
        if (count > 0)
            children->RequestChildSave(entry);
    }
    return reported;
}

void CKPXParameter::TellSignalListImport(const CKPXCSVImportExport& csv, bool done)
{
    using T_OUTCOME = CKPXCSVImportExport::T_IMPORT_OUTCOME;
    const T_OUTCOME& outcome = csv.GetOutcome();
    LONG textId = KPX_TEXT_IMPORT_RESULT;
    if (outcome.failure == T_OUTCOME::Unreadable)
        textId = KPX_TEXT_IMPORT_UNREADABLE;
    else if (outcome.failure == T_OUTCOME::ReportUnwritable)
        textId = KPX_TEXT_IMPORT_NO_REPORT;
    else if (!done)
        // Failed without a word of its own (an exception): nothing to count.
        return;
    CComBSTR format;
    CLanguageResources* language = GetLanguageResources();
    if (!language || !language->LoadText(textId, std::addressof(format)) || !format.m_str)
        return;
    // The name inserted depends on the text chosen: the report's path for a result, the file for
    // an unreadable import, the reason for an unwritable report.
    const std::wstring& name = textId == KPX_TEXT_IMPORT_RESULT       ? outcome.report
                               : textId == KPX_TEXT_IMPORT_UNREADABLE ? outcome.file
                                                                      : outcome.reason;
    // Room for the format and the name, plus 64 characters for the two counts and the closing
    // null.
    std::vector<wchar_t> text(format.Length() + name.size() + 64, L'\0');
    // The language text is itself the format. The result text must take two unsigned long numbers
    // and then a wide string, in this order; the two failure texts take one wide string. A
    // translation has to keep these placeholders.
    const int written =
        textId == KPX_TEXT_IMPORT_RESULT
            ? std::swprintf(text.data(), text.size(), format.m_str, static_cast<unsigned long>(outcome.taken),
                            static_cast<unsigned long>(outcome.refused), name.c_str())
            : std::swprintf(text.data(), text.size(), format.m_str, name.c_str());
    if (written < 0)
        return;
    // A failure, and refused lines (the report tells why), are the DTM's
    // error message; an import that took every line is told as such.
    const CComBSTR message(text.data());
    if (textId != KPX_TEXT_IMPORT_RESULT || outcome.refused > 0)
        SendErrorMessage(message);
    else
        ShowUserMessageText(message);
}

bool CKPXParameter::ExportModuleList()
{
    try {
        std::wstring path;
        kpx::T_FILE_DIALOG dialog{true, L"Export CSV", L"csv Files (*.csv)|*.csv|", L"csv", {}};
        // No file name given, as when the dialog is cancelled, is not a failure, so nothing is
        // written and the result is true.
        if (!kpx::AskFileName(dialog, &path))
            return true;
        // The byte order mark of little-endian UTF-16, which must precede the header. The file is
        // written only after all lines are collected.
        std::string bytes("\xFF\xFE", 2);
        AppendUtf16Line(&bytes, ModuleListHeader);
        IKPXChildRecords* children = ChildRecords();
        for (BYTE slot = FirstSlot; slot <= LastSlot; ++slot) {
            T_MODUL_RECORD record;
            LONG status = 0;
            std::wstring line = std::to_wstring(slot) + L"\t";
            // The child must answer and also report status 1. Otherwise the slot keeps its line
            // with dashes, so slot 5 gives "5", "-" and "-" separated by tabs, and the list has 16
            // lines below the header.
            if (children->GetChildModuleInfo(slot, &record, &status) && status == 1)
                line += std::wstring(record.typeNumber.m_str ? record.typeNumber.m_str : L"") + L"\t" +
                        std::to_wstring(record.flags[0]);
            else
                line += L"-\t-";
            AppendUtf16Line(&bytes, line.substr(0, ModuleListLineLength));
        }
        return kpx::WriteFileBytes(path, bytes);
    } catch (...) {
        return false;
    }
}

// The caller may pass null for refusal. It is cleared first and filled after the export whether
// that succeeded or not; after an exception it stays empty.
bool CKPXParameter::ExportControllerProject(std::wstring* refusal)
{
    if (refusal)
        refusal->clear();
    try {
        T_ZV7_MODULINFO module;
        // The result is not tested: a module the catalogue does not know is exported with an empty
        // type number.
        ConfiguredModule(&module);
        T_DEVICE_NAME name;
        CComBSTR deviceName;
        if (GetDeviceName(&name))
            deviceName = name.name;
        else
            GetName(std::addressof(deviceName));
        CKPXControllerProject project(LibraryFolder());
        const bool done = project.Export(ChildRecords(), module.sTypNumber.m_str ? module.sTypNumber.m_str : L"",
                                         deviceName.m_str ? deviceName.m_str : L"");
        if (refusal)
            *refusal = project.Refusal();
        return done;
    } catch (...) {
        return false;
    }
}

bool CKPXParameter::InstallSchemaFiles(CComBSTR folder)
{
    return CopySchemaFiles(folder);
}

bool CKPXParameter::CopySchemaFiles(CComBSTR schemaFolder)
{
    try {
        std::wstring target(schemaFolder.m_str ? schemaFolder.m_str : L"");
        if (target.empty() || (target.back() != L'\\' && target.back() != L'/'))
            target += L"\\";
        // CreateDirectoryW makes only this last level, so the frame's schema folder must exist
        // already; otherwise the copy fails.
        target += SchemaSubFolder;
        // An existing folder is the frame's or an earlier copy's: left as it is.
        if (!CreateDirectoryW(target.c_str(), nullptr))
            return GetLastError() == ERROR_ALREADY_EXISTS;
        const std::wstring source = LibraryFolder() + L"\\" + SchemaSubFolder + L"\\";
        std::vector<std::wstring> copied;
        for (const wchar_t* file : SchemaFiles) {
            const std::wstring to = target + L"\\" + file;
            // Schemas that others may have changed are not handed on.
            std::string why;
            const bool trusted = IsTrustedModulePath(source + file, &why);
            if (!trusted)
                GetModuleLogger().LogWide(zv7::win::Utf8ToWide("schema not copied: " + why).c_str());
            if (!trusted || !CopyFileContents(source + file, to)) {
                // The folder goes again, so that the next environment tries anew.
                for (const std::wstring& done : copied)
                    DeleteFileW(done.c_str());
                // The file at fault is not in the list yet but may have been written in part, so
                // it is deleted separately.
                DeleteFileW(to.c_str());
                // RemoveDirectoryW removes empty folders only, so the files have to go first. If
                // the folder stayed, the next call would find it and report success without
                // copying.
                RemoveDirectoryW(target.c_str());
                return false;
            }
            copied.push_back(to);
        }
        return true;
    } catch (...) {
        return false;
    }
}

bool CKPXParameter::CopyFileContents(const std::wstring& source, const std::wstring& target)
{
    try {
        std::string bytes;
        // The source is read completely before the target is opened, so an unreadable source
        // leaves no target behind.
        return kpx::ReadFileBytes(source, &bytes) && kpx::WriteFileBytes(target, bytes);
    } catch (...) {
        return false;
    }
}

bool CKPXParameter::GetModulLabel(BYTE first, T_MODUL_LABEL* label, LONG* status)
{
    try {
        // Built at the first call and kept, because GetNextLabel goes on from the previous label
        // unless first says otherwise. It gets the addresses of the module id and bus address,
        // while ChildRecords() is asked only this once. The language function captures this, so
        // the printer must not outlive the data set.
        if (!m_labelPrint) {
            m_labelPrint = std::make_unique<CKPXModullabelPrint>(m_database.get(), &m_moduleId, &m_busAddress,
                                                                 ChildRecords(), [this] {
                                                                     LONG language = 1;
                                                                     GetLanguage(&language);
                                                                     return language;
                                                                 });
        }
        // Fetched for every label, so a changed device name appears from the next label on.
        CComBSTR name;
        GetName(std::addressof(name));
        return m_labelPrint->GetNextLabel(first, name.m_str ? name.m_str : L"", label, status);
    } catch (...) {
        return false;
    }
}
