// A module's parameters as the parameter pages read and write them.
// Enumerations answer status 1 entry, 0 or 4 end, 2 failed, 3 busy.
// Dispatch ids follow the slots, from 1.
#pragma once

#include "platform/com/Dispatch.h"
#include "platform/fdt/T_IF_PARAMETER.h"

struct IBRENK_Parameter : IDispatch {
    ZV7_INTERFACE(IBRENK_Parameter, IDispatch, "764221DB-2820-430E-8A33-9542B0F82783")
    virtual HRESULT getParameter(BYTE mode, BYTE first, T_IF_PARAMETER* parameter, LONG* status) = 0;
    virtual HRESULT getChoice(BYTE first, LONG choiceList, T_IF_CHOICE* choice, LONG* status) = 0;
    // mode 1: the last value of a write run. Status 1 written, 2 refused, 3 busy.
    virtual HRESULT setParameter(BYTE mode, T_IF_PARAMETER_VALUE value, LONG* status) = 0;
    virtual HRESULT getOperationMode(BYTE first, T_IF_OPERATION_MODE* operationMode, LONG* status) = 0;
    virtual HRESULT getModulType(BSTR* typeNumber) = 0;
    // Central module only.
    virtual HRESULT getBusAddress(T_IF_BUS_ADDRESS* address) = 0;
    virtual HRESULT getName(T_IF_NAME* name) = 0;
    // The read-only flag of the record is ignored.
    virtual HRESULT setName(T_IF_NAME name) = 0;
    // I/O module only.
    virtual HRESULT setOperationMode(LONG mode) = 0;
    // Central module only.
    virtual HRESULT setBusAddress(ULONG address) = 0;
};
constexpr IID IID_IBRENK_Parameter = IBRENK_Parameter::iid;
