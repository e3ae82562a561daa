// Every slot-list fixture reads to the module list the tool must build:
// empty-slot lines keep the modules after a gap, out-of-range slots are
// ignored with a warning.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "l5xtool/CsvReaders.h"
#include "l5xtool/Tool.h"
#include "l5xtool/tests/support/L5xTestSupport.h"

namespace zv7::l5x {
namespace {

using test::SlotList;
using test::TestData;

// One fixture file with the state that reading it must leave. In the cases below count is the
// highest slot taken plus one, because token 0 is the controller: modules in slots 1, 2 and 5 give
// 6, and a file with only its header gives 1.
struct SlotListCase {
    const char* file;
    std::vector<std::string> slots;  // tokens 1..16 (missing ones: "NUL")
    int count;
    std::size_t warnings;
};

// Fills a short expectation up to the 16 slots, so a case lists slots only up to its last module.
// {"VQA", "VQD"} becomes those two followed by fourteen "NUL". A list longer than 16 would be cut
// without notice.
std::vector<std::string> Pad(std::vector<std::string> slots)
{
    slots.resize(16, "NUL");
    return slots;
}

// Each case becomes a test of its own, named after its fixture file by the lambda at the end of
// the instantiation.
class SlotListFixture : public ::testing::TestWithParam<SlotListCase> { };

TEST_P(SlotListFixture, ReadsToTheDecidedModuleList)
{
    const SlotListCase& c = GetParam();
    std::string console;
    // The printer's callback holds console by reference, so console has to be declared first and
    // outlive it. The collected text serves both the warning count and the failure messages.
    Printer printer(NewerGeneration(), [&](std::string_view t) { console.append(t); });
    ToolState state(NewerGeneration());
    state.cataloguePath = (TestData() / "xml" / "ZV7PL5X" / "devices.csv").string();
    state.slotListPath = SlotList(c.file).string();
    state.slotListGiven = true;
    // The catalogue has to be in the state before the slot list is read, because the module IDs of
    // the slot lines are looked up in it. ASSERT stops the test here, since the later checks mean
    // nothing without both files.
    ASSERT_TRUE(ReadDevicesCsv(state, printer)) << console;
    ASSERT_TRUE(ReadDtmExportCsv(state, printer)) << console;
    // Ignored lines raise warnings but must not mark the run as failed; the out-of-range case
    // checks this with four warnings.
    EXPECT_FALSE(printer.failed) << console;
    EXPECT_EQ(state.count, c.count);
    EXPECT_EQ(state.tokens[0], "ZV7+");
    // expected is indexed from 0 and tokens from slot 1, hence the slot - 1 in the loop.
    const auto expected = Pad(c.slots);
    for (std::size_t slot = 1; slot <= 16; ++slot)
        EXPECT_EQ(state.tokens[slot], expected[slot - 1]) << "slot " << slot;
    // The entry behind slot 16 must stay empty even when the file has more than 16 lines or names
    // slot 17.
    EXPECT_EQ(state.tokens[17], "");
    std::size_t warnings = 0;
    // Counts the warnings by their leading text. Starting the next search at p + 1 steps past the
    // match just found, so the loop ends.
    for (std::size_t p = console.find(" Warning: "); p != std::string::npos; p = console.find(" Warning: ", p + 1))
        ++warnings;
    EXPECT_EQ(warnings, c.warnings) << console;
}

// Seven module codes in turn: two full rounds fill slots 1 to 14, and VQA and VQB fill 15 and 16.
// With slot 16 taken the count is 17.
const std::vector<std::string> kFull16 = {"VQA", "VQB", "VQC", "VQD", "VQE",  "VQDE", "VQF", "VQA",
                                          "VQB", "VQC", "VQD", "VQE", "VQDE", "VQF",  "VQA", "VQB"};

INSTANTIATE_TEST_SUITE_P(
    Fixtures, SlotListFixture,
    ::testing::Values(SlotListCase{"full16_crlf.csv", kFull16, 17, 0}, SlotListCase{"full16_lf.csv", kFull16, 17, 0},
                      SlotListCase{"slots1-2.csv", {"VQA", "VQD"}, 3, 0},
                      // The DTM's format: no lines for the empty slots 3 and 4.
                      SlotListCase{"gaps-1-2-5.csv", {"VQA", "VQB", "NUL", "NUL", "VQE"}, 6, 0},
                      // The older "%i;;;;;" lines; the modules after the gap stay.
                      SlotListCase{"gaps-1-2-5-emptylines.csv", {"VQA", "VQB", "NUL", "NUL", "VQE"}, 6, 0},
                      SlotListCase{"slot1-emptylines-lf.csv", {"VQC"}, 2, 0}, SlotListCase{"header-only.csv", {}, 1, 0},
                      // 18 lines: the 17th and 18th are ignored with one warning.
                      SlotListCase{"more-than-16-lines.csv", std::vector<std::string>(16, "VQF"), 17, 1},
                      // Slots 0, 17, 99999 and an empty slot 18 are ignored with a warning each.
                      SlotListCase{"slot-out-of-range.csv", {"VQB", "NUL", "VQE"}, 4, 4},
                      SlotListCase{"unordered.csv", {"VQA", "VQB", "VQF", "VQD"}, 5, 0},
                      // A module ID the catalogue does not know: NUL, but the slot counts.
                      SlotListCase{"unknown-module-id.csv", {"VQA", "NUL", "VQF"}, 4, 0},
                      // The first record of a slot counts.
                      SlotListCase{"duplicate-slot.csv", {"VQA", "VQB"}, 3, 0},
                      SlotListCase{"catalogue-code-unknown.csv", {"VQA", "VQX"}, 3, 0},
                      SlotListCase{"catalogue-code-too-long.csv", {"VQA", "VQLONG7"}, 3, 0}),
    [](const ::testing::TestParamInfo<SlotListCase>& info) {
        // GoogleTest accepts only letters, digits and underscores in a parameter name, so
        // "gaps-1-2-5.csv" becomes "gaps_1_2_5_csv". Names must also be unique, so two fixtures
        // may not differ in punctuation alone.
        std::string n = info.param.file;
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return n;
    });

TEST(SlotList, MCountAndSlotListGiveTheLargerPlusOne)
{
    // /M with two tokens and a slot list with one module in
    // slot 1 give the count 3, token 2 "NUL".
    std::string console;
    Printer printer(NewerGeneration(), [&](std::string_view t) { console.append(t); });
    ToolState state(NewerGeneration());
    // Here the slot list arrives through /C instead of being set in the state, so the test also
    // covers how the command line and the file combine.
    ASSERT_EQ(ParseCommandLine(state, printer, {"/M", "ZV7+ VQA", "/C", SlotList("slot1-emptylines-lf.csv")}),
              ParseResult::Ok);
    state.cataloguePath = (TestData() / "xml" / "ZV7PL5X" / "devices.csv").string();
    ASSERT_TRUE(ReadDevicesCsv(state, printer));
    ASSERT_TRUE(ReadDtmExportCsv(state, printer));
    // /M gives two tokens and the highest slot in the file is 1; the larger, 2, plus one is 3.
    EXPECT_EQ(state.count, 3);
    EXPECT_EQ(state.tokens[0], "ZV7+");
    // The file's module replaces the VQA that /M named for slot 1.
    EXPECT_EQ(state.tokens[1], "VQC");
    EXPECT_EQ(state.tokens[2], "NUL");
}

TEST(SlotList, DebugListShowsFoundModules)
{
    std::string console;
    Printer printer(NewerGeneration(), [&](std::string_view t) { console.append(t); });
    // The reading message and the module table are expected with quiet switched off.
    printer.quiet = false;
    ToolState state(NewerGeneration());
    state.cataloguePath = (TestData() / "xml" / "ZV7PL5X" / "devices.csv").string();
    state.slotListPath = SlotList("gaps-1-2-5.csv").string();
    ASSERT_TRUE(ReadDevicesCsv(state, printer));
    // Drops what the catalogue read printed, so that the exact comparison below covers the slot
    // list's output alone.
    console.clear();
    ASSERT_TRUE(ReadDtmExportCsv(state, printer));
    // The empty slots 3 and 4 have no row in the table, and slot 0 shows the controller.
    EXPECT_EQ(console, " Reading File " + state.slotListPath +
                           " ...\r\n"
                           "\r\nSLOT MODULE ID Description\r\n  0    ZV7     4180\r\n"
                           "  1    VQA  21 VQA 8 AI HART\r\n"
                           "  2    VQB  22 VQB 4 AI 4 AO\r\n"
                           "  5    VQE  25 VQE 4 DO\r\n");
}

TEST(SlotList, MalformedLineIsAnErrorNamingItAndKeepsNoModule)
{
    std::string console;
    Printer printer(NewerGeneration(), [&](std::string_view t) { console.append(t); });
    ToolState state(NewerGeneration());
    state.cataloguePath = (TestData() / "xml" / "ZV7PL5X" / "devices.csv").string();
    state.slotListPath = SlotList("malformed-line.csv").string();
    state.slotListGiven = true;
    ASSERT_TRUE(ReadDevicesCsv(state, printer)) << console;
    // The read must report the failure in three ways: by its result, by printer.failed and by a
    // message with the line number and path.
    EXPECT_FALSE(ReadDtmExportCsv(state, printer));
    EXPECT_TRUE(printer.failed);
    EXPECT_NE(console.find(" Error: Line 3 of file " + state.slotListPath + " is no slot line.\r\n"), std::string::npos)
        << console;
    // A header-only list gives the count 1, so 0 shows that the failed read stored not even the
    // controller.
    EXPECT_EQ(state.count, 0);
}

TEST(SlotList, WarningTextsNameLineAndSlot)
{
    const std::string bytes = test::ReadFile(SlotList("slot-out-of-range.csv"));
    // Calls the parser directly; the name passed in serves the messages, so the expected texts do
    // not depend on where the fixtures lie.
    SlotListParse p = ParseSlotList(bytes, "x.csv");
    // ASSERT rather than EXPECT, because the lines below index up to warnings[3].
    ASSERT_EQ(p.warnings.size(), 4u);
    EXPECT_EQ(p.warnings[0], " Warning: Line 2 of file x.csv names slot 0 outside 1..16; the line is ignored.\r\n");
    EXPECT_EQ(p.warnings[3], " Warning: Line 6 of file x.csv names slot 18 outside 1..16; the line is ignored.\r\n");
    // The two records left are those for slots 1 and 3, which the parameterised case expects as
    // VQB and VQE.
    EXPECT_EQ(p.records.size(), 2u);
}

}  // namespace
}  // namespace zv7::l5x
