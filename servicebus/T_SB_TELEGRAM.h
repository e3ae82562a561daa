// The raw answer of one service-bus telegram as the station sent it back:
// the number of answer bytes, the bytes themselves, and a spare area that
// the service bus never touches (the data set keeps it for its own use).
// Travels by value from the request to the object that queued the telegram.
#pragma once

#include "platform/win/WinTypes.h"

#include <cstddef>
#include <cstring>

struct T_SB_TELEGRAM {
    // Answer bytes the record holds after the count byte.
    static constexpr unsigned int DataCapacity = 239;
    // The count byte and the answer bytes: what a read of slot 0 index 8 carries.
    static constexpr unsigned int HeadLength = DataCapacity + 1;
    static constexpr unsigned int SpareLength = 8192;
    static constexpr BYTE DataPreset = 0x20;
    static constexpr BYTE SparePreset = 0xCC;

    // Number of answer bytes; 0 when no usable answer came. Preset to 0 so
    // that a record nobody filled reads as "no answer".
    BYTE count = 0;
    BYTE data[DataCapacity];
    BYTE spare[SpareLength];

    T_SB_TELEGRAM()
    {
        std::memset(data, DataPreset, sizeof(data));
        std::memset(spare, SparePreset, sizeof(spare));
    }
};

// The relayed head of a record (count byte, then the answer bytes) is copied
// as one block, so the two must lie back to back.
static_assert(offsetof(T_SB_TELEGRAM, data) == 1);
static_assert(sizeof(T_SB_TELEGRAM) == 1 + T_SB_TELEGRAM::DataCapacity + T_SB_TELEGRAM::SpareLength);
