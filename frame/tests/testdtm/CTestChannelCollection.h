// The test gateway's four ports, by number or name.
#pragma once

#include <vector>

#include "platform/com/CComPtr.h"
#include "platform/com/ComObject.h"
#include "platform/com/Dispatch.h"
#include "platform/fdt/IFdtChannelCollection.h"

namespace zv7::frametest {

class CTestChannelCollection final
    : public zv7::com::ComObject<CTestChannelCollection, zv7::com::DispatchImpl<IFdtChannelCollection>> {
public:
    CTestChannelCollection() = default;
    void Add(IFdtChannel* channel, std::wstring name);

    HRESULT get_Item(VARIANT* index, IFdtChannel** channel) override;
    HRESULT get_Count(LONG* count) override;
    HRESULT get__NewEnum(IUnknown** enumerator) override;

private:
    std::vector<std::pair<std::wstring, CComPtr<IFdtChannel>>> m_channels;  // filled before it is handed out
};

}  // namespace zv7::frametest
