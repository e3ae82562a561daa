// zv7frame in process with the system's DTMs and the simulated
// demonstration station, as a new user meets it: places a station cannot
// hold are refused at create and at load, a module whose parameters cannot
// be written is not created, refusals say why and what to do next, the
// frame prints words for the DTMs' numbers, and a lone "list" answers from
// the project file without making a DTM.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "frame/CFrameApplication.h"
#include "frame/tests/support/DemoStation.h"
#include "sim/RecordingExchangeLog.h"

using namespace zv7::frame;
namespace fs = std::filesystem;

namespace {

const char* const kStationScript = frametest::kDemoStationScript;

std::string ReadText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class StationRulesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(frametest::StartDemoStation(simulator, dtms), "");
        ASSERT_EQ(Run({"new"}), EXIT_DONE) << lastError;
    }
    void TearDown() override { simulator.Stop(); }

    // A run at the level given ("" for the default, observer).
    int Run(std::vector<std::string> arguments, const std::string& level = "planningEngineer")
    {
        std::vector<std::string> all = {
            "-q",        "--schemas", ZV7_FRAME_SCHEMA_FOLDER, "-p", project.string(), "--events", events.string(),
            "--timeout", "60"};
        if (!level.empty()) {
            all.push_back("--level");
            all.push_back(level);
        }
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::ostringstream out, err;
        const int code = RunFrame(all, out, err);
        output = out.str();
        lastError = err.str();
        return code;
    }
    int RunScript(const std::string& text, const std::string& level = "planningEngineer")
    {
        const fs::path script = fs::path(dtms.Folder()) / "steps.zv7s";
        std::ofstream(script, std::ios::trunc) << text;
        return Run({"run", script.string()}, level);
    }
    void ExpectSaid(const std::vector<std::string>& words, const std::string& what)
    {
        for (const std::string& word : words)
            EXPECT_NE(lastError.find(word), std::string::npos) << what << ": no \"" << word << "\" in " << lastError;
    }

    frametest::SystemDtms dtms;
    fs::path project = fs::path(dtms.Folder()) / "station.zv7p";
    fs::path events = fs::path(dtms.Folder()) / "events.jsonl";
    zv7sim::RecordingExchangeLog log;
    zv7sim::CSimulator simulator{log};
    std::string output, lastError;
};

}  // namespace

