// Run, log and input-file failures.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "l5xtool/Tool.h"
#include "l5xtool/tests/support/L5xTestSupport.h"

namespace zv7::l5x {
namespace {

namespace fs = std::filesystem;
using test::RunInProcess;
using test::TempDir;

// Runs the whole tool in temporary folders and checks exit code, console text, log and output file
// together. RunInProcess serves where the tool's own result is enough; RunProgram starts the real
// program, which is needed for pipes that could block and for finding the templates beside it.
// Tests that expect output or an input-file error first copy the templates into the folder, then
// add or spoil the file in question. Failed runs must end with code 1, and where output could have
// been written, its absence is checked.
const Generation& G()
{
    return NewerGeneration();
}

TEST(Run, SlotListInTheWorkingFolderIsReadWithoutArguments)
{
    TempDir dir;
    test::CopyTemplates(G(), dir.path());
    // ZV7_DTM.CSV is the name looked for when no /C is given, so the copy must carry exactly this
    // name.
    fs::copy_file(test::SlotList("slots1-2.csv"), dir / "ZV7_DTM.CSV");
    auto r = RunInProcess(G(), {}, dir.path());
    EXPECT_EQ(r.code, 0) << r.console;
    EXPECT_NE(r.console.find("  1:      VQA\r\n  2:      VQD\r\n\r\n"), std::string::npos) << r.console;
    EXPECT_TRUE(fs::exists(dir / "ZV7PRung.l5x"));
}

TEST(Run, LogLiesBesideTheOutputAndHoldsTheConsoleText)
{
    TempDir dir;
    test::CopyTemplates(G(), dir.path());
    fs::create_directory(dir / "out.d");
    // The path has a backslash, a dot in the folder name and a foreign extension. The tool must
    // still arrive at out.d/station.l5x and out.d/station.log.
    auto r = RunInProcess(
        G(), {"/P", "out.d\\station.xml", "/L", "/D", "/C", test::SlotList("gaps-1-2-5.csv").string()}, dir.path());
    EXPECT_EQ(r.code, 0) << r.console;
    ASSERT_TRUE(fs::exists(dir / "out.d" / "station.log"));
    EXPECT_EQ(test::ReadFile(dir / "out.d" / "station.log"), r.console);
    EXPECT_NE(r.console.find(" Reading File ./xml/devices.csv ...\r\n"), std::string::npos);
    // A doubled carriage return would mean that line ends already written as CR LF were converted
    // once more.
    EXPECT_EQ(r.console.find("\r\r\n"), std::string::npos);
    EXPECT_TRUE(fs::exists(dir / "out.d" / "station.l5x"));
}

TEST(Run, LogBeforePLiesBesideTheDefaultOutput)
{
    TempDir dir;
    test::CopyTemplates(G(), dir.path());
    fs::create_directory(dir / "o");
    // Switches act in the order given: /L opens the log beside the output path known at that
    // moment, which is still the default. The /P behind it moves the output but not the log.
    auto r = RunInProcess(G(), {"/L", "/P", "o/x.l5x", "/M", "ZV7+ VQA"}, dir.path());
    EXPECT_EQ(r.code, 0) << r.console;
    EXPECT_TRUE(fs::exists(dir / "ZV7PRung.log"));
    EXPECT_FALSE(fs::exists(dir / "o" / "x.log"));
    EXPECT_EQ(test::ReadFile(dir / "ZV7PRung.log"), r.console);
}

TEST(Run, LogThatCannotBeCreatedIsACommandLineError)
{
    TempDir dir;
    // The folder "missing" does not exist and is not created for the log. The run ends while
    // parsing, so no templates are needed. Both error lines follow a single banner.
    auto r = RunInProcess(G(), {"/P", "missing/x.l5x", "/L", "/M", "ZV7+"}, dir.path());
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.console, BannerText(G()) + " Error: Could not create LogFile missing/x.log\r\n" +
                             " Error: Commandline Error or missing CSV file.\r\n" + UsageText(G()));
}

TEST(Run, ModuleErrorIsLogged)
{
    TempDir dir;
    test::CopyTemplates(G(), dir.path());
    auto r = RunInProcess(G(), {"/L", "/M", "ZV7+ VQZ"}, dir.path());
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(test::ReadFile(dir / "ZV7PRung.log"), r.console);
    // VQZ is number 2 because the head ZV7+ counts as number 1.
    EXPECT_NE(r.console.find(" Error: Module-Parameter No. 2 (VQZ) ist invalid\r\n"), std::string::npos);
}

TEST(Run, ModuleCountZeroIsACommandLineError)
{
    TempDir dir;
    test::CopyTemplates(G(), dir.path());
    // A single /D is refused at once, but two arguments pass the parser. The catalogue is then
    // listed, the default slot list is not found, and the run ends with no modules at all. The
    // banner comes late because it is printed with the first error, and just once.
    auto r = RunInProcess(G(), {"/D", "/D"}, dir.path());
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.console, " Reading File ./xml/devices.csv ...\r\n\r\n ID Description\r\n"
                         " 21 VQA 8 AI 4-20 mA HART\r\n 22 VQB 4 AI 4 AO HART\r\n"
                         " 23 VQC 16 AI HART extended\r\n 24 VQD 4 DI 4 DO\r\n 25 VQE 4 DO\r\n"
                         " 26 VQDE 4 DI 4 DO extended\r\n 27 VQF 8 DI\r\n"
                         " 90 Test module of a type the tool does not know\r\n"
                         " 91 Test module with a type code of seven characters\r\n"
                         " Reading File ./ZV7_DTM.CSV ...\r\n" +
                             BannerText(G()) + " Error: Failed to access file ./ZV7_DTM.CSV.\r\n" +
                             " Error: Commandline Error or missing CSV file.\r\n" + UsageText(G()));
    EXPECT_FALSE(fs::exists(dir / "ZV7PRung.l5x"));
}

