#include "common/helperclass/CDebugLogger.h"

#include "common/helperclass/CCriticalSectionLock.h"
#include "common/helperclass/ModuleIdentity.h"
#include "common/helperclass/TextFunctions.h"
#include "platform/win/CodePage.h"
#include "platform/win/DebugOutput.h"
#include "platform/win/Files.h"
#include "platform/win/LastError.h"
#include "platform/win/Path.h"
#include "platform/win/Profile.h"
#include "platform/win/Time.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cwchar>
#include <filesystem>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace {

constexpr const wchar_t* SettingsFileName = L"DebugSetting.ini";
constexpr const wchar_t* LogFolderName = L"LogFiles";
constexpr const wchar_t* SourcePath = L"common\\helperclass\\CDebugLogger.cpp";
constexpr const wchar_t* SwitchKeys[] = {L"Debugview", L"Debugging", L"Resize"};

// Cuts a text to what a buffer of that many elements holds with its terminator.
template <class Text>
Text Fit(Text text, std::size_t bufferSize)
{
    // The size must be at least 1, because 0 would wrap around in the subtraction. A size of 16
    // lets 15 characters through unchanged.
    if (text.size() > bufferSize - 1)
        text.resize(bufferSize - 1);
    return text;
}

// Fills the one text conversion of a caller's format with the argument.
// Formats come from callers' texts: a stray conversion must never read an
// argument that is not there, so every other conversion is copied as written.
template <class Char>
std::basic_string<Char> FillOneText(std::basic_string_view<Char> format, std::basic_string_view<Char> argument)
{
    std::basic_string<Char> out;
    bool filled = false;
    std::size_t pos = 0;
    while (pos < format.size()) {
        const Char c = format[pos];
        if (c != Char('%')) {
            out.push_back(c);
            ++pos;
            continue;
        }
        if (pos + 1 < format.size() && format[pos + 1] == Char('%')) {
            out.push_back(Char('%'));
            pos += 2;
            continue;
        }
        std::size_t end = pos + 1;
        auto within = [&](std::basic_string_view<Char> set) {
            return end < format.size() && set.find(format[end]) != std::basic_string_view<Char>::npos;
        };
        // The closing 0 lets each array convert to a string view like a terminated literal; it
        // does not become part of the set.
        static constexpr Char flags[] = {'-', '+', ' ', '#', '0', 0};
        static constexpr Char digits[] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', '.', 0};
        static constexpr Char lengths[] = {'h', 'l', 0};
        while (within(flags))
            ++end;
        while (within(digits))
            ++end;
        while (within(lengths))
            ++end;
        // Flags, width and precision are skipped without being applied. With the argument "abc",
        // "%-5s|%d|%s" becomes "abc|%d|%s": the first text conversion is filled, the number and
        // the second text conversion are copied.
        if (end < format.size() && (format[end] == Char('s') || format[end] == Char('S')) && !filled) {
            out.append(argument);
            filled = true;
            pos = end + 1;
            continue;
        }
        // A format may end inside a conversion. For "50%" there is no character after the percent
        // sign, so the copy stops at the end of the format.
        const std::size_t stop = end < format.size() ? end + 1 : end;
        out.append(format.substr(pos, stop - pos));
        pos = stop;
    }
    return out;
}

// The view points into the caller's string and must not outlive it. A null string gives an empty
// view.
std::wstring_view TextOf(const CComBSTR& text)
{
    return text.m_str ? std::wstring_view(text.m_str) : std::wstring_view();
}

std::wstring Number(unsigned int value, int digits)
{
    // A 32-bit value has at most ten digits, so 16 elements suffice for the small widths used
    // here. The width is a minimum: 7 with three digits gives "007", 2024 with one digit stays
    // "2024".
    wchar_t buffer[16];
    std::swprintf(buffer, 16, L"%0*u", digits, value);
    return buffer;
}

