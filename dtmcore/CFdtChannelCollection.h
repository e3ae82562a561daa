// The channels of a gateway DTM as the frame finds them: by 1-based
// position or by channel text (case-sensitive), counted and enumerated over
// a snapshot. The DTM object adds and removes its channels while the frame
// may read on its own threads; one lock keeps the texts' positions and the
// channel sequence in step.
#pragma once

#include "common/helperclass/CCriticalSection.h"
#include "common/helperclass/T_Pool.h"
#include "platform/com/CComBSTR.h"
#include "platform/com/CComPtr.h"
#include "platform/com/ComObject.h"
#include "platform/fdt/IFdtChannelCollection.h"

#include <vector>

// The collection's interface as its queries see it: the IDispatch under
// the dual interface is not answered by a query.
struct FdtChannelCollectionInterface : zv7::com::DispatchImpl<IFdtChannelCollection> {
    using base_interface = void;
};

class CFdtChannelCollection final : public zv7::com::ComObject<CFdtChannelCollection, FdtChannelCollectionInterface> {
public:
    CFdtChannelCollection();
    ~CFdtChannelCollection() override;

    HRESULT get_Item(VARIANT* index, IFdtChannel** channel) override;
    HRESULT get_Count(LONG* count) override;
    HRESULT get__NewEnum(IUnknown** enumerator) override;

    // Appends the channel under the text; a text added again names the new
    // channel and leaves the old one reachable by number only.
    bool Add(IFdtChannel* channel, BSTR text);
    // Takes the text's channel out; the channels behind it move up one place.
    bool Remove(BSTR text);
    // Forgets every text and releases every channel.
    void Clear();

private:
    CCriticalSection m_lock;
    T_Pool<CComBSTR, LONG> m_positions;
    std::vector<CComPtr<IFdtChannel>> m_channels;
};
