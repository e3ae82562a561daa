// The I/O-module child DTMs of the central module's slots as the data set
// reaches them: the slot markers and kept tags of the marshalled channels
// say which slots the project uses, the child handler asks each child (the
// frame's topology finds it below "Slot NN") for its blocks and its
// configuration bytes and keeps the answers in the data set's child cache.
#pragma once

#include "kpxdtm/IKPXSlotChildren.h"

class CGRTChildHandler;
class CMarshalledChannel;

class CKPXSlotChildren final : public IKPXSlotChildren {
public:
    // Neither is owned; both belong to the data set.
    CKPXSlotChildren(CMarshalledChannel* marshalled, CGRTChildHandler* handler);

    ULONG GetHighestSlot() override;
    bool HasChild(ULONG slot) override;
    bool GetChildParameterBlock(ULONG slot, BYTE block[ParameterBlockLength]) override;
    // A marked slot whose child is gone reports one 0x00 byte.
    bool GetChildChannelData(ULONG slot, T_ZV7_BMCP_MODULE* data) override;

private:
    CMarshalledChannel* m_marshalled;
    CGRTChildHandler* m_handler;
};
