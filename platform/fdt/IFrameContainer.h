// The frame application's container of one DTM, handed over with the DTM's
// environment. The DTM queries it for the frame's other interfaces
// (events, audit trail, topology, user interfaces, dialogs).
#pragma once

#include "platform/com/Dispatch.h"

struct IFrameContainer : IDispatch {
    ZV7_INTERFACE(IFrameContainer, IDispatch, "036D1487-387B-11D4-86E1-00E0987270B9")
    // -1 in result grants the request.
    virtual HRESULT SaveRequest(BSTR systemTag, VARIANT_BOOL* result) = 0;
    virtual HRESULT LockDataSet(BSTR systemTag, VARIANT_BOOL* result) = 0;
    virtual HRESULT UnlockDataSet(BSTR systemTag, VARIANT_BOOL* result) = 0;
    // The folder of the FDT schemas, with its trailing separator.
    virtual HRESULT GetXmlSchemaPath(BSTR* path) = 0;
};
constexpr IID IID_IFrameContainer = IFrameContainer::iid;