// "<module> YYYY-MM-DD HH_MM_SS.mmm" of the moment of logging.
std::wstring FileStem(const std::wstring& moduleName, const SYSTEMTIME& time)
{
    // Underscores separate the time parts because the stem also becomes a file name, in which
    // Windows allows no colon.
    return moduleName + L" " + Number(time.wYear, 1) + L"-" + Number(time.wMonth, 2) + L"-" + Number(time.wDay, 2) +
           L" " + Number(time.wHour, 2) + L"_" + Number(time.wMinute, 2) + L"_" + Number(time.wSecond, 2) + L"." +
           Number(time.wMilliseconds, 3);
}

// One switch's value in the settings file, or the default when there is no
// file to read; false then, so that only a file that was read is named.
bool ReadSettingsValue(const std::wstring& settings, const std::wstring& section, const wchar_t* key,
                       const std::wstring& defaultValue, std::wstring& value)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(zv7::win::ToNativePath(settings), error)) {
        value = defaultValue;
        return false;
    }
    wchar_t buffer[CDebugLogger::NameBufferSize] = {};
    // A missing section or key gives the default too, but the result is still true because the
    // file itself was there.
    GetPrivateProfileStringW(section.c_str(), key, defaultValue.c_str(), buffer, CDebugLogger::NameBufferSize,
                             settings.c_str());
    value = buffer;
    return true;
}

// Does not own the logger. It is atomic because any thread may look the logger up while another
// installs or withdraws one.
std::atomic<CDebugLogger*> installedLogger{nullptr};

}  // namespace

CDebugLogger::CDebugLogger(CComBSTR makerWord, CComBSTR moduleName, const CDebugLoggerSettings& settings)
    : m_makerWord(Fit(std::wstring(TextOf(makerWord)), NameBufferSize)),
      m_moduleName(Fit(std::wstring(TextOf(moduleName)), NameBufferSize)), m_settings(settings)
{
}

CDebugLogger::~CDebugLogger()
{
    // A deliverable's logger goes when its module unloads; shared code that
    // logs afterwards must not reach it.
    CDebugLogger* self = this;
    // Clears the pointer only if it still names this logger, so destroying one that was replaced
    // leaves its successor installed.
    installedLogger.compare_exchange_strong(self, nullptr);
}

void CDebugLogger::Output(const wchar_t* text)
{
    // Log and ReadSwitch arrive here with the lock already held, so this relies on the lock being
    // re-entrant.
    CCriticalSectionLock lock(&m_lock);
    OutputDebugStringW(text);
}

// Asks neither switch, so a failed file write is reported even when line logging is off.
void CDebugLogger::OutputError(const std::wstring& text)
{
    Output(Fit(text, NameBufferSize).c_str());
}

bool CDebugLogger::IsSwitchOn(Switch which)
{
    CCriticalSectionLock lock(&m_lock);
    // Each switch is read once per logger, so a later edit of the settings file has no effect on
    // this one. The lock stays held during the read, which makes a second thread wait for the
    // value instead of reading it again.
    if (!m_switchRead[which]) {
        m_switchRead[which] = true;
        m_switchValue[which] = ReadSwitch(SwitchKeys[which]);
    }
    return m_switchValue[which];
}

bool CDebugLogger::IsDebugviewEnabled()
{
    return IsSwitchOn(Debugview);
}

bool CDebugLogger::IsDebuggingEnabled()
{
    return IsSwitchOn(Debugging);
}

bool CDebugLogger::IsResizeEnabled()
{
    // Without the resize setting the file is not consulted for this switch at all.
    return m_settings.resizeSwitch && IsSwitchOn(Resize);
}

