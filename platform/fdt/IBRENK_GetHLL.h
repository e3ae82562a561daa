// The HART live list of one I/O module, read by the central module's live
// list page. Dispatch id of its one method: 1.
#pragma once

#include "platform/com/Dispatch.h"
#include "platform/fdt/T_IF_HLL_DATA.h"

struct IBRENK_GetHLL : IDispatch {
    ZV7_INTERFACE(IBRENK_GetHLL, IDispatch, "E449C4A6-BD44-4F5E-BFB3-68DFE3FA8415")
    // errorCode: an E_ZV7_ERROR value.
    virtual HRESULT getHLLData(BYTE bFirst, LONG modul, LONG* errorCode, T_IF_HLL_DATA* hll) = 0;
};
constexpr IID IID_IBRENK_GetHLL = IBRENK_GetHLL::iid;
