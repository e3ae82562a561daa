// A module's current diagnosis and, for the central module, the state of
// the whole station. Dispatch ids follow the slots, from 1.
#pragma once

#include "platform/com/Dispatch.h"
#include "platform/fdt/T_IF_DIAGNOSIS.h"

struct IBRENK_Diagnostics : IDispatch {
    ZV7_INTERFACE(IBRENK_Diagnostics, IDispatch, "72193DAC-76C1-458C-AFEC-58471B6E0FDF")
    virtual HRESULT getDiagnosis(BYTE mode, BYTE first, T_IF_DIAGNOSIS* diagnosis, LONG* status) = 0;
    // Central module only; status 1 data, 3 busy.
    virtual HRESULT getStationState(T_IF_STATION_STATE* state, LONG* status) = 0;
};
constexpr IID IID_IBRENK_Diagnostics = IBRENK_Diagnostics::iid;