bool CDebugLogger::ReadSwitch(const wchar_t* key)
{
    wchar_t folder[NameBufferSize];
    if (!GetModuleFolder(folder, NameBufferSize))
        return false;
    const std::wstring settings = std::wstring(folder) + L"\\" + SettingsFileName;
    std::wstring value;
    bool read = false;
    // Settings that others than their owner may change are not read: the
    // switch is as without the file.
    std::string why;
    std::error_code missing;
    // symlink_status looks at the link itself, so a link whose target is gone still counts as
    // existing and goes through the check. A file that does not exist goes to the other branch,
    // which yields the default.
    if (std::filesystem::exists(std::filesystem::symlink_status(zv7::win::ToNativePath(settings), missing)) &&
        !IsTrustedModulePath(settings, &why)) {
        Output(
            Fit(L"[" + m_makerWord + L"][" + m_moduleName + L"]Settings not read: " + zv7::win::Utf8ToWide(why) + L"\n",
                LineBufferSize)
                .c_str());
        value = m_settings.defaultSwitchValue;
    } else {
        read = ReadSettingsValue(settings, m_moduleName, key, m_settings.defaultSwitchValue, value);
    }
    // An empty value means off and is not reported, even when it came from the file.
    if (value.empty())
        return false;
    // The comparison is exact: "on" or "ON" leaves the switch off.
    const bool on = value == L"On";
    if (read) {
        const std::wstring line = L"[" + m_makerWord + L"][" + m_moduleName + L"]Logging " +
                                  (on ? L"enabled" : L"disabled") + L" in file " +
                                  zv7::win::Utf8ToWide(zv7::win::ToNativePath(settings)) + L"\n";
        Output(Fit(line, LineBufferSize).c_str());
    }
    return on;
}

bool CDebugLogger::GetModuleFolder(wchar_t* buffer, DWORD size)
{
    const CComBSTR file = GetModuleFilePath();
    if (file.IsEmpty() || size == 0)
        return false;
    std::wstring folder = file.ToWString();
    // Everything from the last backslash on is dropped: "C:\App\Dtm.dll" gives "C:\App". A path
    // without a backslash has no folder to return.
    const std::size_t separator = folder.find_last_of(L'\\');
    if (separator == std::wstring::npos)
        return false;
    folder.resize(separator);
    // The terminator needs room as well, so a folder of 6 characters requires a size of 7. A
    // folder that does not fit is refused rather than cut, since a cut path would name another
    // place.
    if (folder.size() + 1 > size)
        return false;
    std::wmemcpy(buffer, folder.c_str(), folder.size() + 1);
    return true;
}

void CDebugLogger::Log(CComBSTR text)
{
    if (!IsDebugviewEnabled())
        return;
    CCriticalSectionLock lock(&m_lock);
    // The text is cut on its own first, then the line with its prefix is cut again below. A line
    // shortened by that second cut loses its line feed.
    const std::string converted = Fit(zv7::win::WideToAnsi(TextOf(text)), LogTextBufferSize);
    const std::string line =
        "[" + zv7::win::WideToAnsi(m_makerWord) + "][" + zv7::win::WideToAnsi(m_moduleName) + "]" + converted + "\n";
    Output(zv7::win::AnsiToWide(Fit(line, LineBufferSize)).c_str());
}

void CDebugLogger::LogWide(const wchar_t* text)
{
    if (!IsDebugviewEnabled())
        return;
    const std::wstring line = L"[" + m_makerWord + L"][" + m_moduleName + L"]" + (text ? text : L"") + L"\n";
    Output(Fit(line, LineBufferSize).c_str());
}

void CDebugLogger::LogCategory(CComBSTR first, CComBSTR second, CComBSTR message)
{
    if (!IsDebugviewEnabled())
        return;
    const std::wstring line = L"[" + m_makerWord + L"][" + m_moduleName + L"][" + std::wstring(TextOf(first)) + L"][" +
                              std::wstring(TextOf(second)) + L"] " + std::wstring(TextOf(message)) + L"\n";
    Output(Fit(line, LineBufferSize).c_str());
}

void CDebugLogger::LogFormat(CComBSTR first, CComBSTR second, CComBSTR format, CComBSTR argument)
{
    // The argument is filled in before any switch is asked; LogCategory then decides whether the
    // line goes out.
    const std::wstring message = Fit(FillOneText(TextOf(format), TextOf(argument)), LineBufferSize);
    LogCategory(first, second, CComBSTR(message));
}

void CDebugLogger::LogFormatA(const char* format, const wchar_t* argument)
{
    if (!IsDebugviewEnabled())
        return;
    std::string narrowArgument = zv7::win::WideToAnsi(argument ? std::wstring_view(argument) : std::wstring_view());
    // Cutting the argument before it is filled in keeps a long one from pushing out the format
    // text behind it.
    if (m_settings.cutFormatArgument)
        narrowArgument = Fit(std::move(narrowArgument), NameBufferSize);
    const std::string line =
        FillOneText(format ? std::string_view(format) : std::string_view(), std::string_view(narrowArgument)) +
        (m_settings.formatLineFeed ? "\n" : "");
    Output(zv7::win::AnsiToWide(Fit(line, LineBufferSize)).c_str());
}

