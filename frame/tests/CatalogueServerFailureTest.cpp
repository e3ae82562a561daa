// zv7frame in process with the central module's DTM and the real catalogue
// server, in a registry of their own: when the catalogue server cannot serve
// (its runtime folder taken by someone else, a catalogue table damaged or
// holding one id twice), the frame's own message names the folder or the
// table file and the reason, both where a project loads and where a module
// is created.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "frame/CFrameApplication.h"
#include "frame/tests/support/SystemDtms.h"

using namespace zv7::frame;
namespace fs = std::filesystem;

namespace {

class CatalogueServerFailureTest : public ::testing::Test {
protected:
    void TearDown() override { Clear(); }

    // A registry with the catalogue server and the central module's DTM
    // (its catalogue copied beside it), and a project holding one central
    // module, made while the catalogue is sound.
    void Prepare()
    {
        dtms = std::make_unique<frametest::SystemDtms>();
        folder = dtms->Folder();
        for (const char* name : {"plant", "fresh"})
            ASSERT_EQ(Run({"-p", Project(name), "new"}), EXIT_DONE) << lastError;
        ASSERT_EQ(Run({"-p", Project("plant"), "create", "BRENK.ZV7KPXDtm", "KPX1", "--type", "30"}), EXIT_DONE)
            << lastError;
        // The next run meets a server that reads the catalogue afresh.
        frametest::SystemDtms::EndCatalogueServer();
    }
    void Clear()
    {
        frametest::SystemDtms::EndCatalogueServer();
        for (const char* name : {"XDG_RUNTIME_DIR", "XDG_CACHE_HOME"}) {
            if (!squatted)
                break;
            if (saved.count(name))
                ::setenv(name, saved[name].c_str(), 1);
            else
                ::unsetenv(name);
        }
        saved.clear();
        squatted = false;
        dtms.reset();
    }

    std::string Project(const char* name) const { return folder + "/" + name + ".zv7p"; }

    int Run(const std::vector<std::string>& arguments)
    {
        return frametest::SystemDtms::RunQuiet(arguments, &lastError);
    }

    // Without a runtime folder of its own the user's cache folder holds the
    // sockets; here it is made first, and left open to everyone, or, when
    // the tests run as root, handed to another user.
    std::string SquatRuntimeFolder()
    {
        for (const char* name : {"XDG_RUNTIME_DIR", "XDG_CACHE_HOME"})
            if (const char* value = std::getenv(name))
                saved[name] = value;
        squatted = true;
        const fs::path cache = fs::path(folder) / "cache";
        const fs::path run = cache / "zv7" / "run";
        fs::create_directories(run);
        ::chmod(run.c_str(), 0777);
        if (::geteuid() == 0) {
            EXPECT_EQ(::chown(run.c_str(), 65534, 65534), 0);
        }
        ::unsetenv("ZV7_RUNTIME_DIR");
        ::unsetenv("XDG_RUNTIME_DIR");
        ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
        return "the runtime folder \"" + run.string() + "\" is not used: ";
    }

    // Replaces the first text `from` of a catalogue table with `to`.
    std::string ChangeTable(const char* table, const std::string& from, const std::string& to,
                            const std::string& reason)
    {
        const fs::path file = dtms->DtmFolder() / "XML-Files" / table;
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        std::string content = text.str();
        const std::size_t at = content.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos)
            content.replace(at, from.size(), to);
        std::ofstream(file, std::ios::trunc) << content;
        return "the hardware catalogue's table \"" + file.string() + "\" is not used: " + reason;
    }

    std::unique_ptr<frametest::SystemDtms> dtms;
    std::string folder;
    std::map<std::string, std::string> saved;
    bool squatted = false;
    std::string lastError;
};

}  // namespace

TEST_F(CatalogueServerFailureTest, TheFramesMessageNamesTheRefusedFolderOrTheDamagedTableAndWhy)
{
    struct Case {
        const char* name;
        const char* table;  // none: the runtime folder is taken
        const char* from;
        const char* to;
        const char* reason;
    } cases[] = {
        {"squatted runtime folder", nullptr, nullptr, nullptr, nullptr},
        {"table that is no XML", "Modul.xml", "</dataroot>", "", "it is no well-formed XML file"},
        {"one id in two rows", "Modul.xml", "<ModulID>28</ModulID>", "<ModulID>29</ModulID>",
         "rows 1 and 2 share ModulID 29"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clear();
        Prepare();
        if (HasFatalFailure())
            return;
        // What the message must hold.
        const std::string reason = c.table ? ChangeTable(c.table, c.from, c.to, c.reason) : SquatRuntimeFolder();
        // The project that holds the central module no longer loads...
        EXPECT_NE(Run({"-p", Project("plant"), "params", "KPX1"}), EXIT_DONE);
        EXPECT_NE(lastError.find(reason), std::string::npos) << lastError;
        EXPECT_NE(lastError.find("\"KPX1\""), std::string::npos) << lastError;
        // ... and no new one is made.
        EXPECT_NE(Run({"-p", Project("fresh"), "create", "BRENK.ZV7KPXDtm", "KPX2", "--type", "30"}), EXIT_DONE);
        EXPECT_NE(lastError.find(reason), std::string::npos) << lastError;
    }
}
