// Records and codes of the central module's own pages: the HART live list
// of an I/O module and the identification and maintenance entries. The
// live-list record is copied raw from the station's answer buffer, so its
// layout is fixed at 68 bytes.
#pragma once

#include "platform/com/Variant.h"
#include "platform/win/WinTypes.h"

enum E_ZV7_ERROR : LONG {
    E_ZV7_OK = 0,
    E_ZV7_ABORTED = 13,
    E_ZV7_NOT_ONLINE = 14,
    E_ZV7_UNKNOWN = 15,
};

enum E_ZV7_HART_STATE : LONG {
    E_ZV7_HLL_NO_HART_SUPPORT = 0,
    E_ZV7_HLL_SCAN_DEACTIVATED = 1,
    E_ZV7_HLL_RESET_IN_PROGRESS = 2,
    E_ZV7_HLL_INVALID_CHANNELNUMBER = 3,
    E_ZV7_HLL_OK = 4,
};

struct T_IF_CHANNEL_DATA {
    E_ZV7_HART_STATE state;
    // 1 when a HART device answers on the channel; padded to 4 bytes.
    BYTE present;
};

constexpr int ZV7_IF_HART_CHANNELS = 8;

struct T_IF_HLL_DATA {
    // 1 when the record carries a slot's data; padded to 4 bytes.
    BYTE valid;
    T_IF_CHANNEL_DATA channel[ZV7_IF_HART_CHANNELS];
};
static_assert(sizeof(T_IF_CHANNEL_DATA) == 8, "a live-list channel is copied raw");
static_assert(sizeof(T_IF_HLL_DATA) == 68, "the live-list record is copied raw");

struct T_IF_IM_INFORMATION {
    LONG dataValid;
    BSTR orderID;
    BSTR serial;
    BSTR hwrevision;
    BSTR swrevision;
};
