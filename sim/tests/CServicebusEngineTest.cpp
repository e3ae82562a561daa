#include "sim/CServicebusEngine.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>

#include "sim/CStationLoader.h"
#include "sim/HexText.h"
#include "sim/tests/support/TestStation.h"

namespace zv7sim {
namespace {

using test::Bytes;

class ServicebusEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        CStationModel station;
        std::string error;
        ASSERT_TRUE(CStationLoader::LoadText(test::TestStationJson, station, error)) << error;
        engine = std::make_unique<CServicebusEngine>(std::move(station));
    }
    std::string Ask(const std::string& telegram) { return FormatHexBytes(engine->Answer(Bytes(telegram))); }

    std::unique_ptr<CServicebusEngine> engine;
};

struct Exchange {
    const char* telegram;
    const char* answer;
};

TEST_F(ServicebusEngine, ReadsAnswerWithTheStationsObjects)
{
    const Exchange reads[] = {
        // control, function 1, length 7: states 03 01, change id 12 34, error bits (slot 3) little-endian
        {"00 01", "00 01 07 03 01 12 34 08 00 00"},
        // configuration: central 12 bytes, slot 1, empty slot 2, slot 3
        {"00 03", "00 03 1E 02 00 00 00 00 01 00 00 00 00 00 00 11 01 12 00 00 01 00 00 00 00 00 00 41 31 02 02 00 01"},
        // parameter image: central 10 bytes, then 14 per slot up to slot 3
        {"00 04", "00 04 34 C0 C1 C2 C3 C4 C5 C6 C7 C8 C9 10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D "
                  "00 00 00 00 00 00 00 00 00 00 00 00 00 00 30 31 32 33 34 35 36 37 38 39 3A 3B 3C 3D"},
        // identification list: two central records, then slots 1 to 3
        {"00 02", "00 02 37 02 11 01 E2 40 00 2A 12 05 41 01 00 FF 00 00 00 00 00 00 00 00 00 "
                  "11 01 00 00 01 00 02 10 01 41 01 00 00 00 00 00 00 00 00 00 00 00 41 31 00 00 03 00 04 10 01 41 01"},
        // HART live list: module mask 0001, slot 1 scan active (01), device on channel 2 (04)
        {"00 06", "00 06 22 01 00 01 04 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
                  "00 00 00 00"},
        // module data of slot 3 and of the central module (module 0)
        {"40 03 05", "40 05 06 20 AA BB 00 00 00"},
        {"40 00 05", "40 05 08 00 01 02 03 04 05 06 07"},
    };
    for (const Exchange& read : reads)
        EXPECT_EQ(Ask(read.telegram), read.answer) << read.telegram;
}

TEST_F(ServicebusEngine, OrderNumbersFillThirteenCharactersPerEntry)
{
    const std::vector<BYTE> answer = engine->Answer(Bytes("00 07"));
    ASSERT_EQ(answer.size(), 3u + 18 * 13);
    EXPECT_EQ(answer[2], 18 * 13);
    const std::string text(answer.begin() + 3, answer.end());
    EXPECT_EQ(text.substr(0, 13), "KPX-1        ");
    EXPECT_EQ(text.substr(13, 13), std::string(13, ' '));  // second central position: none
    EXPECT_EQ(text.substr(26, 13), "AI8-H        ");  // slot 1
}

TEST(ServicebusEngineOrderNumbers, EntriesFromTheListsEndReadAsCC)
{
    std::string text = test::TestStationJson;
    text.replace(text.find("\"orderNumbers\""), 0, "\"orderNumberEnd\": 2, ");
    CStationModel station;
    std::string error;
    ASSERT_TRUE(CStationLoader::LoadText(text, station, error)) << error;
    CServicebusEngine engine(std::move(station));
    const std::vector<BYTE> answer = engine.Answer(Bytes("00 07"));
    ASSERT_EQ(answer.size(), 3u + 18 * 13);
    EXPECT_EQ(std::string(answer.begin() + 3, answer.begin() + 16), "KPX-1        ");
    // Entry 2 (slot 1) has an order number, but the list ended before it.
    EXPECT_TRUE(std::all_of(answer.begin() + 3 + 26, answer.end(), [](BYTE b) { return b == 0xCC; }));
}

