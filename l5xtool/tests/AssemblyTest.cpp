// The L5X of each
// fixture station equals its reviewed expected file, and the failure paths
// write no output.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "l5xtool/Tool.h"
#include "l5xtool/tests/support/L5xTestSupport.h"
#include "platform/win/tests/support/OtherUser.h"

namespace zv7::l5x {
namespace {

namespace fs = std::filesystem;
using test::RunInProcess;
using test::TempDir;

// Runs the import tool on fixture slot lists and on templates spoilt on purpose, then judges it by
// exit code, console text and what it left in the folder. A test builds a temporary folder with
// the templates of one table set, changes it where needed, and starts the tool there in-process or
// as a separate program. The separate program serves where a shell limit or a timeout must not hit
// the test process itself. Station rows feed the comparison with expected files; Assemble and
// Workspace set up the folder for the other station and failure tests.
struct Station {
    const char* name;  // expected files <program>-<name>.txt/.l5x
    bool older;
    // Placed before the /P and /C arguments. They influence the output, so the expected files of a
    // row hold for exactly these arguments.
    std::vector<std::string> extraArgs;
};

// Maps the flag to one of the two table sets, as main.cpp does with its build switch. Callers keep
// the reference, not a copy.
const Generation& Gen(bool older)
{
    return older ? OlderGeneration() : NewerGeneration();
}

// Carries the Station parameter and no state; the folder is made inside the test body, so one
// station can't see another's files.
class Stations : public ::testing::TestWithParam<Station> { };

// Checks one station twice against the same expected pair: first through Run in this process, then
// through the built program. That also covers main.cpp, with its argument passing and its writing
// to stdout.
TEST_P(Stations, OutputEqualsTheExpectedFiles)
{
    const Station& s = GetParam();
    const Generation& g = Gen(s.older);
    // The program name is part of the stem because both table sets use a station-3 fixture: the
    // newer one reads ZV7PL5X-station-3.l5x, the older one has its own file.
    const std::string stem = std::string(g.program) + "-" + s.name;
    const std::string console = test::ReadFile(test::ExpectedFile(stem + ".txt"));
    const std::string l5x = test::ReadFile(test::ExpectedFile(stem + ".l5x"));
    std::vector<std::string> args = s.extraArgs;
    args.insert(args.end(), {"/P", "out.l5x", "/C", std::string(s.name) + ".csv"});

    TempDir dir;
    test::CopyTemplates(g, dir.path());
    fs::copy_file(test::SlotList(std::string(s.name) + ".csv"), dir / (std::string(s.name) + ".csv"));
    auto r = RunInProcess(g, args, dir.path());
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.console, console);
    EXPECT_EQ(test::ReadFile(dir / "out.l5x"), l5x);
    std::string messages;
    EXPECT_TRUE(test::WellFormedXml(dir / "out.l5x", &messages)) << messages;

