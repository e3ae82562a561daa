// Records of the signal pages' interface: one signal of a module with its
// register or coil number, limits and the settings the user may change.
#pragma once

#include "platform/fdt/T_IF_PARAMETER.h"

// The settings of one signal that the page writes back.
struct T_IF_SIGNAL_VALUE {
    ULONG handle;
    BSTR tag;
    BSTR note;
    VARIANT phys0;
    VARIANT phys100;
    BSTR unit;
    BYTE intValid;
    VARIANT messInt;
    VARIANT messPhys;
    // 0 to 3; not filled when the DTM delivers the signal.
    ULONG checkboxSelected;
};

struct T_IF_REGISTER_COIL {
    BYTE bValid;
    // Null when bValid is 0.
    BSTR registerCoil;
};

struct T_IF_SIGNAL {
    BYTE bInsecure;
    ULONG nr;
    BSTR terminal;
    BSTR typestring;
    BSTR tooltip;
    BYTE bReadOnly;
    T_IF_REGISTER_COIL registerCoil;
    T_IF_RANGE limitInt;
    T_IF_RANGE limitPhys;
    // 0 none, 1 analog, 2 digital.
    ULONG checkbox;
    T_IF_SIGNAL_VALUE value;
};
