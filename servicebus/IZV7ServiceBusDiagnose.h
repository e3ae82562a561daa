// The four yes/no questions about the station that the central module's
// data set asks for its device status; the I/O-module DTMs reach the first
// three through the central module's private online access. Each answers a
// VARIANT_BOOL through its out-pointer (nothing for a null one), false when
// the answer cannot be given, and always S_OK.
#pragma once

#include "platform/com/HResult.h"
#include "platform/com/Variant.h"
#include "platform/win/WinTypes.h"

class IZV7ServiceBusDiagnose {
public:
    // The central modules allow the job of this kind (-1: a download); true
    // while no cyclic reading runs.
    virtual HRESULT TestCentralModuleState(SHORT kind, VARIANT_BOOL* result) = 0;
    // A module in a slot reports an error, or the slots are not known yet.
    virtual HRESULT TestSlotStates(VARIANT_BOOL* result) = 0;
    // A central module is in a fault state, or the station does not answer.
    virtual HRESULT TestCentralModuleFault(VARIANT_BOOL* result) = 0;
    // A central module shows its flag in state 5.
    virtual HRESULT TestCentralModuleFlag(VARIANT_BOOL* result) = 0;

protected:
    ~IZV7ServiceBusDiagnose() = default;
};
