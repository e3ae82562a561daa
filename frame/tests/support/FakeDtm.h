// A DTM double for frame tests that need no library: it answers
// IFdtEvents and counts the child changes the frame forwards.
#pragma once

#include <atomic>
#include <string>

#include "platform/com/ComObject.h"
#include "platform/com/Dispatch.h"
#include "platform/fdt/IFdtEvents.h"

namespace zv7::frame::test {

class RecordingFdtEvents final : public zv7::com::ComObject<RecordingFdtEvents, zv7::com::DispatchImpl<IFdtEvents>> {
public:
    HRESULT OnChildParameterChanged(BSTR childSystemTag) override
    {
        if (!childSystemTag)
            return E_INVALIDARG;
        ++childChanges;
        return S_OK;
    }
    HRESULT Reserved2(BSTR, BSTR) override { return S_OK; }
    HRESULT Reserved3(BSTR, BSTR) override { return S_OK; }
    HRESULT Reserved4(BSTR, BSTR, VARIANT_BOOL* result) override
    {
        if (result)
            *result = VARIANT_FALSE;
        return S_OK;
    }
    std::atomic<int> childChanges{0};
};

}  // namespace zv7::frame::test
