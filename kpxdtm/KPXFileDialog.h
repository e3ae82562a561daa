// The file dialogs of the central-module DTM's functions: the process's
// file-dialog provider answers (the frame's queued answers, the user's
// dialog), so a function run without a display never blocks.
#pragma once

#include <string>

namespace kpx {

struct T_FILE_DIALOG {
    bool save = false;
    const wchar_t* title = L"";
    // Description and pattern, each ended by '|'.
    const wchar_t* filter = L"";
    const wchar_t* extension = L"";
    std::wstring proposedName;
};

// The chosen path; false when the dialog was cancelled.
bool AskFileName(const T_FILE_DIALOG& dialog, std::wstring* path);

}  // namespace kpx
