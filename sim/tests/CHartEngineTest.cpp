#include "sim/CHartEngine.h"

#include <gtest/gtest.h>

#include "sim/CStationLoader.h"
#include "sim/HexText.h"
#include "sim/tests/support/TestStation.h"

namespace zv7sim {
namespace {

using test::Bytes;

class HartEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        CStationModel station;
        std::string error;
        ASSERT_TRUE(CStationLoader::LoadText(test::TestStationJson, station, error)) << error;
        engine = std::make_unique<CHartEngine>(station.hartDevices);
    }
    std::string Ask(const std::string& frame) { return FormatHexBytes(engine->Answer(Bytes(frame))); }

    std::unique_ptr<CHartEngine> engine;
};

constexpr const char* HeaderOnly = "00 00 00 00 00 00";

TEST_F(HartEngine, IdentificationRequestGetsTheCommandZeroReply)
{
    // 00, count 8, slot 1, channel 2, 5 preambles, short frame to polling address 0, command 0, no data, check.
    EXPECT_EQ(Ask("00 08 01 02 05 02 80 00 00 82"),
              "00 00 00 00 00 00 "  // header
              "06 80 00 0E "  // slave short frame, address, command 0, byte count 14
              "00 40 "  // response code, device status
              "FE 26 06 05 07 01 03 0A 00 12 34 56 "
              "6C");  // check byte
}

TEST_F(HartEngine, LongFrameCommandTheDeviceDoesNotKnow)
{
    // Long address: manufacturer 26 with the master bit, device type 06, device id 12 34 56; command 3.
    EXPECT_EQ(Ask("00 0C 01 02 05 82 A6 06 12 34 56 03 00 51"), "00 00 00 00 00 00 86 A6 06 12 34 56 03 02 40 40 57");
}

TEST_F(HartEngine, RequestsNoDeviceTakesGetTheHeaderAlone)
{
    const char* frames[] = {
        "00 08 01 00 05 02 80 00 00 82",  // no device on channel 0
        "00 08 02 02 05 02 80 00 00 82",  // no module in slot 2
        "00 08 01 02 05 02 81 00 00 83",  // polling address 1
        "00 0C 01 02 05 82 A6 06 12 34 57 03 00 50",  // another device id
        "00 08 01 02 05 02 80 00 00 83",  // check byte wrong
        "00 08 01 02 05 06 80 00 00 86",  // not a master frame
        "00 05 01 02 05 02 80",  // frame ends inside the address
    };
    for (const char* frame : frames)
        EXPECT_EQ(Ask(frame), HeaderOnly) << frame;
}

TEST(HartEngineFraming, FrameLengthFromItsCountByte)
{
    const std::vector<BYTE> one = Bytes("00");
    const std::vector<BYTE> head = Bytes("00 08 01");
    EXPECT_EQ(CHartEngine::FrameLength(one.data(), one.size()), 0u);
    EXPECT_EQ(CHartEngine::FrameLength(head.data(), head.size()), 10u);
}

}  // namespace
}  // namespace zv7sim
