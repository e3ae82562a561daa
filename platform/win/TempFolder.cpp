/*
 * Makes private temp folders and removes them again, converting between the callers' wide paths
 * and the native paths of the system calls.
 */
#include "platform/win/TempFolder.h"

#include <stdlib.h>

#include <filesystem>
#include <vector>

#include "platform/win/CodePage.h"
#include "platform/win/Module.h"
#include "platform/win/Path.h"

namespace zv7::win {

std::wstring CreatePrivateTempFolder(const std::wstring& prefix)
{
    wchar_t temp[4096] = {};
    const DWORD length = GetTempPathW(static_cast<DWORD>(std::size(temp)), temp);
    if (length == 0 || length >= std::size(temp)) {
        return {};
    }
    // mkdtemp makes the folder with mode 0700 under a name nobody else has.
    std::string pattern = ToNativePath(std::wstring(temp) + prefix + L"XXXXXX");
    // mkdtemp writes the chosen name over the six X characters, so it needs a writable, terminated
    // copy.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr) {
        return {};
    }
    return FromNativePath(name.data()) + L"\\";
}

bool RemoveFolderTree(const std::wstring& folder)
{
    if (folder.empty()) {
        return false;
    }
    // A folder that is already gone sets no error and so counts as removed.
    std::error_code error;
    std::filesystem::remove_all(ToNativePath(folder), error);
    return !error;
}

}  // namespace zv7::win
