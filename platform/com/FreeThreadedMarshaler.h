// IMarshal and the free-threaded marshaler that objects aggregate. All
// objects live in one process and no call is marshalled between threads,
// so the marshaler only answers IMarshal (its methods are not needed).
#pragma once

#include "platform/com/Stream.h"
#include "platform/com/Unknown.h"

struct IMarshal : IUnknown {
    ZV7_INTERFACE(IMarshal, IUnknown, "00000003-0000-0000-C000-000000000046")
    virtual HRESULT GetUnmarshalClass(REFIID riid, void* pv, DWORD destContext, void* reserved, DWORD flags,
                                      CLSID* clsid) = 0;
    virtual HRESULT GetMarshalSizeMax(REFIID riid, void* pv, DWORD destContext, void* reserved, DWORD flags,
                                      DWORD* size) = 0;
    virtual HRESULT MarshalInterface(IStream* stream, REFIID riid, void* pv, DWORD destContext, void* reserved,
                                     DWORD flags) = 0;
    virtual HRESULT UnmarshalInterface(IStream* stream, REFIID riid, void** ppv) = 0;
    virtual HRESULT ReleaseMarshalData(IStream* stream) = 0;
    virtual HRESULT DisconnectObject(DWORD reserved) = 0;
};
constexpr IID IID_IMarshal = IMarshal::iid;

// The inner unknown of a free-threaded marshaler aggregated into outer (or
// a stand-alone marshaler for a null outer); its IMarshal methods answer E_NOTIMPL.
HRESULT CoCreateFreeThreadedMarshaler(IUnknown* outer, IUnknown** marshaler);
