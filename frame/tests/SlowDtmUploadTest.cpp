// zv7frame in process with the system's DTMs against the simulated
// demonstration station, the DTMs' calls into the frame slowed as on a busy
// machine: every upload is saved before the script's next step.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "frame/core/CFrameContainer.h"
#include "frame/tests/support/DemoStation.h"
#include "sim/CSimulator.h"
#include "sim/RecordingExchangeLog.h"

using namespace zv7::frame;
namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

constexpr int kUploads = 20;

class SlowDtmUploadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(frametest::StartDemoStation(simulator, dtms), "");
        ASSERT_EQ(Run({"new"}), EXIT_DONE) << lastError;
        // The demonstration station's central module and its five I/O modules.
        ASSERT_EQ(RunScript(frametest::kDemoStationScript), EXIT_DONE) << lastError;
    }
    void TearDown() override
    {
        CFrameContainer::SlowDtmThreads(std::chrono::milliseconds(0));
        simulator.Stop();
    }

    int Run(std::vector<std::string> arguments)
    {
        std::vector<std::string> all = {
            "-q",      "--schemas",       ZV7_FRAME_SCHEMA_FOLDER, "-p", project.string(), "--events", events.string(),
            "--level", "planningEngineer"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::ostringstream out, err;
        const int code = RunFrame(all, out, err);
        lastError = err.str();
        return code;
    }
    int RunScript(const std::string& text)
    {
        const fs::path script = fs::path(dtms.Folder()) / "steps.zv7s";
        std::ofstream(script, std::ios::trunc) << text;
        return Run({"run", script.string()});
    }

    frametest::SystemDtms dtms;
    fs::path project = fs::path(dtms.Folder()) / "station.zv7p";
    fs::path events = fs::path(dtms.Folder()) / "events.jsonl";
    zv7sim::RecordingExchangeLog log;
    zv7sim::CSimulator simulator{log};
    std::string lastError;
};

}  // namespace

TEST_F(SlowDtmUploadTest, EveryUploadIsSavedBeforeTheNextStep)
{
    fs::remove(events);
    std::string script = "connect\n";
    for (int i = 0; i < kUploads; ++i)
        script += "upload KPX1\n";
    // Long enough that a save request sent after the upload's end would
    // come after the frame's save.
    CFrameContainer::SlowDtmThreads(std::chrono::milliseconds(20));
    ASSERT_EQ(RunScript(script), EXIT_DONE) << lastError;
    CFrameContainer::SlowDtmThreads(std::chrono::milliseconds(0));

    // Between each upload's end and the next upload (or the run's end) the
    // central module's data set is saved.
    std::vector<Json> list;
    std::ifstream in(events);
    for (std::string line; std::getline(in, line);)
        list.push_back(Json::parse(line));
    int finished = 0;
    int saved = 0;
    bool waiting = false;
    for (const Json& e : list) {
        if (e["method"] == "OnUploadFinished") {
            EXPECT_EQ(e["args"]["success"], "-1") << e.dump();
            EXPECT_FALSE(waiting) << "upload " << finished << " ended twice";
            ++finished;
            waiting = true;
        } else if (e["method"] == "Save" && e["tag"] == "KPX1" && waiting) {
            ++saved;
            waiting = false;
        } else if (e["method"] == "UploadRequest") {
            EXPECT_FALSE(waiting) << "upload " << finished << " was not saved before the next one";
            waiting = false;
        }
    }
    EXPECT_EQ(finished, kUploads);
    EXPECT_EQ(saved, kUploads);
}
