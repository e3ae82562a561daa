/*
 * Provides a marshaler object whose IMarshal methods all answer E_NOTIMPL, and the function that
 * creates it alone or inside an outer object. What callers gain is that a query for IMarshal can
 * succeed.
 */
#include "platform/com/FreeThreadedMarshaler.h"

#include "platform/com/ComObject.h"

namespace {

class CFreeThreadedMarshaler final : public zv7::com::ComObject<CFreeThreadedMarshaler, IMarshal> {
public:
    [[maybe_unused]] static constexpr bool counts_module_lock = false;

    HRESULT GetUnmarshalClass(REFIID, void*, DWORD, void*, DWORD, CLSID*) override { return E_NOTIMPL; }
    HRESULT GetMarshalSizeMax(REFIID, void*, DWORD, void*, DWORD, DWORD*) override { return E_NOTIMPL; }
    HRESULT MarshalInterface(IStream*, REFIID, void*, DWORD, void*, DWORD) override { return E_NOTIMPL; }
    HRESULT UnmarshalInterface(IStream*, REFIID, void**) override { return E_NOTIMPL; }
    HRESULT ReleaseMarshalData(IStream*) override { return E_NOTIMPL; }
    HRESULT DisconnectObject(DWORD) override { return E_NOTIMPL; }
};

}  // namespace

HRESULT CoCreateFreeThreadedMarshaler(IUnknown* outer, IUnknown** marshaler)
{
    if (!marshaler)
        return E_INVALIDARG;
    *marshaler = nullptr;
    // IUnknown is the interface requested because COM's aggregation rule lets an outer object ask
    // only for the inner object's IUnknown at creation.
    return CFreeThreadedMarshaler::CreateObject(outer, IUnknown::iid, reinterpret_cast<void**>(marshaler));
}
