/*
 * Publishes the library's string table through one atomic pointer; only the address is stored,
 * never a copy.
 */
#include "dtmcore/T_STRING_TABLE.h"

#include <atomic>

namespace {
std::atomic<const T_STRING_TABLE*> moduleStringTable{nullptr};
}

void SetModuleStringTable(const T_STRING_TABLE* table)
{
    moduleStringTable = table;
}

const T_STRING_TABLE* GetModuleStringTable()
{
    return moduleStringTable.load();
}
