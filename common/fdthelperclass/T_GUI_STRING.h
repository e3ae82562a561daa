// One entry of a user-interface library's own string table: the id and its
// German and English text. Each library keeps its table as a constant array
// in a source file of its own; the catalogue of the DTM holds every other
// text, so the table holds only what a library says without the DTM.
#pragma once

#include <span>

#include "platform/win/WinTypes.h"

struct T_GUI_STRING {
    LONG id;
    const wchar_t* german;
    const wchar_t* english;
};

using T_GUI_STRING_TABLE = std::span<const T_GUI_STRING>;

// The text of the id in the language (0 German, 1 English); null when the
// table lacks the id, the language or the text is empty.
const wchar_t* FindGUIString(T_GUI_STRING_TABLE table, LONG id, LONG language);
