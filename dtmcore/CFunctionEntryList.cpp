/*
 * Steps one cursor through the rows; a null entry skips a row, and the end leaves the cursor where
 * it is.
 */
#include "dtmcore/CFunctionEntryList.h"

bool CFunctionEntryList::GetNext(int mode, CFunctionEntry* entry)
{
    if (mode == First)
        m_cursor = 0;
    else if (mode != Next)
        return false;
    if (m_cursor >= m_entries.size())
        return false;
    if (entry)
        *entry = m_entries[m_cursor];
    ++m_cursor;
    return true;
}
