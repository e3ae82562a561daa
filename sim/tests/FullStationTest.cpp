// The bundled 16-module station: every slot holds a module with its own
// module data; telegrams name their function code for the error fault.
#include "sim/CServicebusEngine.h"
#include "sim/CStationLoader.h"

#include <gtest/gtest.h>

namespace zv7sim {
namespace {

TEST(FullStation, EverySlotHoldsAModule)
{
    // Tests run in the source folder.
    CStationModel station;
    std::string error;
    ASSERT_TRUE(CStationLoader::LoadFile(ZV7_TEST_SOURCE_DIR "/stations/station16.json", station, error)) << error;
    EXPECT_EQ(station.configuration.size(), 12u + 16 * 6);
    EXPECT_EQ(station.parameters.size(), 10u + 16 * 14);
    EXPECT_EQ(station.identification.size(), 22u + 16 * 11);
    EXPECT_EQ(station.moduleData.size(), 17u);
    for (const auto& [module, data] : station.moduleData)
        EXPECT_FALSE(data.empty()) << int(module);
    // Slot 3's parameter block.
    EXPECT_EQ(station.parameters[38], 0x31);
    EXPECT_EQ(station.parameters[51], 0x3E);
}

TEST(FullStation, TelegramsNameTheFunctionCodeAnErrorFaultIsMeantFor)
{
    // The end-to-end effect (a refused parameter write after a good read)
    // is the value job's test against this station.
    EXPECT_EQ(CServicebusEngine::FunctionCodeOf({0x08, 0x11, 0x01, 0xAA}), 0x11);
    EXPECT_EQ(CServicebusEngine::FunctionCodeOf({0x00, 0x04}), 0x04);
    EXPECT_EQ(CServicebusEngine::FunctionCodeOf({0x40, 0x03, 0x05}), 0x05);
    EXPECT_EQ(CServicebusEngine::FunctionCodeOf({0x68, 0x03, 0x07, 0x12, 0x02, 0, 0}), 0x12);
    EXPECT_EQ(CServicebusEngine::FunctionCodeOf({}), 0x00);
}

}  // namespace
}  // namespace zv7sim
