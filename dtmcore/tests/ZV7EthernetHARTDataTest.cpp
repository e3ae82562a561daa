/*
 * Builds frames from HART records and compares them byte by byte. The constructor takes record,
 * length, slot and index; the frame is a four-byte header (0, count of the bytes that follow,
 * slot, channel) and the record without its first byte. The cases run from the shortest record to
 * one of 240 bytes, and the last checks the step from index to channel alone.
 */
#include "dtmcore/ZV7EthernetHARTData.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<BYTE> FrameOf(const ZV7EthernetHARTData& data)
{
    return std::vector<BYTE>(data.GetFrame(), data.GetFrame() + data.GetFrameLength());
}

TEST(ZV7EthernetHARTData, RecordToSlotThreeChannelTwoDropsTheControlByte)
{
    const BYTE record[] = {0x05, 0x02, 0x80, 0x00, 0x00, 0x82};
    ZV7EthernetHARTData data(record, sizeof(record), 3, 0x54);
    const std::vector<BYTE> expected = {
        0x00,  // always 0
        0x07,  // bytes after this one
        0x03,  // slot
        0x02,  // channel (0x54 - 0x50) / 2
        0x02, 0x80, 0x00, 0x00, 0x82,  // record without its first byte
    };
    EXPECT_EQ(FrameOf(data), expected);
}

TEST(ZV7EthernetHARTData, IdentificationRequestOfSlotOneChannelZero)
{
    // Control byte, 5 preambles, short frame to polling address 0, command 0.
    const BYTE record[] = {0x00, 0x05, 0x02, 0x80, 0x00, 0x00, 0x82};
    ZV7EthernetHARTData data(record, sizeof(record), 1, 0x50);
    const std::vector<BYTE> expected = {0x00, 0x08, 0x01, 0x00, 0x05, 0x02, 0x80, 0x00, 0x00, 0x82};
    EXPECT_EQ(FrameOf(data), expected);
}

TEST(ZV7EthernetHARTData, OneByteRecordGivesTheHeaderOnly)
{
    // The only byte is the one dropped, so the count is 2, for slot and channel. Slot 16 is 0x10,
    // and index 0x5E gives (0x5E - 0x50) / 2 = 7.
    const BYTE record[] = {0x99};
    ZV7EthernetHARTData data(record, sizeof(record), 16, 0x5E);
    const std::vector<BYTE> expected = {0x00, 0x02, 0x10, 0x07};
    EXPECT_EQ(FrameOf(data), expected);
}

TEST(ZV7EthernetHARTData, LongestRecordKeepsEveryByteAfterTheFirst)
{
    std::vector<BYTE> record(240);
    for (std::size_t i = 0; i < record.size(); ++i)
        record[i] = static_cast<BYTE>(i);
    ZV7EthernetHARTData data(record.data(), static_cast<unsigned int>(record.size()), 2, 0x52);
    // 239 bytes remain of 240, plus 4 of header make 243; the count byte is 239 + 2 = 241 and
    // still fits into a byte.
    ASSERT_EQ(data.GetFrameLength(), 243u);
    EXPECT_EQ(data.GetFrame()[1], 241);
    EXPECT_EQ(data.GetFrame()[4], 1);
    EXPECT_EQ(data.GetFrame()[242], 239);
}

TEST(ZV7EthernetHARTData, ChannelOfWriteAndReadIndex)
{
    struct Case {
        BYTE index;
        BYTE channel;
    };
    // Two neighbouring indexes share a channel: 0x50 and 0x51 both give 0. Below 0x50 the
    // difference wraps as a byte before it is halved: 0x4F gives 0xFF, then 0x7F, a channel
    // outside 0 to 7.
    const Case cases[] = {{0x50, 0}, {0x51, 0}, {0x56, 3}, {0x5F, 7}, {0x4F, 0x7F}};
    for (const Case& c : cases)
        EXPECT_EQ(ZV7EthernetHARTData::ChannelFromIndex(c.index), c.channel) << "index " << int(c.index);
}

}  // namespace
