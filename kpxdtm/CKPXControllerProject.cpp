/*
 * Export writes the slot list into a folder made for this one export, asks the user for the file
 * to create, picks the tool by type number and hands everything to RunTool. RunTool checks the
 * tool, starts it with the paths as arguments, waits for a limited time, copies its output to the
 * debug log and turns the exit code into the result. The folder's guard lives in Export, so slot
 * list and tool output stay readable until RunTool has returned. The refusal text is kept after an
 * export, and the next export clears it.
 */
#include "kpxdtm/CKPXControllerProject.h"

#include "common/helperclass/CDebugLogger.h"
#include "kpxdtm/IKPXChildRecords.h"
#include "kpxdtm/KPXFileDialog.h"
#include "kpxdtm/KPXFiles.h"
#include "platform/com/ServerLibraryTrust.h"
#include "platform/win/CodePage.h"
#include "platform/win/Path.h"
#include "platform/win/Process.h"
#include "platform/win/Synch.h"
#include "platform/win/TempFolder.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

constexpr const wchar_t* L5xFilter = L"Logix Designer (*.L5X)|*.L5X|";
constexpr const wchar_t* L5xExtension = L"l5x";
constexpr const wchar_t* L5xTitle = L"Export L5X File";
constexpr const wchar_t* FolderPrefix = L"zv7kpx-";
constexpr const wchar_t* ToolOutputName = L"tool-output.txt";

// A module type as the slot list carries it: the separator as a comma,
// control characters as blanks, cut to what the tool takes.
std::wstring SlotListModuleType(const std::wstring& type)
{
    // Cut first; each replacement below is one character for one, so the length holds. "A;B"
    // followed by a tab becomes "A,B" and a blank.
    std::wstring text = type.substr(0, CKPXControllerProject::ModuleTypeLength);
    for (wchar_t& c : text) {
        // A semicolon left in the text would shift the later columns of the line.
        if (c == L';')
            c = L',';
        else if (c < L' ' || c == 0x7F)
            c = L' ';
    }
    return text;
}

// Removes the export's own folder whatever way the export ends.
class CFolderGuard {
public:
    explicit CFolderGuard(std::wstring folder) : m_folder(std::move(folder)) { }
    ~CFolderGuard() { zv7::win::RemoveFolderTree(m_folder); }
    // A copy would remove the folder as soon as it went out of scope, while the export still uses
    // it.
    CFolderGuard(const CFolderGuard&) = delete;
    CFolderGuard& operator=(const CFolderGuard&) = delete;

private:
    std::wstring m_folder;
};

std::wstring AbsolutePath(const std::wstring& path)
{
    // The tool runs in its own folder, so a relative name would be resolved there and not where
    // the user chose it.
    wchar_t buffer[4096] = {};
    const DWORD length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(std::size(buffer)), buffer, nullptr);
    // Zero is a failure, and a result as large as the buffer or larger is the size needed, not a
    // length written; both hand the path back unchanged.
    if (length == 0 || length >= std::size(buffer))
        return path;
    return buffer;
}

void LogToolOutput(const std::wstring& file)
{
    // Opened in binary, so a line ending in CR LF may keep its CR, which is removed below; a file
    // that cannot be opened gives no lines.
    std::ifstream output(zv7::win::ToNativePath(file), std::ios::binary);
    std::string line;
    while (std::getline(output, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            GetModuleLogger().LogWide(zv7::win::AnsiToWide(line).c_str());
    }
}

}  // namespace

CKPXControllerProject::CKPXControllerProject(std::wstring libraryFolder, DWORD toolTimeoutMs)
    : m_libraryFolder(std::move(libraryFolder)), m_toolTimeoutMs(toolTimeoutMs)
{
}

bool CKPXControllerProject::IsToolTrusted(const std::wstring& libraryFolder, const std::wstring& tool,
                                          std::wstring* why)
{
    const std::string root = zv7::win::ToNativePath(libraryFolder);
    const std::string folder = zv7::win::ToNativePath(libraryFolder + L"\\" + tool);
    std::string reason;
    // The program bears its folder's name, so the tool's name appears twice in the path.
    bool trusted = zv7::com::IsTrustedLibraryPath(root, folder + "/" + zv7::win::ToNativePath(tool), &reason);
    // The templates and whatever else the tool reads from its folder; links
    // are not followed into, each is checked as a path of its own.
    std::error_code code;
    for (std::filesystem::recursive_directory_iterator entry(folder, code), end; trusted && !code && entry != end;
         entry.increment(code))
        trusted = zv7::com::IsTrustedLibraryPath(root, entry->path().string(), &reason);
    // An error ends the walk with entries unseen, which counts as a refusal: the whole folder must
    // have been checked before the answer can be true.
    if (trusted && code) {
        reason = "\"" + folder + "\" cannot be read: " + code.message();
        trusted = false;
    }
    if (!trusted && why)
        *why = L"the import tool \"" + zv7::win::Utf8ToWide(folder + "/" + zv7::win::ToNativePath(tool)) +
               L"\" is not started: " + zv7::win::Utf8ToWide(reason);
    return trusted;
}

