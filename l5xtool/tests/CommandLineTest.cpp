// Command line, module check, slot table, exit code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "l5xtool/Tool.h"
#include "l5xtool/tests/support/L5xTestSupport.h"

namespace zv7::l5x {
namespace {

using test::RunInProcess;
using test::TempDir;

// Checks command-line parsing, the slot table and the module sums for the newer generation. Tests
// of a whole run call RunInProcess in a temporary folder and compare exit code and console text
// exactly, so a stray message fails them too. Tests of single fields call ParseCommandLine on a
// ToolState, which then carries the tokens on to AddModules; that order is needed. Expected error
// texts are put together from BannerText and UsageText.
const Generation& G()
{
    return NewerGeneration();
}

std::string CommandLineErrorText()
{
    return BannerText(G()) + " Error: Commandline Error or missing CSV file.\r\n" + UsageText(G());
}

TEST(CommandLine, NoArgumentsWithoutSlotListGivesBannerErrorUsage)
{
    TempDir dir;
    // The expected text comes from a stored file, not from BannerText and UsageText. A changed
    // banner or usage text is noticed here, while tests that build their expectation from those
    // functions would change along with it.
    const std::string expected = test::ReadFile(test::ExpectedFile("ZV7PL5X-no-arguments.txt"));
    auto r = RunInProcess(G(), {}, dir.path());
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.console, expected);
    auto p = test::RunProgram(G(), {}, dir.path());
    EXPECT_EQ(p.code, 1);
    EXPECT_EQ(p.console, expected);
}

TEST(CommandLine, OneArgumentWithoutSlotListIsAnError)
{
    // The folder must stay empty: a slot list under the default name would be read and change the
    // result.
    TempDir dir;
    auto r = RunInProcess(G(), {"/D"}, dir.path());
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.console, CommandLineErrorText());
}

// The member what becomes part of the test name, so it must be unique and hold just letters,
// digits and underscores.
struct BadCommandLine {
    const char* what;
    std::vector<std::string> args;
};

class BadCommandLines : public ::testing::TestWithParam<BadCommandLine> { };

TEST_P(BadCommandLines, GiveTheCommandLineErrorAndNoOutput)
{
    TempDir dir;
    // With the templates in place, a command line accepted by mistake could go on to write output,
    // which the checks below would find.
    test::CopyTemplates(G(), dir.path());
    // The cases "out/" and "out/../xml\new.l5x" need this folder, since a path through ".."
    // resolves only if the folder before it exists.
    std::filesystem::create_directory(dir / "out");
    // "/P xml/HEAD" would lead to xml/HEAD.l5x once the extension is added, so the template's
    // bytes are kept for comparison after the run.
    const std::string head = test::ReadFile(dir / "xml" / "HEAD.l5x");
    auto r = RunInProcess(G(), GetParam().args, dir.path());
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.console, CommandLineErrorText());
    EXPECT_FALSE(std::filesystem::exists(dir / "ZV7PRung.l5x"));
    EXPECT_FALSE(std::filesystem::exists(dir / "xml" / "new.l5x"));
    EXPECT_EQ(test::ReadFile(dir / "xml" / "HEAD.l5x"), head);
}

