// Folders of a process's own below the temp folder, for files that tools
// it starts read or write (a slot list, their output): made new for one use,
// entered only by the user, removed after.
#pragma once

#include <string>

namespace zv7::win {

// A new folder below the temp folder (GetTempPathW) that only the user may
// enter, its name starting with the prefix; with a trailing backslash.
// Empty when it cannot be made.
std::wstring CreatePrivateTempFolder(const std::wstring& prefix);

// Removes the folder with everything below it; false when something stays.
bool RemoveFolderTree(const std::wstring& folder);

}  // namespace zv7::win
