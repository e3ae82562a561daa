// ZV7PL5X / ZV7L5X: the controller-project import tool. One source; the
// table set is chosen at build time with ZV7_L5X_OLDER (0 newer, 1 older).
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "l5xtool/Tool.h"
#include "platform/win/Module.h"
#include "platform/win/Path.h"

#ifndef ZV7_L5X_OLDER
#define ZV7_L5X_OLDER 0
#endif

int main(int argc, char** argv)
{
    const zv7::l5x::Generation& generation = ZV7_L5X_OLDER ? zv7::l5x::OlderGeneration() : zv7::l5x::NewerGeneration();
    std::vector<std::string> args(argv + 1, argv + argc);
    const std::filesystem::path program(zv7::win::ToNativePath(zv7::win::GetModuleFilePath(nullptr)));
    const int code = zv7::l5x::Run(
        generation, args, {}, [](std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); },
        program.parent_path());
    std::fflush(stdout);
    return code;
}
