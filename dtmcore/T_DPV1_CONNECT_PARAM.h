// The optional network address of a DP-V1 connection (the FDT
// NetworkAddress element). Copies carry their own copy of the address text.
#pragma once

#include "platform/com/CComBSTR.h"
#include "platform/win/WinTypes.h"

struct T_DPV1_CONNECT_PARAM {
    // 1 when the address is given, 0 when the connection goes without one.
    BYTE present = 0;
    BYTE api = 0;
    BYTE scl = 0;
    CComBSTR networkMACAddress;
};