TEST_F(StationRulesTest, PlacesAStationCannotHoldAreRefusedAtCreateAndAtLoad)
{
    ASSERT_EQ(RunScript(std::string(kStationScript) + "create BRENK.ZV7KPXDtm KPX2 --type 30\n"), EXIT_DONE)
        << lastError;
    const std::string before = ReadText(project);
    struct Case {
        const char* what;
        std::vector<std::string> create;
        std::vector<std::string> said;
    } cases[] = {
        {"a central module in a slot",
         {"BRENK.ZV7KPXDtm", "KPX3", "--type", "30", "--parent", "KPX1", "--channel", "Slot 06"},
         {"\"KPX3\" cannot go into \"KPX1/Slot 06\"", "Profibus DP/V1", "put it at the top"}},
        {"an I/O module at the top",
         {"BRENK.ZV7GRTDtm", "GX", "--type", "1"},
         {"\"GX\" cannot go at the top", "ZV7Bus", "--parent"}},
        {"an I/O module below an I/O module's channel",
         {"BRENK.ZV7GRTDtm", "GX", "--type", "1", "--parent", "GRT1", "--channel", "1"},
         {"\"GX\" cannot go into \"GRT1/", "ZV7Bus"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> words = {"create"};
        words.insert(words.end(), c.create.begin(), c.create.end());
        EXPECT_EQ(Run(words), EXIT_USAGE) << c.what << ": " << lastError;
        ExpectSaid(c.said, c.what);
        EXPECT_EQ(ReadText(project), before) << c.what;
    }

    // The same places written into the project file are refused when it loads.
    Project stored;
    bool missing = false;
    std::string error;
    ASSERT_TRUE(CProjectFile::Load(project.wstring(), stored, missing, error)) << error;
    const Project sound = stored;
    for (ProjectNode& node : stored.nodes) {
        if (node.tag == L"KPX2") {
            node.parent = L"KPX1";
            node.channel = 6;
            node.channelPath = L"KPX1/Slot 06";
        }
    }
    ASSERT_TRUE(CProjectFile::Save(project.wstring(), stored, error)) << error;
    EXPECT_EQ(Run({"params", "KPX1"}), EXIT_USAGE) << lastError;
    ExpectSaid({"\"KPX2\" cannot go into \"KPX1/Slot 06\""}, "a loaded central module in a slot");
    stored = sound;
    for (ProjectNode& node : stored.nodes) {
        if (node.tag == L"GRT5") {
            node.parent.clear();
            node.channel = 0;
            node.channelPath.clear();
        }
    }
    ASSERT_TRUE(CProjectFile::Save(project.wstring(), stored, error)) << error;
    EXPECT_EQ(Run({"params", "KPX1"}), EXIT_USAGE) << lastError;
    ExpectSaid({"\"GRT5\" cannot go at the top"}, "a loaded I/O module at the top");
}

TEST_F(StationRulesTest, StationScriptsBelowTheLevelEndAtTheFirstStepThatNeedsIt)
{
    // An observer may not set the central module's address: the script ends
    // there, the level named, and nothing is saved of the refused address.
    EXPECT_EQ(RunScript(kStationScript, ""), EXIT_DTM) << lastError;
    ExpectSaid({"steps.zv7s:2: step failed", "did not take the address", "no access rights",
                "--level operator (this run has observer)"},
               "the observer's station script");
    // An operator may, but the first I/O module's parameters (the slot its
    // parent gives it) cannot be written: the script ends there, the level
    // named, and no module is left half made.
    fs::remove(project);
    ASSERT_EQ(Run({"new"}), EXIT_DONE) << lastError;
    EXPECT_EQ(RunScript(kStationScript, "operator"), EXIT_DTM) << lastError;
    ExpectSaid({"steps.zv7s:3: step failed", "\"GRT1\" was not created", "Setting of parameters failed!",
                "--level planningEngineer (this run has operator)"},
               "the operator's station script");
    Project stored;
    bool missing = false;
    std::string error;
    ASSERT_TRUE(CProjectFile::Load(project.wstring(), stored, missing, error)) << error;
    ASSERT_EQ(stored.nodes.size(), 1u);
    EXPECT_EQ(stored.nodes[0].tag, L"KPX1");

    // The create alone leaves the project as it was.
    const std::string before = ReadText(project);
    EXPECT_EQ(Run({"create", "BRENK.ZV7GRTDtm", "GRT1", "--type", "1", "--parent", "KPX1", "--channel", "Slot 01"}, ""),
              EXIT_DTM);
    ExpectSaid({"\"GRT1\" was not created", "--level planningEngineer"}, "the observer's create");
    EXPECT_EQ(ReadText(project), before);
    // At the level the script names it goes through.
    EXPECT_EQ(Run({"create", "BRENK.ZV7GRTDtm", "GRT1", "--type", "1", "--parent", "KPX1", "--channel", "Slot 01"}),
              EXIT_DONE)
        << lastError;
}

TEST_F(StationRulesTest, RefusalsSayWhyAndWhatToDoNext)
{
    ASSERT_EQ(RunScript(kStationScript), EXIT_DONE) << lastError;
    const std::string before = ReadText(project);
    struct Case {
        const char* what;
        std::string script;
        std::string level;
        int code;
        std::vector<std::string> said;
    } cases[] = {
        {"an upload without a connection in this run",
         "upload KPX1\n",
         "planningEngineer",
         EXIT_DTM,
         {"\"KPX1\" has no connection in this run", "put \"connect\" before \"upload KPX1\""}},
        {"a download without a connection in this run",
         "download KPX1\n",
         "planningEngineer",
         EXIT_DTM,
         {"has no connection in this run", "\"download KPX1\""}},
        {"an upload below the level", "connect\nupload KPX1\n", "", EXIT_DTM, {"--level planningEngineer"}},
        {"a data-set lock the script refuses",
         "refuse LockDataSet\nconnect\nupload KPX1\n",
         "planningEngineer",
         EXIT_DTM,
         {"refuse LockDataSet", "grant LockDataSet"}},
        {"an address below the level",
         "set-address KPX1 127.0.0.1\n",
         "",
         EXIT_DTM,
         {"did not take the address", "--level operator"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RunScript(c.script, c.level), c.code) << c.what << ": " << lastError;
        ExpectSaid(c.said, c.what);
        EXPECT_EQ(ReadText(project), before) << c.what;
    }

    // A page whose control is not registered names the class, the registry
    // and how to register it.
    {
        std::ostringstream out, err;
        ASSERT_EQ(RunFrame({"unregister", (dtms.DtmFolder() / "BrenkDlgs.so").string()}, out, err), EXIT_DONE)
            << err.str();
    }
    EXPECT_EQ(Run({"--headless", "open", "KPX1", "1009", "--for", "0"}), EXIT_DTM);
    ExpectSaid({"\"BrenkDlgs.KPXFrameCtrl\" is no registered user interface in the class registry \"",
                "zv7frame register LIBRARY"},
               "an unregistered control");
}

TEST_F(StationRulesTest, AMissingRegistryIsNamed)
{
    ASSERT_EQ(RunScript("create BRENK.ZV7KPXDtm KPX1 --type 30\n"), EXIT_DONE) << lastError;
    const fs::path empty = fs::path(dtms.Folder()) / "empty-registry";
    fs::create_directory(empty);
    fs::permissions(empty, fs::perms::owner_all);
    const char* was = std::getenv("ZV7_REGISTRY");
    const std::string saved = was ? was : "";
    ::setenv("ZV7_REGISTRY", empty.c_str(), 1);
    const int code = Run({"list"});
    ::setenv("ZV7_REGISTRY", saved.c_str(), 1);
    EXPECT_EQ(code, EXIT_USAGE);
    ExpectSaid({"\"BRENK.ZV7KPXDtm\" is no registered DTM in the class registry \"" + empty.string() + "\"",
                "holds no classes"},
               "an empty registry");
}

TEST_F(StationRulesTest, TheFramePrintsWordsAndAListWithoutDtms)
{
    ASSERT_EQ(RunScript(std::string(kStationScript) + "connect\nupload KPX1\ndiagnosis KPX1\nhll KPX1 1\nhll KPX1 "
                                                      "3\ncompare KPX1\nlist\nfunctions KPX1\n"),
              EXIT_DONE)
        << lastError;
    for (const char* line :
         {"\ncentral module\tin order\t", "\nslot 1\tmodule in order\n", "\nslot 5\tmodule reports an error\n",
          "\nchannel 0\tscanning\t", "\nchannel 7\tno HART module\n", "\nequal\n",
          "\nKPX1\tBRENK.ZV7KPXDtm\t30\tonline\t\n", "\n1003\tParameter\tonline\n", "\n1002\tParameter\toffline\n"})
        EXPECT_NE(output.find(line), std::string::npos) << "no \"" << line << "\" in\n" << output;
    // Slots without a module are not told of; the compare's document is in
    // the event log, not in the output.
    EXPECT_EQ(output.find("\nslot 6\t"), std::string::npos) << output;
    EXPECT_EQ(output.find("CompareResult"), std::string::npos) << output;
    EXPECT_NE(ReadText(events).find("CompareResult"), std::string::npos);

    // A lone list answers from the project file: no DTM is made.
    ASSERT_EQ(Run({"list"}), EXIT_DONE) << lastError;
    EXPECT_NE(output.find("GRT5\tBRENK.ZV7GRTDtm\t7\tconfigured\tKPX1/Slot 05\n"), std::string::npos) << output;
    const std::string log = ReadText(events);
    EXPECT_EQ(log.find("\"dir\":\"out\""), std::string::npos) << log;
    EXPECT_EQ(log.find("IPersistStreamInit"), std::string::npos) << log;
}
