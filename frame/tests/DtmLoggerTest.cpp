// zv7frame in process with the system's own DTMs: each DTM library logs under
// its own module name and takes its switches from its own section of
// "DebugSetting.ini" beside it, the "Resize" switch of its function
// descriptions included. (That the central module's debugger lines stop with
// its section's "Debugview=Off" is shown against the simulator by the
// frame's road check, where the module has lines to write.)
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "frame/CFrameApplication.h"
#include "frame/tests/support/SystemDtms.h"

using namespace zv7::frame;
namespace fs = std::filesystem;

namespace {

// The texts of the run's debug events, in order.
std::vector<std::string> DebugLines(const fs::path& events)
{
    std::vector<std::string> lines;
    std::ifstream in(events);
    std::string line;
    while (std::getline(in, line)) {
        const nlohmann::json event = nlohmann::json::parse(line);
        if (event.value("dir", "") == "debug")
            lines.push_back(event["args"].value("text", ""));
    }
    return lines;
}

TEST(DtmLogger, EachLibraryReadsItsOwnSectionOfTheSettingsFile)
{
    frametest::SystemDtms dtms;
    const fs::path settings = dtms.DtmFolder() / "DebugSetting.ini";
    std::ofstream(settings) << "[ZV7 DTM]\nResize=Off\n[ZV7 KPX]\nDebugview=Off\nResize=Off\n";
    const fs::path folder = dtms.Folder();
    const std::string project = (folder / "plant.zv7p").string();
    const fs::path events = folder / "run.jsonl";
    std::ofstream(folder / "run.zv7s") << "create BRENK.ZV7KPXDtm KPX1 --type 30\n"
                                          "create BRENK.ZV7GRTDtm GRT1 --type 1 --parent KPX1 --channel \"Slot 01\"\n";
    std::ostringstream out, err;
    ASSERT_EQ(RunFrame({"-p", project, "new"}, out, err), EXIT_DONE) << err.str();
    ASSERT_EQ(RunFrame({"-q", "--schemas", ZV7_FRAME_SCHEMA_FOLDER, "-p", project, "--events", events.string(),
                        "--level", "planningEngineer", "--no-save", "run", (folder / "run.zv7s").string()},
                       out, err),
              EXIT_DONE)
        << err.str();

    // Both read "Resize" when they describe their functions; only the
    // central module's section turns it off. Every line is its own
    // library's: none under the stand-in's name.
    const std::string named = " in file " + settings.string();
    const std::vector<std::string> lines = DebugLines(events);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "[Brenk][ZV7 KPX]Logging disabled" + named), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "[Brenk][ZV7 GRT]Logging enabled" + named), 1);
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find("[ZV7 DTM]"), std::string::npos) << line;
        EXPECT_EQ(line.find("\\"), std::string::npos) << line;
    }
}

}  // namespace
