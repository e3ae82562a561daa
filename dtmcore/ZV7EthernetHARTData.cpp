#include "dtmcore/ZV7EthernetHARTData.h"

#include <cstring>

ZV7EthernetHARTData::ZV7EthernetHARTData(const BYTE* telegram, unsigned int telegramLength, BYTE slot, BYTE index)
{
    // The record's first byte is the module's control byte; the station's
    // Ethernet interface does not take it, so only the rest travels.
    unsigned int payload = (telegram != nullptr && telegramLength > 0) ? telegramLength - 1 : 0;
    if (payload > MaxPayloadLength - 2)
        payload = MaxPayloadLength - 2;  // keeps byte 1 (slot, channel and payload) within a byte
    m_payloadLength = static_cast<BYTE>(payload);
    m_frame[0] = 0x00;
    m_frame[1] = static_cast<BYTE>(payload + 2);
    m_frame[2] = slot;
    m_frame[3] = ChannelFromIndex(index);
    if (payload > 0)
        std::memcpy(m_frame + HeaderLength, telegram + 1, payload);
}

BYTE ZV7EthernetHARTData::ChannelFromIndex(BYTE index)
{
    return static_cast<BYTE>(static_cast<BYTE>(index - FirstHartIndex) >> 1);
}
