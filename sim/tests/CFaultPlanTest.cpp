/*
 * These tests feed text lines to a fault plan and read back the settings of both channels. They
 * cover which channel a line reaches, that refused lines leave the checked settings alone, and how
 * an error code combines with a function code. Each test uses its own plan, but the lines within a
 * test build on one another, so their order matters.
 */
#include "sim/CFaultPlan.h"

#include <gtest/gtest.h>

namespace zv7sim {
namespace {

TEST(FaultPlan, LinesSetTheFaultsOfTheNamedConnections)
{
    CFaultPlan plan;
    std::string error;
    // A line without a channel name applies to both channels, as the two splitSize checks show.
    ASSERT_TRUE(plan.Apply("split 1", error)) << error;
    ASSERT_TRUE(plan.Apply("sb delay 250", error)) << error;
    ASSERT_TRUE(plan.Apply("hart silent", error)) << error;
    ASSERT_TRUE(plan.Apply("all close 3", error)) << error;
    ASSERT_TRUE(plan.Apply("corrupt 2", error)) << error;
    // The exception to that rule: error without a name reaches the service bus only, and HART
    // keeps -1, which stands for no planned error.
    ASSERT_TRUE(plan.Apply("error 5", error)) << error;

    const T_SIM_FAULTS sb = plan.Get(E_SIM_CHANNEL::Servicebus);
    const T_SIM_FAULTS hart = plan.Get(E_SIM_CHANNEL::Hart);
    EXPECT_EQ(sb.splitSize, 1u);
    EXPECT_EQ(hart.splitSize, 1u);
    EXPECT_EQ(sb.delayMs, 250u);
    EXPECT_EQ(hart.delayMs, 0u);
    EXPECT_FALSE(sb.silent);
    EXPECT_TRUE(hart.silent);
    EXPECT_EQ(sb.closeAfter, 3u);
    EXPECT_EQ(hart.closeAfter, 3u);
    EXPECT_EQ(sb.corruptOffset, 2);
    EXPECT_EQ(sb.errorCode, 5);
    EXPECT_EQ(hart.errorCode, -1);

    ASSERT_TRUE(plan.Apply("hart silent off", error)) << error;
    // Switching corruption off for one channel must leave the offset 2 of the other, which the
    // last check of this group proves.
    ASSERT_TRUE(plan.Apply("sb corrupt off", error)) << error;
    EXPECT_FALSE(plan.Get(E_SIM_CHANNEL::Hart).silent);
    EXPECT_EQ(plan.Get(E_SIM_CHANNEL::Servicebus).corruptOffset, -1);
    EXPECT_EQ(plan.Get(E_SIM_CHANNEL::Hart).corruptOffset, 2);

    ASSERT_TRUE(plan.Apply("clear", error)) << error;
    EXPECT_EQ(plan.Get(E_SIM_CHANNEL::Servicebus).delayMs, 0u);
    EXPECT_EQ(plan.Get(E_SIM_CHANNEL::Hart).closeAfter, 0u);
}

TEST(FaultPlan, BadLinesChangeNothing)
{
    CFaultPlan plan;
    std::string error;
    // Gives the plan a value other than the default 0, so a bad line that reset or overwrote the
    // delay would show.
    ASSERT_TRUE(plan.Apply("delay 10", error));
    const char* lines[] = {
        "",          "sb",           "delay",    "delay -1",     "delay 10ms", "delay 600001",
        "split 1 2", "hart error 5", "wobble 3", "silent maybe", "corrupt",    "clear now",
    };
    for (const char* line : lines) {
        // Emptied for each line, so a message left from the line before cannot satisfy the check
        // that this one gives a reason.
        error.clear();
        EXPECT_FALSE(plan.Apply(line, error)) << line;
        EXPECT_FALSE(error.empty()) << line;
        EXPECT_EQ(plan.Get(E_SIM_CHANNEL::Hart).delayMs, 10u) << line;
    }
}

TEST(FaultPlan, AnErrorMayNameTheOneFunctionCodeItAnswers)
{
    CFaultPlan plan;
    std::string error;
    // The function code is read as hexadecimal without a prefix: "11" becomes 0x11, which is 17.
    // The next case shows that lower-case digits work too.
    ASSERT_TRUE(plan.Apply("sb error 5 11", error)) << error;
    EXPECT_EQ(plan.Get(E_SIM_CHANNEL::Servicebus).errorCode, 5);
    EXPECT_EQ(plan.Get(E_SIM_CHANNEL::Servicebus).errorFunctionCode, 0x11);
    ASSERT_TRUE(plan.Apply("error 7 c5", error)) << error;
    EXPECT_EQ(plan.Get(E_SIM_CHANNEL::Servicebus).errorFunctionCode, 0xC5);

    // A code alone answers every telegram again.
    ASSERT_TRUE(plan.Apply("error 6", error)) << error;
    EXPECT_EQ(plan.Get(E_SIM_CHANNEL::Servicebus).errorCode, 6);
    EXPECT_EQ(plan.Get(E_SIM_CHANNEL::Servicebus).errorFunctionCode, -1);

    // The function code must be exactly two hexadecimal digits, "off" takes no code, and HART
    // takes no error at all. The 6 set above must survive each refused line.
    for (const char* line :
         {"error 5 1", "error 5 011", "error 5 0x", "error 5 11 2", "error off 11", "hart error 5 11"}) {
        error.clear();
        EXPECT_FALSE(plan.Apply(line, error)) << line;
        EXPECT_FALSE(error.empty()) << line;
        EXPECT_EQ(plan.Get(E_SIM_CHANNEL::Servicebus).errorCode, 6) << line;
    }

    // Sets a function code first, so that the checks after "error off" prove both values return to
    // -1.
    ASSERT_TRUE(plan.Apply("sb error 5 11", error)) << error;
    ASSERT_TRUE(plan.Apply("error off", error)) << error;
    EXPECT_EQ(plan.Get(E_SIM_CHANNEL::Servicebus).errorCode, -1);
    EXPECT_EQ(plan.Get(E_SIM_CHANNEL::Servicebus).errorFunctionCode, -1);
}

}  // namespace
}  // namespace zv7sim
