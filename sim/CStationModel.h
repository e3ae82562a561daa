// What the simulated station knows: the central module's state, change id,
// configuration, parameter image, identification list and order numbers,
// the HART live list, the raw module data of every module and the HART
// field devices behind the I/O modules. The service-bus engine answers
// from it and the writes of a download change it; the images keep the
// station's own byte layout, so a download followed by an upload reads back
// exactly what was written.
#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

#include "platform/win/WinTypes.h"

namespace zv7sim {

// A HART field device on one channel of an I/O module.
struct T_HART_DEVICE {
    BYTE slot = 0;
    BYTE channel = 0;
    // The short-frame address that the identification request names.
    BYTE pollingAddress = 0;
    // Second status byte of every reply.
    BYTE deviceStatus = 0;
    // Data of the command 0 reply, at least the 12 identity bytes.
    std::vector<BYTE> command0;

    // Manufacturer, device type and the three device identification bytes:
    // the long address that every later request names.
    std::array<BYTE, 5> LongAddress() const;
};

struct CStationModel {
    static constexpr unsigned int SlotCount = 16;
    static constexpr unsigned int ChannelCount = 8;
    static constexpr unsigned int CentralConfigurationLength = 12;
    static constexpr unsigned int ModuleConfigurationLength = 6;
    static constexpr unsigned int CentralParameterLength = 10;
    static constexpr unsigned int ModuleParameterLength = 14;
    static constexpr unsigned int IdentificationRecordLength = 11;
    // The two central-module positions ahead of the slots.
    static constexpr unsigned int CentralIdentificationRecords = 2;
    static constexpr unsigned int OrderNumberLength = 13;
    static constexpr unsigned int OrderNumberEntries = CentralIdentificationRecords + SlotCount;
    static constexpr unsigned int HartLiveListLength = 2 + 2 * SlotCount;
    static constexpr unsigned int Command0IdentityLength = 12;

    BYTE primaryState = 0;
    BYTE secondaryState = 0;
    // As it travels: high byte first.
    std::array<BYTE, 2> changeId{};
    // Bit n set: the module in slot n reports an error.
    DWORD moduleErrorBits = 0;
    // 12 bytes of the central module, then 6 per slot.
    std::vector<BYTE> configuration;
    // 10 bytes of the central module, then 14 per slot.
    std::vector<BYTE> parameters;
    // Two central-module records, then one per slot, 11 bytes each.
    std::vector<BYTE> identification;
    // Entry 0 and 1 the central-module positions, then slots 1 to 16; empty: none.
    std::array<std::string, OrderNumberEntries> orderNumbers;
    // The order-number answer ends before this entry: from it on each entry
    // reads as 13 bytes 0xCC, as a station with a shorter list sends them.
    unsigned int orderNumberEnd = OrderNumberEntries;
    std::array<BYTE, HartLiveListLength> hartLiveList{};
    // Answer data of the module-data read, by module number (0: central module).
    std::map<BYTE, std::vector<BYTE>> moduleData;
    std::vector<T_HART_DEVICE> hartDevices;
};

}  // namespace zv7sim
