// One channel of a gateway DTM: its path in the project and its parameters.
// A channel object also answers IFdtCommunication, IFdtChannelSubTopology
// and IFdtChannelScan.
#pragma once

#include "platform/com/Dispatch.h"

struct IFdtChannel : IDispatch {
    ZV7_INTERFACE(IFdtChannel, IDispatch, "036D1488-387B-11D4-86E1-00E0987270B9")
    // "TAG/channel": the DTM's system tag and the channel's text.
    virtual HRESULT GetChannelPath(BSTR* channelPath) = 0;
    // The first argument is not evaluated by the DTMs of this system.
    virtual HRESULT GetChannelParameters(BSTR parameterPath, BSTR protocolId, BSTR* document) = 0;
    virtual HRESULT SetChannelParameters(BSTR parameterPath, BSTR protocolId, BSTR document, VARIANT_BOOL* result) = 0;
};
constexpr IID IID_IFdtChannel = IFdtChannel::iid;
