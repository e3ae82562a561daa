// The way from a gateway DTM to its channel collection.
#pragma once

#include "platform/com/Dispatch.h"
#include "platform/fdt/IFdtChannelCollection.h"

struct IDtmChannel : IDispatch {
    ZV7_INTERFACE(IDtmChannel, IDispatch, "036D1489-387B-11D4-86E1-00E0987270B9")
    virtual HRESULT GetChannels(IFdtChannelCollection** channels) = 0;
};
constexpr IID IID_IDtmChannel = IDtmChannel::iid;