// A missing default slot list is no error as long as /M has named the modules; compare the run
// with two /D, where it is.
TEST(Run, MWithoutSlotListUsesTheMModules)
{
    TempDir dir;
    test::CopyTemplates(G(), dir.path());
    auto r = RunInProcess(G(), {"/M", "ZV7+ VQA"}, dir.path());
    EXPECT_EQ(r.code, 0) << r.console;
    EXPECT_EQ(r.console.find("Error"), std::string::npos) << r.console;
}

// The mark "-" works for the catalogue too and removes the file. An empty slotList is written as
// an empty file, whereas an empty catalogue leaves the fixture in place.
struct BadInput {
    const char* what;
    std::string catalogue;  // empty: the fixture catalogue
    std::string slotList;  // written to s.csv; "-" for a missing file
    std::string error;  // expected error line
};

class BadInputs : public ::testing::TestWithParam<BadInput> { };

TEST_P(BadInputs, GiveAClearErrorExitOneAndNoOutput)
{
    const BadInput& c = GetParam();
    TempDir dir;
    test::CopyTemplates(G(), dir.path());
    if (c.catalogue == "-")
        fs::remove(dir / "xml" / "devices.csv");
    else if (!c.catalogue.empty())
        test::WriteFile(dir / "xml" / "devices.csv", c.catalogue);
    if (c.slotList != "-")
        test::WriteFile(dir / "s.csv", c.slotList);
    // The /M list is valid by itself, so the failure shows that the tool does not fall back on it
    // when the file named by /C is unusable.
    auto r = RunInProcess(G(), {"/M", "ZV7+ VQA", "/C", "s.csv"}, dir.path());
    EXPECT_EQ(r.code, 1);
    // The error must follow the banner directly, which makes it the first one reported. Progress
    // lines may stand before the banner.
    EXPECT_NE(r.console.find(BannerText(G()) + c.error), std::string::npos) << r.console;
    EXPECT_FALSE(fs::exists(dir / "ZV7PRung.l5x"));
    // The program runs in the same folder with the same relative paths, so its console text must
    // match the first run byte for byte.
    auto p = test::RunProgram(G(), {"/M", "ZV7+ VQA", "/C", "s.csv"}, dir.path());
    EXPECT_EQ(p.code, 1);
    EXPECT_EQ(p.console, r.console);
}

const std::string kGoodSlots = "Slot;Module Type;Module ID;Data Type;HART;extended HART\r\n1;VQA;21;1;0;0\r\n";

