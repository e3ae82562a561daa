// The station's answers on its HART connection: a frame naming an I/O
// module's slot and channel carries a HART master request; the field device
// on that channel answers with its slave frame behind a 6-byte header of
// zeros. A request that no device takes, or that is not a well-formed master
// frame, is answered with the header alone (the module's error). Works on
// bytes only; the device table is fixed once the station is loaded.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/win/WinTypes.h"
#include "sim/CStationModel.h"

namespace zv7sim {

class CHartEngine {
public:
    static constexpr std::size_t ReplyHeaderLength = 6;
    // HART response code of a command the device does not implement.
    static constexpr BYTE CommandNotImplemented = 64;
    // Frame delimiters: master request and slave reply, short and long address.
    static constexpr BYTE MasterShortFrame = 0x02;
    static constexpr BYTE MasterLongFrame = 0x82;
    static constexpr BYTE SlaveShortFrame = 0x06;
    static constexpr BYTE SlaveLongFrame = 0x86;

    explicit CHartEngine(std::vector<T_HART_DEVICE> devices);

    // Length of the frame at the front of the received bytes (2 + its byte
    // 1); 0 while fewer than 2 bytes are there.
    static std::size_t FrameLength(const BYTE* bytes, std::size_t count);

    // The reply block to one whole frame.
    std::vector<BYTE> Answer(const std::vector<BYTE>& frame) const;

    // XOR of the bytes, the HART check byte.
    static BYTE CheckByte(const BYTE* bytes, std::size_t count);

private:
    const T_HART_DEVICE* FindDevice(BYTE slot, BYTE channel, bool longFrame, const BYTE* address) const;

    std::vector<T_HART_DEVICE> m_devices;
};

}  // namespace zv7sim