void CDebugLogger::LogXml(const CComBSTR& first, CComBSTR second, const CComBSTR& document, bool childSide)
{
    if (!IsDebuggingEnabled())
        return;
    // Held from the choice of the file name to the end of the append, so that entries of several
    // threads do not mix and all use the same current name.
    CCriticalSectionLock lock(&m_lock);
    SYSTEMTIME now{};
    GetLocalTime(&now);
    const std::wstring stem = FileStem(m_moduleName, now);
    wchar_t folder[NameBufferSize];
    // The name is kept from call to call until the file is too large or its size cannot be read.
    // If the folder cannot be determined, the previous name stays in use.
    if (NeedNewLogFile(m_logFileName.c_str()) && GetModuleFolder(folder, NameBufferSize))
        m_logFileName = Fit(std::wstring(folder) + L"\\" + LogFolderName + L"\\" + stem + L".log", NameBufferSize);
    const std::wstring entry = L"\r\n[" + stem + L" " + (childSide ? L"CHILD " : L"PARENT") + L" " +
                               std::wstring(TextOf(second)) + L" " + std::wstring(TextOf(first)) + L"]\r\n" +
                               document.ToWString();
    AppendToFile(m_logFileName.c_str(), CComBSTR(entry));
}

bool CDebugLogger::NeedNewLogFile(const wchar_t* fileName)
{
    if (fileName == nullptr || fileName[0] == L'\0')
        return true;
    std::error_code error;
    const auto size = std::filesystem::file_size(zv7::win::ToNativePath(fileName), error);
    // A file that was deleted or not yet created gives an error and so leads to a new name. The
    // size is tested before the append, so the last entry may carry a file past the limit.
    return error || size > MaxLogFileSize;
}

bool CDebugLogger::AppendToFile(const wchar_t* fileName, const CComBSTR& document)
{
    const std::wstring name = fileName ? fileName : L"";
    if (document.IsEmpty()) {
        OutputError(L"\nERROR in sourcefile: " + std::wstring(SourcePath) + L", line: " + std::to_wstring(__LINE__) +
                    L",\nCould not write file: " + name + L"\nError: Trying to write empty XML Document!\n");
        return false;
    }
    // Two bytes for each character and two more: a document of 10 characters gets 22 bytes.
    const unsigned int size = 2 * document.Length() + 2;
    std::vector<char> converted(size);
    BSTRToChar(document.m_str, converted.data(), size);
    // Only the bytes before the first zero byte are written, not the whole buffer.
    const std::size_t length = std::strlen(converted.data());

    // Appended to: created when missing, never its folder, and never through
    // a link or into another user's file.
    DWORD errorCode = 0;
    // On failure errno is evaluated at once, before another library call can overwrite it.
    if (!zv7::win::AppendToFile(zv7::win::ToNativePath(name), std::string_view(converted.data(), length))) {
        // Creating a file fails with "not found" only when its folder is missing.
        errorCode = errno == ENOENT ? ERROR_PATH_NOT_FOUND : zv7::win::ErrnoToWin32Error(errno);
    }
    if (errorCode != 0) {
        SetLastError(errorCode);
        OutputError(L"\nERROR in sourcefile: " + std::wstring(SourcePath) + L", line: " + std::to_wstring(__LINE__) +
                    L",\nCould not write file: " + name + L"\nErrorCode: " + std::to_wstring(errorCode) + L"\n");
        return false;
    }
    return true;
}

// Looks the logger up anew on each call. Callers should not keep the reference, because an
// installed logger may be destroyed when its module unloads.
CDebugLogger& GetModuleLogger()
{
    if (CDebugLogger* logger = installedLogger.load())
        return *logger;
    // Never destroyed, so that code running at process exit can still log.
    static CDebugLogger* const standIn = new CDebugLogger(CComBSTR(L"Brenk"), CComBSTR(L"ZV7 DTM"));
    return *standIn;
}

void SetModuleLogger(CDebugLogger* logger)
{
    installedLogger = logger;
}