TEST_F(ServicebusEngine, ControlLinesChangeWhatTheStatusAnswerReports)
{
    std::string error;
    ASSERT_TRUE(engine->Control("set change-id 4660", error)) << error;
    ASSERT_TRUE(engine->Control("set state 5 2", error)) << error;
    ASSERT_TRUE(engine->Control("set errors 0x010020", error)) << error;
    // states 05 02, change id 12 34 as it travels, error bits (slots 5 and 16) little-endian
    EXPECT_EQ(Ask("00 01"), "00 01 07 05 02 12 34 20 00 01");

    const char* refused[] = {
        "set change-id 65536", "set state 1", "set errors 0x1000000", "set errors x1", "set change-id -1",
        "set colour 1",        "set",         "change-id 1"};
    for (const char* line : refused) {
        error.clear();
        EXPECT_FALSE(engine->Control(line, error)) << line;
        EXPECT_FALSE(error.empty()) << line;
    }
    EXPECT_EQ(Ask("00 01"), "00 01 07 05 02 12 34 20 00 01") << "refused lines change nothing";
}

TEST_F(ServicebusEngine, RefusedTelegramsGetTheStationsErrorCodes)
{
    const Exchange refusals[] = {
        {"40 02 05", "40 85 01 FC"},  // no module in slot 2: module address
        {"00 09", "00 89 01 FF"},  // unknown read
        {"40 03 07", "40 87 01 FF"},  // unknown module function
        {"77 01", "77 81 01 FE"},  // unknown control byte
        {"08 12 02 00 01", "08 92 01 FF"},  // unknown image write
        {"08 11 03 00 01 02", "08 91 01 04"},  // parameter image of no whole slot count
        {"08 10 03 00 01 02", "08 90 01 02"},  // configuration likewise
        {"48 03 12 03 01 02 03", "48 92 01 FD"},  // output length 3
        {"48 02 12 02 01 02", "48 92 01 FC"},  // no module in slot 2
        {"48 00 12 02 01 02", "48 92 01 FB"},  // central module has no output block
        {"68 03 01 12 03 01 02 03", "68 92 01 FD"},  // per-signal length 3
    };
    for (const Exchange& refusal : refusals)
        EXPECT_EQ(Ask(refusal.telegram), refusal.answer) << refusal.telegram;
}

TEST_F(ServicebusEngine, DownloadThenUploadReadsBackWhatWasWritten)
{
    // 08 10, length 20: change id 56 78, central 12 bytes, slot 1's 6 bytes.
    EXPECT_EQ(Ask("08 10 14 56 78 02 00 00 00 00 01 00 00 00 00 00 00 21 11 02 0A 00 01"), "E5");
    // 08 11, length 26: change id 56 78, central 10 bytes, slot 1's 14 bytes.
    EXPECT_EQ(Ask("08 11 1A 56 78 01 02 03 04 05 06 07 08 09 0A 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E"), "E5");

    EXPECT_EQ(Ask("00 03"), "00 03 12 02 00 00 00 00 01 00 00 00 00 00 00 21 11 02 0A 00 01");
    EXPECT_EQ(Ask("00 04"), "00 04 18 01 02 03 04 05 06 07 08 09 0A 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E");
    EXPECT_EQ(Ask("00 01"), "00 01 07 03 01 56 78 08 00 00");
}

TEST_F(ServicebusEngine, BlockOutputWriteLandsInTheModuleData)
{
    // Format 0x20 keeps its two output bytes at data bytes 1 and 2.
    EXPECT_EQ(Ask("48 03 12 02 11 22"), "E5");
    EXPECT_EQ(Ask("40 03 05"), "40 05 06 20 11 22 00 00 00");
    // A per-signal write is taken; the module data stay as they are.
    EXPECT_EQ(Ask("68 03 05 12 02 00 01"), "E5");
    EXPECT_EQ(Ask("40 03 05"), "40 05 06 20 11 22 00 00 00");
}

TEST(ServicebusEngineFraming, TelegramLengthByItsOwnStructure)
{
    struct Case {
        const char* bytes;
        std::size_t length;
    };
    const Case cases[] = {
        {"", 0},         {"00", 2},       {"40", 3},          {"08 11", 0},  // length byte not there yet
        {"08 11 05", 8}, {"48 01 12", 0}, {"48 01 12 02", 6}, {"68 01 02 12 10", 21},
        {"99 01 02", 3},  // unknown control byte: all there is
    };
    for (const Case& c : cases) {
        const std::vector<BYTE> bytes = Bytes(c.bytes);
        EXPECT_EQ(CServicebusEngine::TelegramLength(bytes.data(), bytes.size()), c.length) << c.bytes;
    }
}

}  // namespace
}  // namespace zv7sim
