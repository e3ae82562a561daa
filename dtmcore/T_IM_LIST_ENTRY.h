// One identification and maintenance entry of the station: entry 0 is the
// central module, 2 to 17 are the I/O modules in slots 1 to 16. The list
// reader fills it from the station's answers and the hardware database's
// order numbers; the documentation lists the valid ones.
#pragma once

#include "platform/com/CComBSTR.h"
#include "platform/win/WinTypes.h"

struct T_IM_LIST_ENTRY {
    // 1 once a list was decoded.
    BYTE valid = 0;
    // 0 to 17.
    LONG index = 0;
    // Bytes 0 and 1 of the station's record for the entry.
    LONG classByte = 0;
    LONG hardwareId = 0;
    CComBSTR orderNumber{L""};
    CComBSTR serialNumber{L""};
    CComBSTR softwareRevision{L""};
    CComBSTR hardwareRevision{L""};
};

// The entries of one station: the central module, a reserved entry, slots 1 to 16.
constexpr int ZV7_IM_ENTRY_COUNT = 18;
