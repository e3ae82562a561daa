// The identification and maintenance entries of the station, read by the
// central module's I&M page. Dispatch id of its one method: 1.
#pragma once

#include "platform/com/Dispatch.h"
#include "platform/fdt/T_IF_HLL_DATA.h"

struct IBRENK_GetIMData : IDispatch {
    ZV7_INTERFACE(IBRENK_GetIMData, IDispatch, "3E22FCA8-6965-4107-B7B5-05579F99F3E4")
    // errorCode: an E_ZV7_ERROR value; privateEnabled: -1 while the frame
    // allows private dialogs.
    virtual HRESULT getIMData(BYTE bFirst, LONG slot, LONG* errorCode, T_IF_IM_INFORMATION* imData,
                              VARIANT_BOOL* privateEnabled) = 0;
};
constexpr IID IID_IBRENK_GetIMData = IBRENK_GetIMData::iid;
