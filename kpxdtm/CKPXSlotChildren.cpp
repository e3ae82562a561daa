#include "kpxdtm/CKPXSlotChildren.h"

#include "dtmcore/CGRTChildHandler.h"
#include "dtmcore/CMarshalledChannel.h"

#include <cstring>
#include <memory>

namespace {

bool IsSlot(ULONG slot)
{
    return slot >= 1 && slot <= IKPXSlotChildren::SlotCount;
}

}  // namespace

CKPXSlotChildren::CKPXSlotChildren(CMarshalledChannel* marshalled, CGRTChildHandler* handler)
    : m_marshalled(marshalled), m_handler(handler)
{
}

ULONG CKPXSlotChildren::GetHighestSlot()
{
    ULONG slot = 0;
    if (!m_marshalled || !m_marshalled->GetHighestSlot(&slot))
        return 0;
    return slot;
}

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
