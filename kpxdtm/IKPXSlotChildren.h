// The I/O-module child DTMs below the central module's slots, as the
// bus-master configuration record reads them: which slots hold a child,
// the highest slot the marshalled channels use, each child's 14-byte
// parameter block and its PROFIBUS configuration bytes.
#pragma once

#include "hwdb/HWDBRecords.h"
#include "platform/win/WinTypes.h"

class IKPXSlotChildren {
public:
    static constexpr ULONG SlotCount = 16;
    static constexpr ULONG ParameterBlockLength = 14;

    // 0 when no slot is marked.
    virtual ULONG GetHighestSlot() = 0;
    // slot 1..16.
    virtual bool HasChild(ULONG slot) = 0;
    // false when the child cannot deliver its block.
    virtual bool GetChildParameterBlock(ULONG slot, BYTE block[ParameterBlockLength]) = 0;
    // The child's configuration bytes and their count, as it reports them.
    virtual bool GetChildChannelData(ULONG slot, T_ZV7_BMCP_MODULE* data) = 0;

protected:
    ~IKPXSlotChildren() = default;
};
