// The channels of a gateway DTM, found by 1-based number or channel text.
#pragma once

#include "platform/com/Dispatch.h"
#include "platform/fdt/IFdtChannel.h"

struct IFdtChannelCollection : IDispatch {
    ZV7_INTERFACE(IFdtChannelCollection, IDispatch, "E4F31A10-45BF-11D4-BBB3-0060080993FF")
    // index: a number (1 = first channel) or a channel text (VT_BSTR).
    virtual HRESULT get_Item(VARIANT* index, IFdtChannel** channel) = 0;
    virtual HRESULT get_Count(LONG* count) = 0;
    // An IEnumVARIANT over a snapshot of the channels.
    virtual HRESULT get__NewEnum(IUnknown** enumerator) = 0;
};
constexpr IID IID_IFdtChannelCollection = IFdtChannelCollection::iid;
