/*
 * Keeps the central-module flag and derives the module's file and folder paths. The folder is cut
 * from the file path, and the trust check measures a candidate path against that folder, so an
 * overridden file path shifts all three answers. The flag is atomic and the override has a lock of
 * its own; the two share no state.
 */
#include "common/helperclass/ModuleIdentity.h"

#include "common/helperclass/CCriticalSection.h"
#include "common/helperclass/CCriticalSectionLock.h"
#include "platform/com/ServerLibraryTrust.h"
#include "platform/win/Module.h"
#include "platform/win/Path.h"

#include <atomic>
#include <vector>

namespace {

// Constant-initialised, so a value set during another source file's static initialisation is not
// overwritten afterwards.
std::atomic<bool> centralModuleDtm{false};

struct ModuleFileOverride {
    CCriticalSection lock;
    std::wstring path;
};

// Built on first use, so it is ready even for a caller that runs during static initialisation.
ModuleFileOverride& Override()
{
    static ModuleFileOverride instance;
    return instance;
}

}  // namespace

void SetCentralModuleDtm(bool centralModule)
{
    centralModuleDtm = centralModule;
}

bool IsCentralModuleDtm()
{
    return centralModuleDtm;
}

void SetModuleFilePathForTesting(const std::wstring& path)
{
    ModuleFileOverride& moduleFile = Override();
    CCriticalSectionLock lock(&moduleFile.lock);
    moduleFile.path = path;
}

CComBSTR GetModuleFilePath()
{
    {
        ModuleFileOverride& moduleFile = Override();
        CCriticalSectionLock lock(&moduleFile.lock);
        if (!moduleFile.path.empty())
            return CComBSTR(moduleFile.path);
    }
    // The module of this very code: a static library linked into a shared
    // library names that shared library, not the host program.
    return CComBSTR(zv7::win::GetModuleFilePath(Zv7ThisModule()));
}

CComBSTR GetModuleFolderPath()
{
    const CComBSTR file = GetModuleFilePath();
    if (file.IsEmpty())
        return CComBSTR(L"");
    std::vector<wchar_t> full(MAX_PATH);
    DWORD length = GetFullPathNameW(file, static_cast<DWORD>(full.size()), full.data(), nullptr);
    // On success the call returns the length without the terminator, but for a short buffer the
    // size needed including it. A path of 300 characters returns 301 against 260, and the second
    // call gets 302 elements.
    if (length >= full.size()) {
        full.resize(length + 1);
        length = GetFullPathNameW(file, static_cast<DWORD>(full.size()), full.data(), nullptr);
    }
    // Zero is a failed call; a length that still does not fit means the path grew between the two
    // calls.
    if (length == 0 || length >= full.size())
        return CComBSTR(L"");
    const std::wstring path(full.data(), length);
    const std::size_t separator = path.find_last_of(L'\\');
    return CComBSTR(separator == std::wstring::npos ? std::wstring() : path.substr(0, separator + 1));
}

CComBSTR CombinePath(const CComBSTR& folder, const CComBSTR& name)
{
    // An empty folder is replaced first, so back() below always has a character to look at.
    std::wstring joined = folder.IsEmpty() ? std::wstring(L".\\") : folder.ToWString();
    if (joined.back() != L'\\')
        joined += L'\\';
    joined += name.ToWString();
    return CComBSTR(joined);
}

bool IsTrustedModulePath(const std::wstring& path, std::string* why)
{
    const CComBSTR folder = GetModuleFolderPath();
    if (folder.IsEmpty()) {
        if (why)
            *why = "\"" + zv7::win::ToNativePath(path) + "\" is not used: the library's folder is not known";
        return false;
    }
    return zv7::com::IsTrustedLibraryPath(zv7::win::ToNativePath(folder.ToWString()), zv7::win::ToNativePath(path),
                                          why);
}
