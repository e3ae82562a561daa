/*
 * Looks a text up by a linear scan in which the first entry with the id decides, even when its
 * text is missing.
 */
#include "common/fdthelperclass/T_GUI_STRING.h"

const wchar_t* FindGUIString(T_GUI_STRING_TABLE table, LONG id, LONG language)
{
    if (language != 0 && language != 1)
        return nullptr;
    for (const T_GUI_STRING& entry : table) {
        if (entry.id != id)
            continue;
        const wchar_t* text = language == 0 ? entry.german : entry.english;
        return text != nullptr && text[0] != L'\0' ? text : nullptr;
    }
    return nullptr;
}
