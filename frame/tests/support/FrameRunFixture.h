// zv7frame run in process against its test DTM: the test DTM registered in
// a registry of the test program's own, a temporary folder per test with
// the project and the event log, and runs of commands or scripts. A second
// of the frame lasts 100 ms here and the release wait 500 ms.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "frame/CFrameApplication.h"
#include "platform/com/tests/support/PrivateRegistry.h"

namespace frametest {

inline std::string ReadFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteFile(const std::filesystem::path& file, const std::string& text)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
}

class FrameRunFixture : public ::testing::Test {
protected:
    // Test cases run as processes of their own at the same time: each
    // registers the test DTM in a registry of its own.
    static void SetUpTestSuite()
    {
        registry = std::make_unique<PrivateRegistry>();
        std::ostringstream out, err;
        ASSERT_EQ(zv7::frame::RunFrame({"register", ZV7_FRAME_TEST_DTM}, out, err), zv7::frame::EXIT_DONE) << err.str();
    }
    static void TearDownTestSuite() { registry.reset(); }

    void SetUp() override
    {
        std::random_device random;
        folder = std::filesystem::temp_directory_path() /
                 ("zv7frame-test-" + std::to_string(random()) + std::to_string(random()));
        std::filesystem::create_directories(folder);
        project = folder / "plant.zv7p";
        events = folder / "events.jsonl";
        // Every test starts from an empty project of its own.
        std::ostringstream out, err;
        ASSERT_EQ(zv7::frame::RunFrame({"-p", project.string(), "new"}, out, err), zv7::frame::EXIT_DONE) << err.str();
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    int Run(std::vector<std::string> arguments, std::string* output = nullptr)
    {
        zv7::frame::FrameSeams seams;
        seams.second = std::chrono::milliseconds(100);
        seams.releaseWait = std::chrono::milliseconds(500);
        std::vector<std::string> all = {
            "--schemas", ZV7_FRAME_SCHEMA_FOLDER, "-p",    project.string(), "--check-documents",
            "--events",  events.string(),         "--out", folder.string()};
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::ostringstream out, err;
        const int code = zv7::frame::RunFrame(all, out, err, seams);
        lastError = err.str();
        if (output)
            *output = out.str();
        return code;
    }

    int RunScript(const std::string& text, std::vector<std::string> options = {}, std::string* output = nullptr)
    {
        WriteFile(folder / "steps.zv7s", text);
        options.push_back("run");
        options.push_back((folder / "steps.zv7s").string());
        return Run(options, output);
    }

    static inline std::unique_ptr<PrivateRegistry> registry;
    std::filesystem::path folder, project, events;
    std::string lastError;
};

}  // namespace frametest
