// A DTM library's string table: every user text twice, German under its id
// n and English under n + 10000. Each library hands its table over when it
// loads; every language-text object of the library reads from it.
#pragma once

#include "platform/win/WinTypes.h"

#include <cstddef>

struct T_STRING_ENTRY {
    LONG id;
    const wchar_t* text;
};

struct T_STRING_TABLE {
    const T_STRING_ENTRY* entries;
    std::size_t count;

    // Null when the table has no text under the id.
    const wchar_t* Find(LONG id) const
    {
        for (std::size_t i = 0; i < count; ++i)
            if (entries[i].id == id)
                return entries[i].text;
        return nullptr;
    }
};

// The library's table, set once when the library loads; null before.
void SetModuleStringTable(const T_STRING_TABLE* table);
const T_STRING_TABLE* GetModuleStringTable();
