// The children below one channel of a gateway DTM: the frame asks before it
// places or removes a child there and tells the channel afterwards. Children
// are named by system tag.
#pragma once

#include "platform/com/Dispatch.h"

struct IFdtChannelSubTopology : IDispatch {
    ZV7_INTERFACE(IFdtChannelSubTopology, IDispatch, "036D1484-387B-11D4-86E1-00E0987270B9")
    virtual HRESULT ScanRequest(BSTR invokeId, VARIANT_BOOL* result) = 0;
    virtual HRESULT ValidateAddChild(BSTR childSystemTag, VARIANT_BOOL* result) = 0;
    virtual HRESULT ValidateRemoveChild(BSTR childSystemTag, VARIANT_BOOL* result) = 0;
    virtual HRESULT OnAddChild(BSTR childSystemTag) = 0;
    virtual HRESULT OnRemoveChild(BSTR childSystemTag) = 0;
};
constexpr IID IID_IFdtChannelSubTopology = IFdtChannelSubTopology::iid;
