// The import tool's template reader and assembly: the input's first byte
// picks one of the bundled template files, the rest replaces its content;
// the run over a station slot list then ends with 0 or 1, never a crash.
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/support/FuzzSupport.h"
#include "l5xtool/Tables.h"
#include "l5xtool/Tool.h"

namespace fs = std::filesystem;
using namespace zv7::l5x;

namespace {

struct Work {
    fs::path folder;
    std::vector<fs::path> templates;
};

const Work& WorkFolder()
{
    static const Work work = [] {
        Work w;
        w.folder = zv7fuzz::ScratchFolder() / "templates";
        fs::create_directories(w.folder / "xml");
        fs::copy(zv7fuzz::SourcePath("l5xtool/testdata/xml/ZV7PL5X"), w.folder / "xml", fs::copy_options::recursive);
        fs::copy_file(zv7fuzz::SourcePath("l5xtool/testdata/slotlists/station-12.csv"), w.folder / "ZV7_DTM.CSV");
        for (const auto& entry : fs::directory_iterator(w.folder / "xml"))
            if (entry.path().extension() == ".l5x")
                w.templates.push_back(entry.path().filename());
        std::sort(w.templates.begin(), w.templates.end());
        return w;
    }();
    return work;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const Work& work = WorkFolder();
    const fs::path file = work.folder / "xml" / work.templates[data[0] % work.templates.size()];
    const fs::path original = zv7fuzz::SourcePath("l5xtool/testdata/xml/ZV7PL5X") / file.filename();
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));

    std::string console;
    const int code = Run(NewerGeneration(), {"/D"}, work.folder, [&](std::string_view text) { console.append(text); });
    ZV7_FUZZ_CHECK(code == 0 || code == 1);

    fs::copy_file(original, file, fs::copy_options::overwrite_existing);
    return 0;
}
