// Records of the diagnosis pages' interface: one diagnosis entry of a module
// and the state of the whole station.
#pragma once

#include "platform/fdt/T_IF_PARAMETER.h"

struct T_IF_DIAGNOSIS {
    BYTE bInsecure;
    BSTR name;
    BSTR tooltip;
    // 0 failure, 1 functional check, 2 outside its limits, 3 maintenance
    // required, 4 output valid signal, 5 diagnosis deactivated.
    ULONG icon;
    ULONG handle;
    VARIANT value;
    T_IF_PARAMETER_CHOICE choice;
};

constexpr int ZV7_IF_SLOT_COUNT = 16;

// The two processor units of the central module and the slots 1 to 16.
struct T_IF_STATION_STATE {
    BYTE diagnosisFlag;
    BYTE changeIdFlag;
    // State classes 0 to 2, raw state values 0 to 7.
    ULONG leftState;
    ULONG leftStateValue;
    BSTR leftStateText;
    ULONG rightState;
    ULONG rightStateValue;
    BSTR rightStateText;
    ULONG slotState[ZV7_IF_SLOT_COUNT];
};
