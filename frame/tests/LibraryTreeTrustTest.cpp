// zv7frame in process with copies of the built central-module DTM, its
// catalogue, its import tool and its port settings: what the DTM reads or
// starts from its folder is trusted only as the library is. A catalogue
// folder or a tool folder open to all, a tool program of another user and
// port settings open to all are each refused with the path and the reason
// in the frame's message, when the project loads and again when the thing
// is used; the other user's program never runs.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "frame/CFrameApplication.h"
#include "frame/tests/support/SystemDtms.h"

using namespace zv7::frame;
namespace fs = std::filesystem;

namespace {

// The other user's program in the tool's place; it leaves a mark when it runs.
void PlantTool(const fs::path& library, const fs::path& marker)
{
    const fs::path program = library / "ZV7PL5X" / "ZV7PL5X";
    fs::remove(program);
    std::ofstream(program) << "#!/bin/sh\nid > '" << marker.string() << "'\n";
    ::chmod(program.c_str(), 0755);
}

class LibraryTreeTrustTest : public ::testing::Test {
protected:
    void TearDown() override { dtms.reset(); }

    // The DTM's folder as the build installs it (the tool of the central
    // module's generation beside it), its port settings, and a project
    // holding one central module.
    void Prepare()
    {
        dtms = std::make_unique<frametest::SystemDtms>();
        folder = dtms->Folder();
        library = dtms->DtmFolder();
        std::ofstream(library / "PortSetting.ini") << "[ZV7 DTM Ethernet Port Settings]\nSB_Port=1\nHART_Port=2\n";
        ASSERT_EQ(Run({"-p", Project("plant"), "new"}), EXIT_DONE) << lastError;
        ASSERT_EQ(Run({"-p", Project("plant"), "create", "BRENK.ZV7KPXDtm", "KPX1", "--type", "30"}), EXIT_DONE)
            << lastError;
        ASSERT_EQ(Run({"-p", Project("fresh"), "new"}), EXIT_DONE) << lastError;
        // The next run meets a catalogue server that reads the folder afresh.
        frametest::SystemDtms::EndCatalogueServer();
    }

    std::string Project(const char* name) const { return folder + "/" + name + ".zv7p"; }
    fs::path Marker() const { return fs::path(folder) / "theirs-ran"; }

    int Run(const std::vector<std::string>& arguments)
    {
        return frametest::SystemDtms::RunQuiet(arguments, &lastError);
    }

    std::unique_ptr<frametest::SystemDtms> dtms;
    std::string folder;
    fs::path library;
    std::string lastError;
};

}  // namespace

TEST_F(LibraryTreeTrustTest, WhatOthersMayChangeIsRefusedWithItsPathAndWhyAtLoadAndAtUse)
{
    struct Case {
        const char* name;
        std::function<void(const fs::path& library, const fs::path& marker)> change;
        const char* named;  // the path refused, below the library's folder
        const char* reason;
        bool loadFails;  // the project does not load; else the load only names it
        std::vector<std::string> use;
        bool asRoot;
    } cases[] = {
        {"catalogue folder open to all",
         [](const fs::path& library, const fs::path&) { ::chmod((library / "XML-Files").c_str(), 0777); },
         "XML-Files",
         "may be written by others than its owner",
         true,
         {"create", "BRENK.ZV7KPXDtm", "KPX2", "--type", "30"},
         false},
        {"catalogue table open to all",
         [](const fs::path& library, const fs::path&) { ::chmod((library / "XML-Files" / "Modul.xml").c_str(), 0666); },
         "XML-Files/Modul.xml",
         "may be written by others than its owner",
         true,
         {"create", "BRENK.ZV7KPXDtm", "KPX2", "--type", "30"},
         false},
        {"tool folder open to all",
         [](const fs::path& library, const fs::path& marker) {
             ::chmod((library / "ZV7PL5X").c_str(), 0777);
             PlantTool(library, marker);
         },
         "ZV7PL5X",
         "may be written by others than its owner",
         false,
         {"invoke", "KPX1", "20003"},
         false},
        {"tool program of another user",
         [](const fs::path& library, const fs::path& marker) {
             PlantTool(library, marker);
             EXPECT_EQ(::chown((library / "ZV7PL5X" / "ZV7PL5X").c_str(), 65534, 65534), 0);
         },
         "ZV7PL5X/ZV7PL5X",
         "belongs to user 65534, neither to this user nor to root",
         false,
         {"invoke", "KPX1", "20003"},
         true},
        {"port settings open to all",
         [](const fs::path& library, const fs::path&) { ::chmod((library / "PortSetting.ini").c_str(), 0666); },
         "PortSetting.ini",
         "may be written by others than its owner",
         false,
         {"connect"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.asRoot && ::geteuid() != 0)
            continue;
        TearDown();
        Prepare();
        if (HasFatalFailure())
            return;
        c.change(library, Marker());
        const std::string expected = "\"" + (library / c.named).string() + "\" ";
        const auto names = [&] {
            return lastError.find(expected) != std::string::npos && lastError.find(c.reason) != std::string::npos;
        };

        // When the project loads (a lone "list" answers from the file)...
        const int loaded = Run({"-p", Project("plant"), "params", "KPX1"});
        EXPECT_TRUE(names()) << lastError;
        if (c.loadFails)
            EXPECT_NE(loaded, EXIT_DONE);
        else
            EXPECT_EQ(loaded, EXIT_DONE) << lastError;

        // ... and where it is used.
        std::vector<std::string> use = {"-p", Project(c.loadFails ? "fresh" : "plant")};
        use.insert(use.end(), c.use.begin(), c.use.end());
        if (c.use.front() == "invoke")
            use.insert(use.end(), {"--file", folder + "/station.l5x"});
        EXPECT_NE(Run(use), EXIT_DONE);
        EXPECT_TRUE(names()) << lastError;
        EXPECT_FALSE(fs::exists(Marker())) << "the other user's program ran";
        EXPECT_FALSE(fs::exists(folder + "/station.l5x"));
    }
}

TEST_F(LibraryTreeTrustTest, TheBuildsOwnFoldersPassAndTheToolRuns)
{
    Prepare();
    if (HasFatalFailure())
        return;
    ASSERT_EQ(Run({"-p", Project("plant"), "list"}), EXIT_DONE) << lastError;
    EXPECT_EQ(lastError.find("not "), std::string::npos) << lastError;
    EXPECT_EQ(Run({"-p", Project("plant"), "invoke", "KPX1", "20003", "--file", folder + "/station.l5x"}), EXIT_DONE)
        << lastError;
    EXPECT_TRUE(fs::exists(folder + "/station.l5x"));
}
