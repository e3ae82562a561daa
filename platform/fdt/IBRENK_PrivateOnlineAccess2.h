// Whether the central module is offline, asked by its I/O-module DTMs.
// Dispatch id of its one method: 1.
#pragma once

#include "platform/com/Dispatch.h"

struct IBRENK_PrivateOnlineAccess2 : IDispatch {
    ZV7_INTERFACE(IBRENK_PrivateOnlineAccess2, IDispatch, "B7513695-6233-4117-AF83-A292F410C235")
    // -1 and S_OK while not connected; E_FAIL while connected.
    virtual HRESULT isOffline(VARIANT_BOOL* offline) = 0;
};
constexpr IID IID_IBRENK_PrivateOnlineAccess2 = IBRENK_PrivateOnlineAccess2::iid;
