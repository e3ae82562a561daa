/*
 * Makes one randomly named folder below the temporary folder at the first call, returns the same
 * path from then on, and removes the folder at normal exit; a run ended by abort leaves it behind.
 */
#include "fuzz/support/FuzzSupport.h"

#include <random>
#include <system_error>

namespace zv7fuzz {
namespace {

struct Scratch {
    Scratch()
    {
        std::random_device random;
        path = std::filesystem::temp_directory_path() /
               ("zv7fuzz-" + std::to_string(random()) + "-" + std::to_string(random()));
        std::filesystem::create_directories(path);
    }
    ~Scratch()
    {
        // With an error code, a failed removal is ignored instead of throwing out of the
        // destructor, which would end the process.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::filesystem::path path;
};

}  // namespace

const std::filesystem::path& ScratchFolder()
{
    static const Scratch scratch;
    return scratch.path;
}

}  // namespace zv7fuzz
