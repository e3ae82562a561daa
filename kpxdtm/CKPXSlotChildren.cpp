/*
 * Checks slot numbers and pointers, then passes the data set's questions about a slot's child on
 * to the child handler. Reads go through a local block and are copied out after success. Writes of
 * blocks share Hand, and they and the signal list end in Forget, which drops the slot's cached
 * answers. The object keeps no data of its own beyond the three pointers.
 */
#include "kpxdtm/CKPXSlotChildren.h"

#include "dtmcore/CGRTChildHandler.h"
#include "dtmcore/CMarshalledChannel.h"
#include "dtmcore/T_CHILD_CACHE.h"

#include <cstring>
#include <memory>
#include <utility>

namespace {

// Keeps 0 and too large numbers from the casts to BYTE below: 257 would become 1 and reach another
// slot's child.
bool IsSlot(ULONG slot)
{
    return slot >= 1 && slot <= IKPXSlotChildren::SlotCount;
}

}  // namespace

CKPXSlotChildren::CKPXSlotChildren(CMarshalledChannel* marshalled, CGRTChildHandler* handler, T_CHILD_CACHE* cache)
    : m_marshalled(marshalled), m_handler(handler), m_cache(cache)
{
}

ULONG CKPXSlotChildren::GetHighestSlot()
{
    // 0 is no valid slot, so it can stand for none; missing channels and a failed question both
    // give it.
    ULONG slot = 0;
    if (!m_marshalled || !m_marshalled->GetHighestSlot(&slot))
        return 0;
    return slot;
}

// True also means that m_handler is set and the slot fits a BYTE, so methods that call this first
// use both without a further check.
bool CKPXSlotChildren::HasChild(ULONG slot)
{
    CComBSTR tag;
    return IsSlot(slot) && m_handler && m_handler->GetChildSystemTag(static_cast<BYTE>(slot), std::addressof(tag));
}

bool CKPXSlotChildren::GetChildParameterBlock(ULONG slot, BYTE block[ParameterBlockLength])
{
    static_assert(sizeof(T_PARAMETER_BLOCK::bytes) == ParameterBlockLength);
    if (!IsSlot(slot) || !m_handler || !block)
        return false;
    const BYTE which = static_cast<BYTE>(slot);
    // Read into a local first, so the caller's buffer stays as it was when the handler fails.
    T_PARAMETER_BLOCK read;
    if (!m_handler->GetChildParameterBlock(&which, &read))
        return false;
    std::memcpy(block, read.bytes, ParameterBlockLength);
    return true;
}

bool CKPXSlotChildren::GetChildChannelData(ULONG slot, T_ZV7_BMCP_MODULE* data)
{
    return IsSlot(slot) && m_handler && data && m_handler->GetChildConfigBMCP(static_cast<BYTE>(slot), data);
}

bool CKPXSlotChildren::GetChildConfigBlock(ULONG slot, BYTE record[ConfigBlockLength])
{
    static_assert(sizeof(T_CONFIG_BLOCK::bytes) == ConfigBlockLength);
    T_CONFIG_BLOCK read;
    if (!record || !HasChild(slot) || !m_handler->ReadConfigBlock(static_cast<BYTE>(slot), &read))
        return false;
    std::memcpy(record, read.bytes, ConfigBlockLength);
    return true;
}

bool CKPXSlotChildren::SetChildConfigBlock(ULONG slot, const BYTE record[ConfigBlockLength])
{
    return Hand<T_CONFIG_BLOCK>(slot, record, &CGRTChildHandler::SetConfigBlock);
}

bool CKPXSlotChildren::SetChildParameterBlock(ULONG slot, const BYTE block[ParameterBlockLength])
{
    return Hand<T_PARAMETER_BLOCK>(slot, block, &CGRTChildHandler::SetParameterBlock);
}

bool CKPXSlotChildren::GetChildSignalList(ULONG slot, std::vector<T_SIGNAL_LIST_ENTRY>* entries)
{
    // More rows than any module has signals: a child that never ends its
    // list is not read forever.
    constexpr std::size_t MostRows = 256;
    if (!entries || !HasChild(slot))
        return false;
    std::vector<T_SIGNAL_LIST_ENTRY> read;
    T_SIGNAL_LIST_ENTRY entry;
    // The first call passes -1, the later ones 0. With three rows the fourth call returns false
    // and ends the loop. 255 rows are still handed over; on reaching 256 the whole list is refused
    // and *entries stays unchanged.
    for (SHORT first = -1;
         read.size() < MostRows && m_handler->GetChildSignalListEntry(static_cast<BYTE>(slot), first, &entry);
         first = 0)
        read.push_back(entry);
    if (read.size() >= MostRows)
        return false;
    *entries = std::move(read);
    return true;
}

bool CKPXSlotChildren::SetChildSignalList(ULONG slot, const std::vector<T_SIGNAL_LIST_ENTRY>& entries)
{
    if (!HasChild(slot))
        return false;
    bool taken = true;
    for (T_SIGNAL_LIST_ENTRY entry : entries) {
        // The loop works on a copy of each row, because the module number is overwritten with this
        // slot's.
        entry.module = static_cast<LONG>(slot);
        // The call stands before taken, so a refused row does not keep the remaining ones from
        // being written.
        taken = m_handler->SetChildSignalListEntry(entry) && taken;
    }
    Forget(slot);
    return taken;
}

bool CKPXSlotChildren::GetChildModuleId(ULONG slot, LONG* moduleId)
{
    // The module information carries the module id in its first flag byte.
    T_MODUL_RECORD info;
    LONG status = 0;
    // A first flag byte of 0 counts as no id, and *moduleId is then left alone.
    if (!IsSlot(slot) || !m_handler || !moduleId ||
        !m_handler->GetChildModuleInfo(static_cast<BYTE>(slot), &info, &status) || info.flags[0] == 0)
        return false;
    *moduleId = info.flags[0];
    return true;
}

// Shared path of the two block writes. The caller's bytes must be at least as long as the block's
// array, because that size is copied without a check.
template <class Block>
bool CKPXSlotChildren::Hand(ULONG slot, const BYTE* bytes, bool (CGRTChildHandler::*write)(BYTE, const Block&))
{
    if (!bytes || !HasChild(slot))
        return false;
    Block block;
    std::memcpy(block.bytes, bytes, sizeof(block.bytes));
    const bool taken = (m_handler->*write)(static_cast<BYTE>(slot), block);
    // Done after a refused write too, so the cache is dropped in both cases.
    Forget(slot);
    return taken;
}

void CKPXSlotChildren::Forget(ULONG slot)
{
    // The cache counts from 0, so slot 1 is entry 0. Callers have checked the slot, so the
    // subtraction cannot wrap.
    if (m_cache)
        m_cache->Invalidate(slot - 1);
}
