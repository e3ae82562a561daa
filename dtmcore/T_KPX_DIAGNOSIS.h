// The central module's diagnosis as the station's status answers decode it,
// with the two state texts the data set adds from the hardware database.
#pragma once

#include "platform/com/CComBSTR.h"
#include "platform/win/WinTypes.h"

// The I/O-module slots of a station.
constexpr int ZV7_KPX_SLOT_COUNT = 16;

struct T_KPX_DIAGNOSIS {
    // 1 while no current diagnosis is held.
    BYTE invalid = 1;
    // 1 once a status answer was decoded while a read job ran.
    BYTE valid = 0;
    // The cyclic-reading flag when the record was handed out.
    BYTE cyclic = 0;
    // A central module asks for attention, or the station's change id is not the project's.
    BYTE attention = 0;
    // Classes 0, 1 or 2; the state is bits 0-2 of the state byte as received.
    LONG primaryClass = 0;
    LONG primaryState = 0;
    BYTE primaryStateByte = 0;
    CComBSTR primaryStateText{L""};
    LONG secondaryClass = 0;
    LONG secondaryState = 0;
    BYTE secondaryStateByte = 0;
    CComBSTR secondaryStateText{L""};
    // The station's change id in host order.
    USHORT changeId = 0;
    // Slot 1 first: 0 no module, 1 module in order, 2 module reports an error.
    LONG slotStates[ZV7_KPX_SLOT_COUNT] = {};
};
