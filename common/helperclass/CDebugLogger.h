// The debug logger of one deliverable: one-line messages to the debugger
// output and, for message documents, entries in rolling log files in the
// folder "LogFiles" beside the module.
//
// Three switches in "DebugSetting.ini" beside the module, in the section
// named like the module, turn the debugger output ("Debugview") and the log
// files ("Debugging") on and off and carry a flag that the DTMs copy into
// their function descriptions ("Resize"). A switch is on when its value is
// exactly "On"; a missing file, section or key counts as the deliverable's
// default ("On" for the DTMs); a key present with an empty value, or a module
// folder that cannot be found, leaves it off. Each switch is read once per
// process.
//
// The logger never creates the folder "LogFiles": without it every entry is
// lost with an error line. A log file takes entries until it passes
// 1000000 bytes; the next entry starts a file named after its own time.
#pragma once

#include "common/helperclass/CCriticalSection.h"
#include "platform/com/CComBSTR.h"
#include "platform/win/WinTypes.h"

#include <string>

// What one deliverable's logger does differently from the DTMs' loggers,
// which the defaults describe.
struct CDebugLoggerSettings {
    // The value of a switch whose file, section or key is missing.
    std::wstring defaultSwitchValue = L"On";
    // Without the "Resize" switch IsResizeEnabled answers false and the
    // settings file is never asked for it.
    bool resizeSwitch = true;
    // LogFormatA: a line feed after the line, and the argument cut to
    // NameBufferSize bytes.
    bool formatLineFeed = true;
    bool cutFormatArgument = true;
};

class CDebugLogger {
public:
    // Characters of names, file names, switch values and error lines.
    static constexpr unsigned int NameBufferSize = MAX_PATH;
    // Characters (bytes for the narrow forms) of one debugger line.
    static constexpr unsigned int LineBufferSize = 100000;
    // Bytes of a text converted for Log.
    static constexpr unsigned int LogTextBufferSize = 50000;
    // A log file larger than this is not written to again.
    static constexpr unsigned long long MaxLogFileSize = 1000000;

    CDebugLogger(CComBSTR makerWord, CComBSTR moduleName, const CDebugLoggerSettings& settings = {});
    virtual ~CDebugLogger();
    CDebugLogger(const CDebugLogger&) = delete;
    CDebugLogger& operator=(const CDebugLogger&) = delete;

    // "[maker][module]text"; characters without an ANSI form show as blanks.
    void Log(CComBSTR text);
    // The same line from the unchanged wide text.
    void LogWide(const wchar_t* text);
    // "[maker][module][first][second] message".
    void LogCategory(CComBSTR first, CComBSTR second, CComBSTR message);
    // The format's one %s filled with the argument, then as LogCategory. Any
    // other conversion in the format is shown as written, never expanded.
    void LogFormat(CComBSTR first, CComBSTR second, CComBSTR format, CComBSTR argument);
    // The narrow format's one %s filled with the argument (in the ANSI code
    // page, at most 260 bytes), followed by a line feed; no prefix. The
    // settings may leave the argument whole and the line feed off.
    void LogFormatA(const char* format, const wchar_t* argument);
    // Appends one entry to the current log file: the second text comes before
    // the first in the head; childSide names the side as "CHILD " or "PARENT".
    void LogXml(const CComBSTR& first, CComBSTR second, const CComBSTR& document, bool childSide);

    bool IsDebugviewEnabled();
    bool IsDebuggingEnabled();
    bool IsResizeEnabled();

    // Reads one switch from the settings file and, when there was one, names
    // it (with slashes, as the file system names it).
    bool ReadSwitch(const wchar_t* key);
    // The module folder without a trailing backslash; false when it cannot be
    // determined or does not fit.
    bool GetModuleFolder(wchar_t* buffer, DWORD size);
    // An empty name, a missing file or one above MaxLogFileSize.
    bool NeedNewLogFile(const wchar_t* fileName);
    bool AppendToFile(const wchar_t* fileName, const CComBSTR& document);
    void Output(const wchar_t* text);

private:
    enum Switch {
        Debugview,
        Debugging,
        Resize,
        SwitchCount
    };
    bool IsSwitchOn(Switch which);
    void OutputError(const std::wstring& text);

    std::wstring m_makerWord;
    std::wstring m_moduleName;
    CDebugLoggerSettings m_settings;
    bool m_switchValue[SwitchCount] = {};
    bool m_switchRead[SwitchCount] = {};
    std::wstring m_logFileName;
    CCriticalSection m_lock;
};

// The logger of the deliverable that holds this code, through which the
// shared classes log. Each deliverable installs its global logger at load,
// in one of its own source files (the DTM libraries when their module
// attaches, under their flavour's module name):
//     CDebugLogger g_DebugLogger(L"Brenk", L"ZV7 HWDB");
//     static const bool loggerInstalled = (SetModuleLogger(&g_DebugLogger), true);
// Until then, and after that logger is destroyed, a logger named
// "Brenk" / "ZV7 DTM" answers.
CDebugLogger& GetModuleLogger();
// Not owned; must outlive every use. Null puts the stand-in back.
void SetModuleLogger(CDebugLogger* logger);