// The limit cases lie one above what is accepted: 10 tokens in the first /M and 9 in the second
// make 19 against 18, a name has 44 characters against 43, a path 256 against 255. A name that is
// too long gives the general error, not the "Invalid Name" one.
INSTANTIATE_TEST_SUITE_P(
    Switches, BadCommandLines,
    ::testing::Values(
        BadCommandLine{"M_last", {"/D", "/M"}}, BadCommandLine{"P_without_value", {"/M", "ZV7+", "/P"}},
        BadCommandLine{"unknown_switch", {"/M", "ZV7+", "/X"}},
        BadCommandLine{"stray_word_first", {"word", "/M", "ZV7+"}},
        BadCommandLine{"stray_word_later", {"/M", "ZV7+", "word"}},
        BadCommandLine{"value_behind_L", {"/M", "ZV7+", "/L", "x"}},
        BadCommandLine{"lower_case_switch", {"/m", "ZV7+"}}, BadCommandLine{"M_without_names", {"/M", "   "}},
        BadCommandLine{"nineteen_tokens",
                       {"/M", "ZV7+ VQA VQA VQA VQA VQA VQA VQA VQA VQA", "/M", "VQA VQA VQA VQA VQA VQA VQA VQA VQA"}},
        BadCommandLine{"name_of_44", {"/M", "ZV7+", "/N", std::string(44, 'a')}},
        BadCommandLine{"path_of_256", {"/M", "ZV7+", "/P", std::string(256, 'p')}},
        BadCommandLine{"slot_list_path_of_256", {"/M", "ZV7+", "/C", std::string(256, 'c')}},
        BadCommandLine{"empty_path", {"/M", "ZV7+", "/P", ""}},
        // A folder is no output file, and the templates are never overwritten.
        BadCommandLine{"P_ending_in_a_separator", {"/M", "ZV7+", "/P", "out/"}},
        BadCommandLine{"P_ending_in_a_backslash", {"/M", "ZV7+", "/P", "out\\"}},
        BadCommandLine{"P_naming_a_template", {"/M", "ZV7+", "/P", "xml/HEAD"}},
        BadCommandLine{"P_in_the_template_folder", {"/M", "ZV7+", "/P", "out/../xml\\new.l5x"}}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(CommandLine, TwoMSwitchesContinueTheList)
{
    ToolState state(G());
    Printer printer(G(), nullptr);
    ASSERT_EQ(ParseCommandLine(state, printer, {"/M", "ZV7+ VQA", "/M", "VQD"}), ParseResult::Ok);
    EXPECT_EQ(state.count, 3);
    // The station head ZV7+ counts as token 0, so the module from the second /M lands at index 2.
    EXPECT_EQ(state.tokens[2], "VQD");
}

TEST(CommandLine, EighteenTokensAndLimitLengthsAreAccepted)
{
    ToolState state(G());
    Printer printer(G(), nullptr);
    // The head and 17 modules make 18 tokens, the highest count accepted.
    std::string eighteen = "ZV7+";
    for (int i = 0; i < 17; ++i)
        eighteen += " NUL";
    ASSERT_EQ(ParseCommandLine(state, printer,
                               {"/M", eighteen, "/N", std::string(43, 'n'), "/P", std::string(255, 'p'), "/C",
                                std::string(255, 'c')}),
              ParseResult::Ok);
    EXPECT_EQ(state.count, 18);
}

TEST(CommandLine, PathsTakeBackslashesAndTheLogFollowsP)
{
    ToolState state(G());
    Printer printer(G(), nullptr);
    // The defaults stand before parsing. The upper-case extension is replaced later, which is why
    // runs are checked for ZV7PRung.l5x.
    EXPECT_EQ(state.outputPath, "./ZV7PRung.L5X");
    EXPECT_EQ(state.logPath, "./ZV7PRung.log");
    ASSERT_EQ(ParseCommandLine(state, printer, {"/P", "C:\\Tmp.d\\station", "/C", "a\\b.csv"}), ParseResult::Ok);
    EXPECT_EQ(state.outputPath, "C:/Tmp.d/station");
    // The dot in "Tmp.d" belongs to a folder and must not be taken for the start of an extension.
    // The output path itself still has no extension after parsing.
    EXPECT_EQ(state.logPath, "C:/Tmp.d/station.log");
    EXPECT_EQ(state.slotListPath, "a/b.csv");
}

TEST(CommandLine, InvalidNameIsRefused)
{
    // In turn: a blank, a leading digit, no character at all, a byte outside ASCII, a hyphen and a
    // quotation mark. The message repeats the name unchanged, so the empty one leaves just the
    // blank before the line end.
    for (const char* name : {"Line 7", "7Line", "", "Lin\xe4", "a-b", "a\"b"}) {
        TempDir dir;
        test::CopyTemplates(G(), dir.path());
        auto r = RunInProcess(G(), {"/M", "ZV7+ VQA", "/N", name}, dir.path());
        EXPECT_EQ(r.code, 1) << name;
        EXPECT_EQ(r.console, BannerText(G()) + " Error: Invalid Name " + name + "\r\n" + UsageText(G())) << name;
        EXPECT_FALSE(std::filesystem::exists(dir / "ZV7PRung.l5x")) << name;
    }
    EXPECT_TRUE(IsValidName("Line_7"));
    EXPECT_TRUE(IsValidName("_x9"));
}

// The last dot behind the last separator starts the extension: "a.b.c" becomes "a.b.l5x". A dot
// that opens the file name does not count, so ".hidden" gets the new extension appended.
// Backslashes come back as slashes.
TEST(CommandLine, ReplaceExtensionWorksOnTheFileNamePartOnly)
{
    EXPECT_EQ(ReplaceExtension("station.xml", ".l5x"), "station.l5x");
    EXPECT_EQ(ReplaceExtension("out/station", ".log"), "out/station.log");
    EXPECT_EQ(ReplaceExtension("dir.v2/station", ".l5x"), "dir.v2/station.l5x");
    EXPECT_EQ(ReplaceExtension("dir.v2\\a.b.c", ".l5x"), "dir.v2/a.b.l5x");
    EXPECT_EQ(ReplaceExtension("./ZV7PRung.L5X", ".log"), "./ZV7PRung.log");
    EXPECT_EQ(ReplaceExtension("x/.hidden", ".log"), "x/.hidden.log");
    EXPECT_EQ(ReplaceExtension("ab", ".log"), "ab.log");
}

TEST(ModuleCheck, MListPrintsTheSlotTable)
{
    TempDir dir;
    test::CopyTemplates(G(), dir.path());
    auto r = RunInProcess(G(), {"/M", "ZV7+ VQA VQDE NUL VQF"}, dir.path());
    EXPECT_EQ(r.code, 0) << r.console;
    // The comparison covers the text before " EO_GRT". If that mark is missing, find gives npos,
    // substr returns the whole console and the test fails with the full text shown.
    EXPECT_EQ(r.console.substr(0, r.console.find(" EO_GRT")), "\r\nSLOT    MODULE\r\n"
                                                              "  0:     ZV7+\r\n"
                                                              "  1:      VQA\r\n"
                                                              "  2:     VQDE\r\n"
                                                              "  3:      NUL\r\n"
                                                              "  4:      VQF\r\n"
                                                              "\r\n");
    EXPECT_TRUE(std::filesystem::exists(dir / "ZV7PRung.l5x"));
}

TEST(ModuleCheck, InvalidTokensAreRefusedWithoutOutput)
{
    for (const char* list : {"ZV7+ VQA nul", "ZV7+ VQA VQABCDE", "ZV7 VQA", "ZV7+ VQA VQA+"}) {
        TempDir dir;
        test::CopyTemplates(G(), dir.path());
        auto r = RunInProcess(G(), {"/M", list}, dir.path());
        EXPECT_EQ(r.code, 1) << list;
        // The wrong token is the last word of the list and has number 3, counted from 1 with the
        // head included. "ZV7 VQA" is the exception: its head lacks the plus sign, so the error
        // names token 1, and the last word VQA is replaced by ZV7 below.
        std::string bad = std::string(list).substr(std::string(list).rfind(' ') + 1);
        std::string no = std::string(list).starts_with("ZV7 ") ? "1" : "3";
        if (bad == "VQA")
            bad = "ZV7";
        EXPECT_EQ(r.console, BannerText(G()) + " Error: Module-Parameter No. " + no + " (" + bad + ") ist invalid\r\n" +
                                 UsageText(G()))
            << list;
        EXPECT_FALSE(std::filesystem::exists(dir / "ZV7PRung.l5x")) << list;
    }
}

TEST(ModuleCheck, SumsFollowTheTable)
{
    ToolState state(G());
    Printer printer(G(), nullptr);
    ASSERT_EQ(ParseCommandLine(state, printer, {"/M", "ZV7+ VQA VQB NUL VQE"}), ParseResult::Ok);
    ASSERT_TRUE(AddModules(state, printer));
    EXPECT_EQ(state.sumInput, 44 + 48 + 32);
    EXPECT_EQ(state.sumOutput, 4 + 16 + 4);
    // The total is more than inputs plus outputs: 124 + 24 = 148, which equals 48 + 48 + 48 + 4,
    // and 636 comes on top, giving 784.
    EXPECT_EQ(state.sumTotal, 48 + 48 + 48 + 4 + 636);
    EXPECT_EQ(state.positions[3], kModuleRows - 1);  // "NUL", the last row
    // Five tokens fill positions 0 to 4; the first one behind them holds 99.
    EXPECT_EQ(state.positions[5], 99);
}

}  // namespace
}  // namespace zv7::l5x
