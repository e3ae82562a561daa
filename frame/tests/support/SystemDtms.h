// The system's own DTMs for zv7frame run in process: a copy of the build's
// installed folder (the libraries with the catalogue "XML-Files" and all
// else they read beside them), registered with the real catalogue server in
// a class registry and runtime folder of their own. The catalogue server the
// test's runs started ends with the object.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "frame/CFrameApplication.h"
#include "hwdb/ICBrenkHWDB.h"
#include "platform/com/tests/support/LocalServerSandbox.h"

namespace frametest {

class SystemDtms {
public:
    SystemDtms()
    {
        namespace fs = std::filesystem;
        dtm = fs::path(sandbox.Folder()) / "dtm";
        fs::copy(ZV7_INSTALLED_FOLDER, dtm, fs::copy_options::recursive);
        EXPECT_EQ(LocalServerSandbox::WaitFor(LocalServerSandbox::Spawn({ZV7_BRENKHWDB_PATH, "-RegServer"})), 0);
        std::ostringstream out, err;
        EXPECT_EQ(zv7::frame::RunFrame({"register", dtm.string()}, out, err), zv7::frame::EXIT_DONE) << err.str();
    }
    ~SystemDtms() { EndCatalogueServer(); }
    SystemDtms(const SystemDtms&) = delete;
    SystemDtms& operator=(const SystemDtms&) = delete;

    // A temporary folder of the object's own.
    std::string Folder() const { return sandbox.Folder(); }
    // The folder of the libraries, where the DTMs read their files.
    const std::filesystem::path& DtmFolder() const { return dtm; }
    // zv7frame in process, quiet, with the frame's schemas; err receives
    // what it printed on standard error.
    static int RunQuiet(const std::vector<std::string>& arguments, std::string* err)
    {
        std::vector<std::string> all = {"-q", "--schemas", ZV7_FRAME_SCHEMA_FOLDER};
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::ostringstream out, errors;
        const int code = zv7::frame::RunFrame(all, out, errors);
        *err = errors.str();
        return code;
    }
    // The catalogue server ends now; the next client starts a new one.
    static void EndCatalogueServer() { LocalServerSandbox::EndServer(CLSID_CBrenkHWDB, std::chrono::milliseconds(0)); }

private:
    LocalServerSandbox sandbox{{CLSID_CBrenkHWDB}};
    std::filesystem::path dtm;
};

}  // namespace frametest