    // Without this removal the second comparison could pass on the file the in-process run wrote.
    fs::remove(dir / "out.l5x");
    auto p = test::RunProgram(g, args, dir.path());
    EXPECT_EQ(p.code, 0);
    EXPECT_EQ(p.console, console);
    EXPECT_EQ(test::ReadFile(dir / "out.l5x"), l5x);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Stations,
                         ::testing::Values(Station{"station-3", false, {"/N", "Line_7"}},
                                           Station{"station-12", false, {}}, Station{"station-13", false, {}},
                                           Station{"station-3", true, {}}, Station{"station-5", true, {}}),
                         [](const auto& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, and they must be unique. The prefix separates the two
                             // station-3 rows, and the dash is replaced: newer_station_3 and
                             // older_station_3.
                             std::string n = std::string(info.param.older ? "older_" : "newer_") + info.param.name;
                             for (char& c : n)
                                 if (c == '-')
                                     c = '_';
                             return n;
                         });

// What the in-process run makes of a fixture station: console text and L5X,
// which must be well-formed XML.
struct Assembled {
    std::string console;
    std::string l5x;
};

// Takes args by value, so the caller's options come first and /P and /C are appended to a private
// copy. The checks are EXPECTs: a failed run is reported with the station's name, but the function
// still returns what it read.
Assembled Assemble(const Generation& g, const std::string& station, std::vector<std::string> args = {})
{
    TempDir dir;
    test::CopyTemplates(g, dir.path());
    fs::copy_file(test::SlotList(station + ".csv"), dir / (station + ".csv"));
    args.insert(args.end(), {"/P", "out.l5x", "/C", station + ".csv"});
    auto r = RunInProcess(g, args, dir.path());
    EXPECT_EQ(r.code, 0) << station << r.console;
    std::string messages;
    EXPECT_TRUE(test::WellFormedXml(dir / "out.l5x", &messages)) << station << messages;
    // The texts are read here, while the temporary folder is still in scope; callers get contents,
    // not a path.
    return {r.console, test::ReadFile(dir / "out.l5x")};
}

// Needs no expected files, so it still tells whether the XML is sound while those are being
// renewed. Unlike the comparison above, the newer station-3 runs here under the default name.
TEST(Assembly, EveryStationGivesWellFormedXml)
{
    for (const Station& s :
         {Station{"station-3", false, {}}, Station{"station-12", false, {}}, Station{"station-13", false, {}},
          Station{"station-3", true, {}}, Station{"station-5", true, {}}}) {
        const Assembled a = Assemble(Gen(s.older), s.name);
        EXPECT_NE(a.l5x.find("TargetType=\"Rung\""), std::string::npos) << s.name;
    }
}

// Looks at both sides of the limit. Finding the COP rungs for station-13 alone would also pass if
// they were always kept, and missing them for station-12 alone would pass if they were always
// blanked.
TEST(Assembly, ThirteenModulesKeepTheCopRungsTwelveBlankThem)
{
    const Assembled a13 = Assemble(NewerGeneration(), "station-13");
    const Assembled a12 = Assemble(NewerGeneration(), "station-12");
    EXPECT_NE(a13.l5x.find(" COP(ZV7_1:I2.Data[12],ZV7_1I[252],72) "), std::string::npos);
    EXPECT_NE(a13.l5x.find(" COP(ZV7_1O[252],ZV7_1:O2.Data[12],72) "), std::string::npos);
    // Shorter search texts than above: no copy from I2 may remain, whatever its index or length.
    EXPECT_EQ(a12.l5x.find("COP(ZV7_1:I2"), std::string::npos);
    EXPECT_EQ(a12.l5x.find("COP(ZV7_1O[252]"), std::string::npos);
    EXPECT_NE(a12.l5x.find("<![CDATA[NOP() ;]]>"), std::string::npos);
    EXPECT_NE(a13.console.find(" Connection Input Size:  336 SINT\r\n"), std::string::npos);
    EXPECT_NE(a12.console.find(" Connection Input Size:  252 SINT\r\n"), std::string::npos);
}

// Runs with /N Line_7 and looks for leftovers as well as for the new names. For example, the type
// placeholder UDT_ZV7P_A must have become UDT_ZV7P_Line_7, also where _I or _O follows.
TEST(Assembly, NameReplacesEveryPlaceholder)
{
    const std::string l = Assemble(NewerGeneration(), "station-3", {"/N", "Line_7"}).l5x;
    EXPECT_EQ(l.find("ZV7_1"), std::string::npos);
    EXPECT_EQ(l.find("UDT_ZV7P_A"), std::string::npos);
    EXPECT_NE(l.find("<Tag Name=\"Line_7\" TagType=\"Base\" DataType=\"UDT_ZV7P_Line_7\""), std::string::npos);
    EXPECT_NE(l.find("<DataType Name=\"UDT_ZV7P_Line_7_I\""), std::string::npos);
    EXPECT_NE(l.find("<StructureMember Name=\"OUT\" DataType=\"UDT_ZV7P_Line_7_O\">"), std::string::npos);
    // ",262)" became the output sum: 4 (head) + 16 (VQC) + 4 (VQE).
    EXPECT_NE(l.find(",24);"), std::string::npos);
    // 262 is the number standing in the template; if it were left, the rung would carry a size
    // that doesn't fit the station.
    EXPECT_EQ(l.find(",262)"), std::string::npos);
    // The default name leaves "ZV7_1" as it is.
    EXPECT_NE(Assemble(NewerGeneration(), "station-12").l5x.find("<Tag Name=\"ZV7_1\""), std::string::npos);
}

// A working folder with the newer templates; `edit` changes them.
struct Workspace {
    // The flag selects both the templates copied and the table set passed to Run, so the two
    // match. dir is declared before g, but both are ready when the body copies the templates.
    explicit Workspace(bool older = false) : g(Gen(older)) { test::CopyTemplates(g, dir.path()); }
    // May be called repeatedly on one Workspace; files of an earlier run stay in the folder and
    // are seen by the next.
    test::RunOutput Run(std::vector<std::string> args) { return RunInProcess(g, args, dir.path()); }
    fs::path Xml(const std::string& name) const { return dir / "xml" / name; }
    // Knows the name out.l5x only, so it says something just for runs given /P out.l5x.
    bool OutputExists() const { return fs::exists(dir / "out.l5x"); }
    TempDir dir;
    const Generation& g;
};

// A data type template without IO data is a notice, not an error: the run goes on, returns 0 and
// writes the output.
TEST(Assembly, EmptyDataTypeTemplatePrintsTheInfoLine)
{
    Workspace w;
    auto r = w.Run({"/D", "/M", "ZV7+ VQA", "/P", "out.l5x"});
    EXPECT_EQ(r.code, 0) << r.console;
    EXPECT_NE(r.console.find(" Reading File ./xml/UDT_NULP_I.l5x ...\r\n"
                             " Info: File ./xml/UDT_NULP_I.l5x doesn't contain any IO Data.\r\n"),
              std::string::npos)
        << r.console;
    EXPECT_TRUE(w.OutputExists());
}

TEST(Assembly, DataTypeWithoutUseTargetIsAnError)
{
    Workspace w;
    std::string t = test::ReadFile(w.Xml("UDT_VQDP_I.l5x"));
    // 13 is the length of the search text with its trailing blank. If the template no longer held
    // that text, replace would throw on npos and fail the test, instead of running on an unchanged
    // file.
    t.replace(t.find("Use=\"Target\" "), 13, "");
    test::WriteFile(w.Xml("UDT_VQDP_I.l5x"), t);
    auto r = w.Run({"/M", "ZV7+ VQA", "/P", "out.l5x"});
    EXPECT_EQ(r.code, 1);
    // The error must follow the banner directly, so it is the first error printed. The two blanks
    // before "not found" are right: the searched string itself ends in one.
    EXPECT_NE(r.console.find(BannerText(w.g) + " Error: String Use=\"Target\"  not found.\r\n"), std::string::npos)
        << r.console;
    EXPECT_EQ(r.console.find("SUCCESS"), std::string::npos);
    EXPECT_FALSE(w.OutputExists());
}

TEST(Assembly, AddOnInstructionWithoutModListIsAnError)
{
    Workspace w;
    std::string t = test::ReadFile(w.Xml("AOI_MAPP_O.l5x"));
    // Dropping one letter keeps the XML well-formed, so the run fails on the missing name and not
    // on broken markup. The length 10 includes both quotes.
    t.replace(t.find("\"MOD_List\""), 10, "\"MOD_Lis\"");
    test::WriteFile(w.Xml("AOI_MAPP_O.l5x"), t);
    auto r = w.Run({"/M", "ZV7+ VQA", "/P", "out.l5x"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.console.find(" Error: String MOD_List not found.\r\n"), std::string::npos) << r.console;
    EXPECT_FALSE(w.OutputExists());
}

TEST(Assembly, MissingMarkersAndFilesAreErrors)
{
    struct Case {
        const char* file;
        std::string content;  // "-": removed
        std::string error;
    };
    // A spoilt template keeps the markers searched before the one it lacks, so a row also fixes
    // the order of the searches. For example, <Data Use="Target" x/> passes the Use check and then
    // fails on "<DataType ". The error wording differs by file: a missing HEAD or Tags_Mid is
    // "Unable to open", a missing UDT or AOI file "Failed to access".
    const std::vector<Case> cases = {
        {"HEAD.l5x", "-", " Error: Unable to open file ./xml/HEAD.l5x.\r\n"},
        {"Tags_Mid.l5x", "-", " Error: Unable to open file ./xml/Tags_Mid.l5x.\r\n"},
        {"UDT_VQAP_I.l5x", "-", " Error: Failed to access file ./xml/UDT_VQAP_I.l5x.\r\n"},
        {"AOI_MAPP_I.l5x", "-", " Error: Failed to access file ./xml/AOI_MAPP_I.l5x.\r\n"},
        {"UDT_VQAP_I.l5x", "<Data Use=\"Target\" x/>", " Error: String <DataType  not found.\r\n"},
        {"UDT_VQAP_I.l5x", "<DataType Use=\"Target\" Name=\"x\"/>", " Error: String </DataTypes> not found.\r\n"},
        {"AOI_MAPP_I.l5x", "<AddOnInstructionDefinition Name=\"x\"/>",
         " Error: String </AddOnInstructionDefinitions> not found.\r\n"},
        {"AOI_MAPP_I.l5x", "<x/></AddOnInstructionDefinitions>",
         " Error: String <AddOnInstructionDefinition  not found.\r\n"},
        {"AOI_MAPP_I.l5x",
         "<AddOnInstructionDefinition Name=\"x\"><P Name=\"MOD_List\"/></AddOnInstructionDefinition>"
         "</AddOnInstructionDefinitions>",
         " Error: String <DefaultData> not found.\r\n"},
        {"SM_VQAP_I.l5x", "<StructureMember Name=\"S_VQA\"/>\r\n", " Error: String * not found.\r\n"},
    };
    for (const Case& c : cases) {
        // A fresh folder per row, so the damage of one case can't cause the error expected in the
        // next.
        Workspace w;
        if (c.content == "-")
            fs::remove(w.Xml(c.file));
        else
            test::WriteFile(w.Xml(c.file), c.content);
        auto r = w.Run({"/M", "ZV7+ VQA", "/P", "out.l5x", "/L"});
        EXPECT_EQ(r.code, 1) << c.file;
        EXPECT_NE(r.console.find(BannerText(w.g) + c.error), std::string::npos) << c.file << r.console;
        EXPECT_FALSE(w.OutputExists()) << c.file;
        // The log must hold the failing run's text too, byte for byte from the banner on, so it
        // has to be open before the first message.
        EXPECT_EQ(test::ReadFile(w.dir / "out.log"), r.console);
    }
}

// The folders in the path don't exist and the tool doesn't create them, so the run gets through
// assembly and fails at the output file.
TEST(Assembly, SuccessIsPrintedOnlyAfterTheFileWasWritten)
{
    Workspace w;
    auto r = w.Run({"/M", "ZV7+ VQA", "/P", "no/such/folder/out.l5x"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.console.find(" Error: Failed to access file no/such/folder/out.l5x.\r\n"), std::string::npos);
    EXPECT_EQ(r.console.find("SUCCESS"), std::string::npos);
}

// Everything in the folder, by name.
std::vector<std::string> FolderNames(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename());
    // A directory iterator gives entries in no fixed order; sorting makes two listings comparable.
    // Subfolders appear by name and aren't entered.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(Assembly, FailedWriteLeavesThePreviousOutputByteForByte)
{
    Workspace w;
    const std::string previous = "<previous output/>\r\n";
    test::WriteFile(w.dir / "out.l5x", previous);
    // Taken after the old output was written, so the later comparison shows any temporary file the
    // failed write left.
    const auto before = FolderNames(w.dir.path());
    // The file size limit stops the write part-way (a full disk alike); the
    // program ignores the limit's signal, so the write itself fails.
    auto p = test::RunProgram(w.g, {"/M", "ZV7+ VQA", "/P", "out.l5x"}, w.dir.path(), "trap '' XFSZ; ulimit -f 8;");
    // An ignored signal stays ignored in the program the shell starts. With the default action the
    // process would be killed at the limit, and neither exit code 1 nor the error text would
    // appear.
    EXPECT_EQ(p.code, 1) << p.console;
    EXPECT_NE(p.console.find(" Error: Failed to write into file out.l5x.\r\n"), std::string::npos) << p.console;
    EXPECT_EQ(p.console.find("SUCCESS"), std::string::npos);
    EXPECT_EQ(test::ReadFile(w.dir / "out.l5x"), previous);
    EXPECT_EQ(FolderNames(w.dir.path()), before) << "no half-written file is left behind";

    // An output that is a folder is never replaced either.
    fs::create_directory(w.dir / "folder.l5x");
    auto r = w.Run({"/M", "ZV7+ VQA", "/P", "folder.l5x"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(fs::is_directory(w.dir / "folder.l5x"));
    EXPECT_EQ(r.console.find("SUCCESS"), std::string::npos);

    // Without a limit the same run replaces the old output.
    auto good = w.Run({"/M", "ZV7+ VQA", "/P", "out.l5x"});
    EXPECT_EQ(good.code, 0) << good.console;
    EXPECT_NE(test::ReadFile(w.dir / "out.l5x"), previous);
    // The list is in sorted order and includes the folder made above; a leftover from the
    // successful write would show up here as well.
    EXPECT_EQ(FolderNames(w.dir.path()), (std::vector<std::string>{"folder.l5x", "out.l5x", "xml"}));
}

// Puts a folder in place of HEAD and a named pipe in place of Tags_Mid. The first run must stop at
// HEAD; after HEAD is restored, the second gets as far as the pipe.
TEST(Assembly, TemplateThatIsNoRegularFileIsRefused)
{
    Workspace w;
    fs::remove(w.Xml("HEAD.l5x"));
    fs::create_directory(w.Xml("HEAD.l5x"));
    fs::remove(w.Xml("Tags_Mid.l5x"));
    // An ASSERT, because without the pipe the second run would meet a missing file and test
    // something else.
    ASSERT_EQ(::mkfifo(w.Xml("Tags_Mid.l5x").c_str(), 0600), 0);
    auto r = w.Run({"/M", "ZV7+ VQA", "/P", "out.l5x"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.console.find(BannerText(w.g) + " Error: File ./xml/HEAD.l5x is not a regular file.\r\n"),
              std::string::npos)
        << r.console;
    fs::remove(w.Xml("HEAD.l5x"));
    fs::copy_file(test::TestData() / "xml" / w.g.program / "HEAD.l5x", w.Xml("HEAD.l5x"));
    // A pipe would block the run for ever, were it opened.
    auto p = test::RunProgram(w.g, {"/M", "ZV7+ VQA", "/P", "out.l5x"}, w.dir.path(), "exec timeout 60");
    // Also tells a refusal from a hang: when timeout has to end the program, it returns 124, not
    // 1.
    EXPECT_EQ(p.code, 1);
    EXPECT_NE(p.console.find(" Error: File ./xml/Tags_Mid.l5x is not a regular file.\r\n"), std::string::npos)
        << p.console;
    EXPECT_FALSE(w.OutputExists());
}

TEST(Assembly, OutputNameReplacesTheExtensionOfTheFileNameOnly)
{
    Workspace w;
    // The dot in the folder's name is the point of the test: a.d\station.xml must become
    // a.d/station.l5x, and a.d/station must get its extension appended instead of being cut at the
    // folder's dot.
    fs::create_directory(w.dir / "a.d");
    auto r = w.Run({"/M", "ZV7+ VQA", "/P", "a.d\\station.xml"});
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(fs::exists(w.dir / "a.d" / "station.l5x"));
    EXPECT_NE(r.console.find(" SUCCESS: Creating file a.d/station.l5x ...\r\n\r\n"), std::string::npos);
    auto r2 = w.Run({"/M", "ZV7+ VQA", "/P", "a.d/station"});
    EXPECT_EQ(r2.code, 0);
    EXPECT_TRUE(fs::exists(w.dir / "a.d" / "station.l5x"));
}

TEST(Assembly, AsteriskIsSearchedInTheAppendedPartOnly)
{
    // An asterisk earlier in the text (here in HEAD) must not be replaced.
    Workspace w;
    std::string head = test::ReadFile(w.Xml("HEAD.l5x"));
    // The comment goes in before the Controller element, thus ahead of the module parts appended
    // later. insert throws if that element isn't found.
    head.insert(head.find("<Controller"), "<!-- ** -->\r\n");
    test::WriteFile(w.Xml("HEAD.l5x"), head);
    auto r = w.Run({"/M", "ZV7+ VQA", "/P", "out.l5x"});
    EXPECT_EQ(r.code, 0) << r.console;
    const std::string l = test::ReadFile(w.dir / "out.l5x");
    EXPECT_NE(l.find("<!-- ** -->"), std::string::npos);
    // The counterpart: the asterisk of the module part was still filled in, giving S01 for the
    // first module behind the head.
    EXPECT_NE(l.find("<StructureMember Name=\"S01_VQA\""), std::string::npos);
}

// Calls AddModules directly on a hand-made state with a gap: two tokens, three empty places, then
// a bad one at index 5, reported as No. 6 because messages count from 1. "]]>" would end a CDATA
// section, the form in which rung text is written.
TEST(Assembly, TokensBehindTheCountAreCheckedToo)
{
    ToolState state(NewerGeneration());
    std::string console;
    Printer printer(NewerGeneration(), [&](std::string_view t) { console.append(t); });
    state.tokens[0] = "ZV7+";
    state.tokens[1] = "VQA";
    state.tokens[5] = "V]]>Q";
    state.count = 2;
    EXPECT_FALSE(AddModules(state, printer));
    EXPECT_NE(console.find(" Error: Module-Parameter No. 6 (V]]>Q) ist invalid\r\n"), std::string::npos);
}

TEST(OlderGeneration, RefusesTheNewerHeadAndPrintsItsOwnTexts)
{
    Workspace w(true);
    auto r = w.Run({"/M", "ZV7+ VQA", "/P", "out.l5x"});
    EXPECT_EQ(r.code, 1);
    // Compares the whole console text, so nothing may come before the banner, between the error
    // and the usage, or after it.
    EXPECT_EQ(r.console, BannerText(OlderGeneration()) + " Error: Module-Parameter No. 1 (ZV7+) ist invalid\r\n" +
                             UsageText(OlderGeneration()));
    EXPECT_FALSE(w.OutputExists());

    // No templates are put here: a call without arguments must end with the expected text and code
    // 1, in-process and as a program alike.
    TempDir empty;
    const std::string expected = test::ReadFile(test::ExpectedFile("ZV7L5X-no-arguments.txt"));
    EXPECT_EQ(RunInProcess(OlderGeneration(), {}, empty.path()).console, expected);
    auto p = test::RunProgram(OlderGeneration(), {}, empty.path());
    EXPECT_EQ(p.code, 1);
    EXPECT_EQ(p.console, expected);
}

TEST(OlderGeneration, SlotListHeadAndDefaultOutput)
{
    Workspace w(true);
    // ZV7_DTM.CSV is the slot list read when /C isn't given. With /P missing too, the output gets
    // the default name ZV7Rung.l5x checked at the end.
    fs::copy_file(test::SlotList("station-3.csv"), w.dir / "ZV7_DTM.CSV");
    auto r = w.Run({"/D"});
    EXPECT_EQ(r.code, 0) << r.console;
    EXPECT_NE(r.console.find("\r\nSLOT MODULE ID Description\r\n  0    ZV7     4170\r\n"
                             "  1    VQA  21 VQA 8 AI HART\r\n"),
              std::string::npos)
        << r.console;
    EXPECT_NE(r.console.find(" EO 4GRT WRITE-OUT READ-IN\r\n Connection Input Size:   70 SINT\r\n"
                             " Connection Output Size:  72 SINT\r\n"),
              std::string::npos);
    EXPECT_TRUE(fs::exists(w.dir / "ZV7Rung.l5x"));
}

// As root the links are another user's, planted in a folder both may write,
// at a file of root's own; otherwise the test's own. The log and the output
// take the links' places; the file they point at stays as it was.
TEST(Assembly, TheLogAndTheOutputReplaceALinkInTheirPlace)
{
    Workspace w;
    const fs::path victim = w.dir / "victim";
    test::WriteFile(victim, "keep");
    fs::permissions(victim, fs::perms::owner_read | fs::perms::owner_write);
    // Decides who owns the links. Without the rights to act as another user, the test still checks
    // that links are replaced, but the owner check below then has no foreign owner to tell apart.
    const bool root = otheruser::CanActAsAnotherUser();
    if (root) {
        ASSERT_TRUE(otheruser::ShareFolder(w.dir.path().string()));
    }
    for (const char* name : {"out.log", "out.l5x"}) {
        if (root) {
            ASSERT_TRUE(otheruser::PlantLink(victim.string(), (w.dir / name).string())) << name;
        } else {
            fs::create_symlink(victim, w.dir / name);
        }
    }
    auto r = w.Run({"/M", "ZV7+ VQA", "/P", "out.l5x", "/L"});
    EXPECT_EQ(r.code, 0) << r.console;
    EXPECT_EQ(test::ReadFile(victim), "keep");
    for (const char* name : {"out.log", "out.l5x"}) {
        struct stat status { };
        // lstat looks at the entry itself. stat would follow a link left in place to the victim, a
        // regular file, and the next check would pass wrongly.
        ASSERT_EQ(::lstat((w.dir / name).c_str(), &status), 0) << name;
        EXPECT_TRUE(S_ISREG(status.st_mode)) << name;
        // The new file must belong to the user running the tool, not to the one who planted the
        // link.
        EXPECT_EQ(status.st_uid, ::geteuid()) << name;
    }
    EXPECT_EQ(test::ReadFile(w.dir / "out.log"), r.console);
}

}  // namespace
}  // namespace zv7::l5x
