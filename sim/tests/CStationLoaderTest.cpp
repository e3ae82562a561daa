/*
 * Checks how a JSON station description becomes a CStationModel. Good descriptions are judged by
 * the sizes and bytes of the model they fill. Bad ones are made by swapping one piece of the
 * shared test station, and must give false, a message with the place and the fault, and an
 * untouched model. Loading by path is tested apart, with paths refused for what they are and not
 * for their JSON.
 */
#include "sim/CStationLoader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "sim/tests/support/TestStation.h"

namespace zv7sim {
namespace {

// Replaces the first occurrence of a piece of the test station.
std::string TestStationWith(const std::string& from, const std::string& to)
{
    // Works on a copy, so the shared text stays whole for the next case. The piece must match the
    // JSON character for character, spaces included.
    std::string text = test::TestStationJson;
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    // EXPECT_NE only records the failure and goes on, and replace at npos would throw
    // std::out_of_range, hence the second check.
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

TEST(StationLoader, BundledDemonstrationStationLoads)
{
    CStationModel station;
    std::string error;
    ASSERT_TRUE(CStationLoader::LoadFile(ZV7_TEST_SOURCE_DIR "/stations/demo.json", station, error)) << error;
    // The images are a central part plus one block per slot. With five slots that makes 12 + 30 =
    // 42 configuration bytes, 10 + 70 = 80 parameter bytes and 22 + 55 = 77 identification bytes.
    EXPECT_EQ(station.configuration.size(), 12u + 5 * 6);
    EXPECT_EQ(station.parameters.size(), 10u + 5 * 14);
    EXPECT_EQ(station.identification.size(), 22u + 5 * 11);
    EXPECT_EQ(station.hartDevices.size(), 3u);
    EXPECT_EQ(station.moduleData.size(), 6u);
}

TEST(StationLoader, HartLiveListFollowsTheDescribedDevices)
{
    CStationModel station;
    std::string error;
    ASSERT_TRUE(CStationLoader::LoadText(
        TestStationWith(R"("scanActive": true)", R"("scanActive": false, "resetInProgress": true)"), station, error))
        << error;
    // Byte 0 is a module mask with slot 1 in bit 0. Slot 1's flags follow in byte 2 and its
    // channel mask in byte 3, where channel 2 is 1 << 2 = 0x04.
    EXPECT_EQ(station.hartLiveList[0], 0x01);  // slot 1 is a HART module
    EXPECT_EQ(station.hartLiveList[2], 0x02);  // scan off, reset in progress
    EXPECT_EQ(station.hartLiveList[3], 0x04);  // device on channel 2
    // The change id is kept high byte first: 4660 is 0x1234, so 0x12 and then 0x34.
    EXPECT_EQ(station.changeId[0], 0x12);
    EXPECT_EQ(station.changeId[1], 0x34);
}

TEST(StationLoader, BadDescriptionsNameThePlaceAndTheFault)
{
    struct Case {
        std::string text;
        const char* message;
    };
    // Module and device indexes in the messages count from 0 in the order of the description, so
    // the module in slot 3 is modules[1]. "20 A ABB" has the same digits as the valid "20 AA BB";
    // only the spacing splits a pair, and that alone must be refused.
    const Case cases[] = {
        {"{ \"centralModule\": ", "not valid JSON"},
        {"[1, 2]", "station: expected an object"},
        {"{}", "centralModule: missing"},
        {TestStationWith("\"description\"", "\"descripton\""), "descripton: unknown key"},
        {TestStationWith("\"slot\": 3", "\"slot\": 17"), "modules[1].slot: must be 1 to 16"},
        {TestStationWith("\"slot\": 3", "\"slot\": 1"), "modules[1].slot: slot 1 is described twice"},
        {TestStationWith("\"slot\": 3", "\"slot\": \"3\""), "modules[1].slot: expected a whole number"},
        {TestStationWith("41 31 02 02 00 01", "41 31 02 02 00"), "modules[1].configuration: expected 6 bytes, got 5"},
        {TestStationWith("20 AA BB", "20 AX BB"), "modules[1].data: not hexadecimal byte pairs"},
        {TestStationWith("20 AA BB", "20 A ABB"), "modules[1].data: not hexadecimal byte pairs"},
        {TestStationWith("\"changeId\": 4660", "\"changeId\": 65536"), "centralModule.changeId: must be 0 to 65535"},
        {TestStationWith("\"KPX-1\"", "\"KPX-1-TOO-LONG-NUMBER\""),
         "centralModule.orderNumbers[0]: expected at most 13 printable characters"},
        {TestStationWith("\"channel\": 2", "\"channel\": 8"), "modules[0].hart.devices[0].channel: must be 0 to 7"},
        {TestStationWith("FE 26 06 05 07 01 03 0A 00 12 34 56", "FE 26"),
         "modules[0].hart.devices[0].command0: expected 12 to 223 bytes, got 2"},
        {TestStationWith("\"error\": true", "\"error\": 1"), "modules[1].error: expected true or false"},
        // A key given twice: the parser would keep one value without a word.
        {TestStationWith("\"description\"", "\"description\": \"x\", \"description\""), "description: key given twice"},
        {TestStationWith("\"slot\": 3", "\"slot\": 3, \"slot\": 4"), "modules[1].slot: key given twice"},
        {TestStationWith("\"channel\": 2", "\"channel\": 2, \"channel\": 2"),
         "modules[0].hart.devices[0].channel: key given twice"},
    };
    for (const Case& c : cases) {
        CStationModel station;
        // A marker value that differs from the test station's own primaryState of 3, so a loader
        // that filled the model before it had finished checking would be noticed.
        station.primaryState = 0x55;
        std::string error;
        EXPECT_FALSE(CStationLoader::LoadText(c.text, station, error)) << c.message;
        // Searches for the message instead of comparing all of it, so the error may carry more
        // text around the place and the fault.
        EXPECT_NE(error.find(c.message), std::string::npos) << "got: " << error;
        EXPECT_EQ(station.primaryState, 0x55) << "a refused description leaves the model alone";
    }
}

TEST(StationLoader, MissingFileIsNamed)
{
    CStationModel station;
    std::string error;
    EXPECT_FALSE(CStationLoader::LoadFile("stations/no-such-station.json", station, error));
    // The path appears in the message just as the caller gave it, still relative.
    EXPECT_EQ(error, "stations/no-such-station.json: cannot be opened");
}

TEST(StationLoader, OnlyARegularFileOfAStationsSizeIsRead)
{
    // The process id in the folder name keeps test runs going on at the same time out of each
    // other's files.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("zv7sim-loader-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path large = folder / "large.json";
    // One byte over the limit, 1048577 in all, is the smallest size that must be refused. The
    // unnamed stream closes at the end of this statement, so the file has its full size before
    // LoadFile looks at it.
    std::ofstream(large) << std::string(CStationLoader::MaxFileSize + 1, ' ');
    struct Case {
        std::string path;
        std::string message;
    };
    // /dev/zero never ends: read whole, it would take all memory first.
    const Case cases[] = {
        {folder.string(), folder.string() + ": not a file (a folder)"},
        {"/dev/zero", "/dev/zero: not a regular file"},
        {large.string(), large.string() + ": larger than 1048576 bytes"},
    };
    for (const Case& c : cases) {
        CStationModel station;
        std::string error;
        EXPECT_FALSE(CStationLoader::LoadFile(c.path, station, error)) << c.path;
        EXPECT_EQ(error, c.message);
    }
    // The loop uses EXPECT and not ASSERT, so a failed case still gets here and the large file is
    // removed.
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace zv7sim
