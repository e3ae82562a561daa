// The persistence interfaces that the frame application drives.
#pragma once

#include "platform/com/Stream.h"

// Declares pure interfaces for objects that name their class and save to or load from an IStream.
// The order of the virtual methods is the order of the call table, so callers and implementers
// must be built with the same one.
struct IPersist : IUnknown {
    ZV7_INTERFACE(IPersist, IUnknown, "0000010C-0000-0000-C000-000000000046")
    virtual HRESULT GetClassID(CLSID* clsid) = 0;
};

struct IPersistStream : IPersist {
    ZV7_INTERFACE(IPersistStream, IPersist, "00000109-0000-0000-C000-000000000046")
    virtual HRESULT IsDirty() = 0;
    virtual HRESULT Load(IStream* stream) = 0;
    virtual HRESULT Save(IStream* stream, BOOL clearDirty) = 0;
    virtual HRESULT GetSizeMax(ULARGE_INTEGER* size) = 0;
};

// Derives from IPersist, not from IPersistStream, despite the matching methods; a pointer to one
// cannot serve as the other.
struct IPersistStreamInit : IPersist {
    ZV7_INTERFACE(IPersistStreamInit, IPersist, "7FD52380-4E07-101B-AE2D-08002B2EC713")
    virtual HRESULT IsDirty() = 0;
    virtual HRESULT Load(IStream* stream) = 0;
    virtual HRESULT Save(IStream* stream, BOOL clearDirty) = 0;
    virtual HRESULT GetSizeMax(ULARGE_INTEGER* size) = 0;
    virtual HRESULT InitNew() = 0;
};

constexpr IID IID_IPersist = IPersist::iid;
constexpr IID IID_IPersistStream = IPersistStream::iid;
constexpr IID IID_IPersistStreamInit = IPersistStreamInit::iid;
