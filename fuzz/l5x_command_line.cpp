// The import tool's whole run from its command line: the input is the
// argument list, one argument per line, run in a work folder of its own
// that holds the bundled templates and a slot list. The run ends with 0 or
// 1, never a crash; whatever it writes stays in the work folder (paths that
// climb out of it or start at the root are not tried).
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/support/FuzzSupport.h"
#include "l5xtool/Tables.h"
#include "l5xtool/Tool.h"

namespace fs = std::filesystem;
using namespace zv7::l5x;

namespace {

const fs::path& WorkFolder()
{
    static const fs::path folder = [] {
        const fs::path work = zv7fuzz::ScratchFolder() / "run";
        fs::create_directories(work / "xml");
        fs::copy(zv7fuzz::SourcePath("l5xtool/testdata/xml/ZV7PL5X"), work / "xml", fs::copy_options::recursive);
        fs::copy_file(zv7fuzz::SourcePath("l5xtool/testdata/slotlists/station-3.csv"), work / "ZV7_DTM.CSV");
        return work;
    }();
    return folder;
}

// True when a path value could name a file outside the work folder: one
// from the root, one that climbs, or one the tool would take apart.
bool LeavesTheFolder(std::string path)
{
    for (char& c : path)
        if (c == '\\')
            c = '/';
    return path.empty() || path[0] == '/' || path[0] == '~' || path.find("..") != std::string::npos ||
           path.find('\0') != std::string::npos || path.find(':') != std::string::npos;
}

// Removes what a run wrote, so that the next run starts alike.
void Tidy(const fs::path& work)
{
    for (const auto& entry : fs::directory_iterator(work)) {
        const std::string name = entry.path().filename().string();
        if (name != "xml" && name != "ZV7_DTM.CSV")
            fs::remove_all(entry.path());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::string> arguments;
    std::string current;
    for (char c : zv7fuzz::Text(data, size)) {
        if (c == '\n') {
            arguments.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty())
        arguments.push_back(current);
    // The values of the path switches (any argument, to be safe: the tool
    // may take an argument as a path that the switch before it did not give).
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const bool pathValue = i > 0 && (arguments[i - 1] == "/P" || arguments[i - 1] == "/C");
        const bool aSwitch = arguments[i].size() == 2 && arguments[i][0] == '/';
        if ((pathValue || !aSwitch) && !arguments[i].empty() && LeavesTheFolder(arguments[i]))
            return 0;
    }

    const fs::path& work = WorkFolder();
    std::string console;
    const int code = Run(NewerGeneration(), arguments, work, [&](std::string_view text) { console.append(text); });
    ZV7_FUZZ_CHECK(code == 0 || code == 1);
    Tidy(work);
    return 0;
}