// The zero bytes need explicit lengths: the binary catalogue is 1 + 3 + 3 + 3 = 10 bytes, and its
// literal is split so that the E is not read as part of the hex escape. The huge list has 2097152
// bytes, twice the limit, in empty lines, so no long line can be reported instead. The long
// catalogue line is the header, which is checked like the others.
INSTANTIATE_TEST_SUITE_P(
    Files, BadInputs,
    ::testing::Values(
        BadInput{"missing_slot_list", "", "-", " Error: Failed to access file s.csv.\r\n"},
        BadInput{"empty_slot_list", "", "", " Error: File s.csv is empty.\r\n"},
        BadInput{"binary_slot_list", "", std::string("Slot\r\n1;") + std::string(1, '\0') + "\x01\x02;21;1;0;0\r\n",
                 " Error: File s.csv is not a text file.\r\n"},
        BadInput{"long_line_slot_list", "", kGoodSlots + "2;" + std::string(5000, 'x') + ";22;0;0;0\r\n",
                 " Error: Line 3 of file s.csv is longer than 1024 characters.\r\n"},
        BadInput{"huge_slot_list", "", std::string(2 * 1024 * 1024, '\n'),
                 " Error: File s.csv is larger than 1048576 bytes.\r\n"},
        BadInput{"missing_catalogue", "-", kGoodSlots, " Error: Failed to access file ./xml/devices.csv.\r\n"},
        BadInput{"binary_catalogue",
                 std::string("\x7f"
                             "ELF\x02\x01\x01\0\0\0",
                             10),
                 kGoodSlots, " Error: File ./xml/devices.csv is not a text file.\r\n"},
        BadInput{"long_line_catalogue", std::string(2000, 'h') + "\r\n", kGoodSlots,
                 " Error: Line 1 of file ./xml/devices.csv is longer than 1024 characters.\r\n"},
        // The modules behind the line would be missing from the station.
        BadInput{"malformed_slot_line", "", kGoodSlots + "2;VQB;22;2;0\r\n3;VQF;27;0;0;0\r\n",
                 " Error: Line 3 of file s.csv is no slot line.\r\n"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(Run, SlotListThatIsNoRegularFileIsRefused)
{
    TempDir dir;
    test::CopyTemplates(G(), dir.path());
    fs::create_directory(dir / "folder.csv");
    ASSERT_EQ(::mkfifo((dir / "pipe.csv").c_str(), 0600), 0);
    // This pipe has the default slot list name and is meant for the run without arguments at the
    // end.
    ASSERT_EQ(::mkfifo((dir / "ZV7_DTM.CSV").c_str(), 0600), 0);
    // The runs are separate processes under a time limit. If the tool did open the pipe, timeout
    // would end it with a code other than 1 and the test would fail instead of hanging.
    for (const char* name : {"folder.csv", "pipe.csv"}) {
        // A pipe would block the run for ever, were it opened.
        auto p = test::RunProgram(G(), {"/M", "ZV7+ VQA", "/C", name}, dir.path(), "exec timeout 60");
        EXPECT_EQ(p.code, 1) << name;
        EXPECT_NE(p.console.find(BannerText(G()) + " Error: File " + name + " is not a regular file.\r\n"),
                  std::string::npos)
            << p.console;
        EXPECT_FALSE(fs::exists(dir / "ZV7PRung.l5x"));
    }
    // The slot list looked for without arguments is no file to read either.
    auto p = test::RunProgram(G(), {}, dir.path(), "exec timeout 60");
    // A pipe under the default name gives the same error as no slot list at all.
    EXPECT_EQ(p.code, 1);
    EXPECT_NE(p.console.find(" Error: Commandline Error or missing CSV file.\r\n"), std::string::npos) << p.console;
}

// This case cannot be a BadInput, because an empty catalogue there stands for the fixture.
TEST(Run, EmptyCatalogueIsAnError)
{
    TempDir dir;
    test::CopyTemplates(G(), dir.path());
    test::WriteFile(dir / "xml" / "devices.csv", "");
    test::WriteFile(dir / "s.csv", kGoodSlots);
    auto r = RunInProcess(G(), {"/C", "s.csv", "/D"}, dir.path());
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.console.find(" Error: File ./xml/devices.csv is empty.\r\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "ZV7PRung.l5x"));
}

TEST(Run, ProgramExitsZeroOnSuccess)
{
    TempDir dir;
    test::CopyTemplates(G(), dir.path());
    auto p = test::RunProgram(G(), {"/N", "Line_7", "/C", test::SlotList("full16_lf.csv").string()}, dir.path());
    EXPECT_EQ(p.code, 0) << p.console;
    EXPECT_TRUE(fs::exists(dir / "ZV7PRung.l5x"));
}

// Started from a shell in another folder (no template folder there), the
// program takes the templates and the catalogue beside itself; a station
// of the catalogue's modules becomes the file /P names, with ".l5x".
TEST(Run, ProgramOutsideItsFolderFindsItsTemplatesBesideItself)
{
    // No templates are copied here, on purpose: an xml folder in the working folder would hide
    // whether the program finds its own.
    for (const Generation* g : {&NewerGeneration(), &OlderGeneration()}) {
        SCOPED_TRACE(g->program);
        TempDir dir;
        fs::create_directory(dir / "out");
        // Slot 2 is left out of the list and must appear as NUL in the table, so that the DO8
        // keeps slot 3.
        test::WriteFile(dir / "slots.csv", "Slot;Module Type;Module ID;Data Type;HART;extended HART\r\n"
                                           "1;ZV7-AI8-H;1;1;1;0\r\n3;ZV7-DO8;6;6;0;0\r\n");
        auto p = test::RunProgram(*g, {"/C", "slots.csv", "/P", "out/station.L5X"}, dir.path());
        EXPECT_EQ(p.code, 0) << p.console;
        EXPECT_NE(p.console.find("  1:     AI8H\r\n  2:      NUL\r\n  3:      DO8\r\n"), std::string::npos)
            << p.console;
        EXPECT_TRUE(test::WellFormedXml(dir / "out" / "station.l5x"));
        // The templates are read where they lie; the run must not leave a copy in the working
        // folder.
        EXPECT_FALSE(fs::exists(dir / "xml"));
    }
}

}  // namespace
}  // namespace zv7::l5x
