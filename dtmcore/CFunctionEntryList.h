// Rows that a DTM builds at run time and hands to its functions object as
// one block (the I/O module's per-signal functions), read with a cursor.
#pragma once

#include "dtmcore/CFunctionEntry.h"

#include <vector>

class CFunctionEntryList {
public:
    static constexpr int First = 0;
    static constexpr int Next = 1;

    void Add(const CFunctionEntry& entry) { m_entries.push_back(entry); }
    ULONG GetCount() const { return static_cast<ULONG>(m_entries.size()); }
    void Clear()
    {
        m_entries.clear();
        m_cursor = 0;
    }

    // Mode First gives the first row, Next the one after the row given last;
    // false at the end and for any other mode. The row is copied out.
    bool GetNext(int mode, CFunctionEntry* entry);

private:
    std::vector<CFunctionEntry> m_entries;
    std::size_t m_cursor = 0;
};
