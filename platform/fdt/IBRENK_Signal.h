// A module's signals as the signal pages read and write them; the signal's
// own parameters and diagnoses belong to the I/O module only. Status values
// as for the parameters. Dispatch ids follow the slots, from 1.
#pragma once

#include "platform/com/Dispatch.h"
#include "platform/fdt/T_IF_DIAGNOSIS.h"
#include "platform/fdt/T_IF_SIGNAL.h"

struct IBRENK_Signal : IDispatch {
    ZV7_INTERFACE(IBRENK_Signal, IDispatch, "81E76B39-B517-4B41-B38D-91B7577375DC")
    virtual HRESULT getSignal(BYTE mode, BYTE first, T_IF_SIGNAL* signal, LONG* status) = 0;
    virtual HRESULT setSignal(BYTE mode, T_IF_SIGNAL_VALUE value, LONG* status) = 0;
    virtual HRESULT getSignalParameter(BYTE mode, BYTE first, ULONG signal, T_IF_PARAMETER* parameter,
                                       LONG* status) = 0;
    virtual HRESULT setSignalParameter(BYTE mode, ULONG signal, T_IF_PARAMETER_VALUE value, LONG* status) = 0;
    virtual HRESULT getSignalDiagnosis(BYTE mode, BYTE first, ULONG signal, T_IF_DIAGNOSIS* diagnosis,
                                       LONG* status) = 0;
    virtual HRESULT getChoice(BYTE first, LONG choiceList, T_IF_CHOICE* choice, LONG* status) = 0;
};
constexpr IID IID_IBRENK_Signal = IBRENK_Signal::iid;