std::wstring CKPXControllerProject::ToolOf(const std::wstring& typeNumber)
{
    // A number shorter than four characters is compared whole and matches no tool; "4180" with
    // anything behind it gives ZV7PL5X.
    const std::wstring start = typeNumber.substr(0, 4);
    if (start == TypeOlder)
        return ToolOlder;
    if (start == TypeNewer)
        return ToolNewer;
    return {};
}

std::wstring CKPXControllerProject::ToolDeviceName(const std::wstring& name)
{
    // "7 Pump-A" becomes "_7_Pump_A": the digit gets an underscore in front because the text is
    // still empty, and blank and hyphen are replaced one for one.
    std::wstring text;
    for (wchar_t c : name) {
        const bool letter = (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || c == L'_';
        const bool digit = c >= L'0' && c <= L'9';
        if (text.empty() && digit)
            text.push_back(L'_');
        text.push_back(letter || digit ? c : L'_');
    }
    // Cut last, so an underscore put in front counts towards the length.
    return text.substr(0, ToolNameLength);
}

std::string CKPXControllerProject::SlotList(IKPXChildRecords* children)
{
    std::string text = std::string(SlotListHeader) + "\r\n";
    // Without children only the header is written. A slot without a record of status 1 gets no
    // line, so the slot must be read from the first column, not from the line's position.
    for (BYTE slot = 1; slot <= 16 && children; ++slot) {
        T_MODUL_RECORD record;
        LONG status = 0;
        if (!children->GetChildModuleInfo(slot, &record, &status) || status != 1)
            continue;
        std::ostringstream line;
        line << static_cast<int>(slot) << ';'
             << zv7::win::WideToAnsi(SlotListModuleType(record.typeNumber.m_str ? record.typeNumber.m_str : L""));
        // The cast makes the stream write a number and not the character with that code: a value
        // of 1 adds ";1".
        for (BYTE value : record.flags)
            line << ';' << static_cast<int>(value);
        text += line.str() + "\r\n";
    }
    return text;
}

bool CKPXControllerProject::Export(IKPXChildRecords* children, const std::wstring& typeNumber,
                                   const std::wstring& deviceName)
{
    m_refusal.clear();
    try {
        const std::wstring folder = zv7::win::CreatePrivateTempFolder(FolderPrefix);
        if (folder.empty())
            return false;
        CFolderGuard removeAfter(folder);
        const std::wstring slotList = folder + SlotListName;
        // Written before the user is asked, so a failure here ends the export without a dialog.
        if (!kpx::WriteFileBytes(slotList, SlotList(children)))
            return false;
        std::wstring output;
        kpx::T_FILE_DIALOG dialog{true, L5xTitle, L5xFilter, L5xExtension, deviceName};
        if (!kpx::AskFileName(dialog, &output))
            return true;
        const std::wstring tool = ToolOf(typeNumber);
        if (tool.empty()) {
            const std::wstring line = L"AOI Export of CPU " + typeNumber.substr(0, 4) + L" not supported";
            GetModuleLogger().LogWide(line.c_str());
            return true;
        }
        return RunTool(tool, deviceName, AbsolutePath(output), slotList, folder);
    } catch (...) {
        return false;
    }
}

bool CKPXControllerProject::RunTool(const std::wstring& tool, const std::wstring& deviceName,
                                    const std::wstring& output, const std::wstring& slotList,
                                    const std::wstring& privateFolder)
{
    // Right before the start: a folder opened to others since the DTM
    // loaded is caught here.
    if (!IsToolTrusted(m_libraryFolder, tool, &m_refusal)) {
        // The text stays in m_refusal for the caller; the failures further down are only logged
        // and leave it empty.
        GetModuleLogger().LogWide(m_refusal.c_str());
        return false;
    }
    zv7::win::ProcessStartInfo start;
    start.workingDirectory = m_libraryFolder + L"\\" + tool;
    start.program = start.workingDirectory + L"\\" + tool;
    // The tool takes paths as the file system writes them.
    auto native = [](const std::wstring& path) { return zv7::win::Utf8ToWide(zv7::win::ToNativePath(path)); };
    start.arguments = {L"/N", ToolDeviceName(deviceName), L"/P", native(output), L"/C", native(slotList)};
    // Lies in the export's folder and is removed with it, so it has to be read before this method
    // returns.
    start.outputFile = privateFolder + ToolOutputName;
    HANDLE process = zv7::win::StartProcess(start);
    if (!process) {
        GetModuleLogger().LogWide((L"Cannot start " + start.program).c_str());
        return false;
    }
    bool done = WaitForSingleObject(process, m_toolTimeoutMs) == WAIT_OBJECT_0;
    if (!done) {
        // TerminateProcess returns before the process has gone. The second wait lets it end before
        // its output is read and its folder removed; with it the call can last about twice the
        // time limit.
        TerminateProcess(process, 1);
        WaitForSingleObject(process, m_toolTimeoutMs);
        GetModuleLogger().LogWide((tool + L" ran too long and was ended").c_str());
    }
    DWORD code = 1;
    // The exit code is fetched even after a time-out, but the earlier done must hold as well: a
    // tool that ended in time with code 0 gives true, one with code 3 or one that was ended gives
    // false.
    done = GetExitCodeProcess(process, &code) && done && code == 0;
    CloseHandle(process);
    LogToolOutput(start.outputFile);
    return done;
}
