// The I/O-module child DTMs of the central module's slots as the data set
// reaches them: the slot markers and kept tags of the marshalled channels
// say which slots the project uses, the child handler asks each child (the
// frame's topology finds it below "Slot NN") for its blocks and its
// configuration bytes and keeps the answers in the data set's child cache.
#pragma once

#include "kpxdtm/IKPXSlotChildren.h"

class CGRTChildHandler;
class CMarshalledChannel;
struct T_CHILD_CACHE;

class CKPXSlotChildren final : public IKPXSlotChildren {
public:
    // None is owned; all belong to the data set.
    CKPXSlotChildren(CMarshalledChannel* marshalled, CGRTChildHandler* handler, T_CHILD_CACHE* cache = nullptr);

    ULONG GetHighestSlot() override;
    bool HasChild(ULONG slot) override;
    bool GetChildParameterBlock(ULONG slot, BYTE block[ParameterBlockLength]) override;
    // A marked slot whose child is gone reports one 0x00 byte.
    bool GetChildChannelData(ULONG slot, T_ZV7_BMCP_MODULE* data) override;
    // What a child took is asked of it again at the next read: a record
    // from the station may change its operating mode, and with it its blocks.
    bool GetChildConfigBlock(ULONG slot, BYTE record[ConfigBlockLength]) override;
    bool SetChildConfigBlock(ULONG slot, const BYTE record[ConfigBlockLength]) override;
    bool SetChildParameterBlock(ULONG slot, const BYTE block[ParameterBlockLength]) override;
    bool GetChildSignalList(ULONG slot, std::vector<T_SIGNAL_LIST_ENTRY>* entries) override;
    bool SetChildSignalList(ULONG slot, const std::vector<T_SIGNAL_LIST_ENTRY>& entries) override;
    bool GetChildModuleId(ULONG slot, LONG* moduleId) override;

private:
    template <class Block>
    bool Hand(ULONG slot, const BYTE* bytes, bool (CGRTChildHandler::*write)(BYTE, const Block&));
    void Forget(ULONG slot);

    CMarshalledChannel* m_marshalled;
    CGRTChildHandler* m_handler;
    T_CHILD_CACHE* m_cache;
};
