/*
 * Answers where the module's file lies and which version and date belong to it. The version is a
 * text held in memory, replaced by SetModuleFileVersion and read by GetModuleVersionAndDate under
 * one lock. Folder and date are worked out from the module's file path at each call.
 */
#include "dtmcore/ModuleFileInformation.h"

#include "common/helperclass/ModuleIdentity.h"
#include "platform/win/Files.h"
#include "platform/win/Time.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace {

std::mutex versionLock;
std::wstring& ModuleVersion()
{
    // Built on first use, so it exists even for a call during static initialisation; the caller
    // holds versionLock for as long as it uses the reference.
    static std::wstring version;
    return version;
}

}  // namespace

void SetModuleFileVersion(const wchar_t* version)
{
    std::lock_guard<std::mutex> lock(versionLock);
    ModuleVersion() = version ? version : L"";
}

bool GetModuleDirectory(CComBSTR* folder)
{
    if (!folder)
        return false;
    const CComBSTR file = GetModuleFilePath();
    const std::wstring path(file.m_str ? file.m_str : L"");
    // C:\Dtm\a.dll is cut to C:\Dtm; a path without a backslash leaves the caller's folder as it
    // was.
    const std::size_t separator = path.find_last_of(L'\\');
    if (path.empty() || separator == std::wstring::npos)
        return false;
    *folder = path.substr(0, separator).c_str();
    return true;
}

HRESULT GetModuleVersionAndDate(BSTR* version, BSTR* date)
{
    // Both texts start at their defaults, so an exception below costs only what was not yet
    // replaced.
    std::wstring versionText = DefaultModuleVersion;
    std::wstring dateText = DefaultModuleDate;
    try {
        {
            std::lock_guard<std::mutex> lock(versionLock);
            if (!ModuleVersion().empty())
                versionText = ModuleVersion();
        }
        const CComBSTR path = GetModuleFilePath();
        WIN32_FILE_ATTRIBUTE_DATA attributes{};
        SYSTEMTIME written{};
        if (path.Length() > 0 && GetFileAttributesExW(path, GetFileExInfoStandard, &attributes) &&
            FileTimeToSystemTime(&attributes.ftLastWriteTime, &written)) {
            wchar_t text[32];
            std::swprintf(text, sizeof(text) / sizeof(text[0]), L"%u-%02u-%02u", written.wYear, written.wMonth,
                          written.wDay);
            dateText = text;
        }
    } catch (...) {
    }
    if (version)
        *version = SysAllocString(versionText.c_str());
    if (date)
        *date = SysAllocString(dateText.c_str());
    return S_OK;
}
