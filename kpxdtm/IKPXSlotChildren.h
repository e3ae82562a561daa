// The I/O-module child DTMs below the central module's slots, as the
// bus-master configuration record reads them: which slots hold a child,
// the highest slot the marshalled channels use, each child's 14-byte
// parameter block and its PROFIBUS configuration bytes.
#pragma once

#include "dtmcore/ZV7DataSetRecords.h"
#include "hwdb/HWDBRecords.h"
#include "platform/win/WinTypes.h"

#include <vector>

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

    // What the station's transfers move: the child's 6-byte module record
    // of the station configuration, and the blocks an upload hands over.
    // A block handed over is also what the data set's cache of the slot
    // holds afterwards, so that a download right after an upload sends it.
    // false without a child or when the child refuses.
    static constexpr ULONG ConfigBlockLength = 6;
    virtual bool GetChildConfigBlock(ULONG, BYTE[ConfigBlockLength]) { return false; }
    virtual bool SetChildConfigBlock(ULONG, const BYTE[ConfigBlockLength]) { return false; }
    virtual bool SetChildParameterBlock(ULONG, const BYTE[ParameterBlockLength]) { return false; }
    // The child's signal list: each signal's tag, note, range and unit,
    // which a change of its module resets; put back whole after the module
    // is put back. false without a child or when a row is refused.
    virtual bool GetChildSignalList(ULONG, std::vector<T_SIGNAL_LIST_ENTRY>*) { return false; }
    virtual bool SetChildSignalList(ULONG, const std::vector<T_SIGNAL_LIST_ENTRY>&) { return false; }
    // The catalogue's module id of the child; false without a child.
    virtual bool GetChildModuleId(ULONG, LONG*) { return false; }

protected:
    ~IKPXSlotChildren() = default;
};
