// The station exported to a controller project: the slot list ZV7_DTM.CSV
// (one line per slot whose I/O module answers with its module record),
// the name of the L5X file to create and the import tool of the central
// module's generation, started from its folder beside the DTM library,
// whose output goes to the debug log.
//
// The tool's folder, its program and its templates are trusted as the
// library is (zv7::com::IsTrustedLibraryPath), checked when the DTM loads and
// again right before the tool starts; a refused tool is not started and the
// export fails with the reason.
//
// The slot list lives in a folder of the export's own below the temp
// folder, which only the user may enter, and goes with it when the export
// ends.
#pragma once

#include "platform/win/WinTypes.h"

#include <string>

class IKPXChildRecords;

class CKPXControllerProject {
public:
    static constexpr const wchar_t* SlotListName = L"ZV7_DTM.CSV";
    static constexpr const char* SlotListHeader = "Slot;Module Type;Module ID;Data Type;HART;extended HART";
    // The tools of the two generations, chosen by the type number's first four characters.
    static constexpr const wchar_t* ToolOlder = L"ZV7L5X";
    static constexpr const wchar_t* ToolNewer = L"ZV7PL5X";
    static constexpr const wchar_t* TypeOlder = L"4170";
    static constexpr const wchar_t* TypeNewer = L"4180";
    // A tool still running after this long is ended and the export fails.
    static constexpr DWORD ToolTimeoutMs = 120000;
    // What the tool takes: a name of at most 43 characters, module types
    // below 60 characters without a semicolon.
    static constexpr std::size_t ToolNameLength = 43;
    static constexpr std::size_t ModuleTypeLength = 59;

    // The folder of the DTM library, without a trailing backslash.
    CKPXControllerProject(std::wstring libraryFolder, DWORD toolTimeoutMs = ToolTimeoutMs);

    // False when the slot list cannot be written, or the tool cannot start,
    // runs too long or fails; true after a cancelled dialog or for a central
    // module without a tool.
    bool Export(IKPXChildRecords* children, const std::wstring& typeNumber, const std::wstring& deviceName);

    // Why the last export started no tool: the tool refused, with the path
    // and the reason; empty otherwise.
    const std::wstring& Refusal() const { return m_refusal; }
    // Whether the tool's folder beside the library and everything in it may
    // be started and read; false with the reason, which names the tool.
    static bool IsToolTrusted(const std::wstring& libraryFolder, const std::wstring& tool, std::wstring* why);

    // The tool's name for the type number; empty when there is none.
    static std::wstring ToolOf(const std::wstring& typeNumber);
    // The device name as the tool's name rule takes it: other characters
    // "_", a leading digit after "_", cut to 43.
    static std::wstring ToolDeviceName(const std::wstring& name);
    // The slot list's bytes (Windows-1252, CR LF).
    static std::string SlotList(IKPXChildRecords* children);

private:
    bool RunTool(const std::wstring& tool, const std::wstring& deviceName, const std::wstring& output,
                 const std::wstring& slotList, const std::wstring& privateFolder);

    std::wstring m_libraryFolder;
    DWORD m_toolTimeoutMs;
    std::wstring m_refusal;
};
