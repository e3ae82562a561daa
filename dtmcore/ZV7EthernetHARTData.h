// One HART telegram as the station's Ethernet interface takes it on the
// HART connection: a DP-V1 HART record written to an I/O module's slot and
// HART index becomes a small frame naming slot and channel, followed by the
// record without its leading control byte.
#pragma once

#include "platform/win/WinTypes.h"

class ZV7EthernetHARTData {
public:
    // Bytes ahead of the payload: 0x00, count of the bytes after it, slot, channel.
    static constexpr unsigned int HeaderLength = 4;
    static constexpr unsigned int MaxPayloadLength = 255;
    // The HART index of channel 0; index 0x50 + 2 x channel writes, the next one reads.
    static constexpr BYTE FirstHartIndex = 0x50;

    // telegram: the DP-V1 HART record, length 1 to 240 bytes. A missing or
    // empty telegram gives a frame with an empty payload.
    ZV7EthernetHARTData(const BYTE* telegram, unsigned int telegramLength, BYTE slot, BYTE index);
    virtual ~ZV7EthernetHARTData() = default;

    // The frame is contiguous: header, then payload.
    const BYTE* GetFrame() const { return m_frame; }
    unsigned int GetFrameLength() const { return HeaderLength + m_payloadLength; }

    // Index 0x50 + 2 x channel and the read index after it both name that channel.
    static BYTE ChannelFromIndex(BYTE index);

private:
    BYTE m_frame[HeaderLength + MaxPayloadLength]{};
    BYTE m_payloadLength = 0;
};
