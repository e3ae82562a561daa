// zv7frame: the small frame application of the station's DTMs.
//
//   zv7frame [OPTIONS] COMMAND [ARGS]
//
// loads the project (-p FILE), runs the command or a script of commands,
// saves what changed and releases every DTM. "link-demo" reads every object
// of a station (or the simulator) over the Ethernet link:
//
//   zv7frame link-demo [--station ADDRESS] --sb-port N --hart-port N
//
// Exit codes: 0 done, 1 a DTM call failed or timed out, 2 usage, project or
// schema error, 3 a script's expectation failed.
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "frame/CFrameApplication.h"
#include "platform/win/Module.h"
#include "platform/win/Path.h"

int main(int argc, char** argv)
{
    zv7::frame::FrameSeams seams;
    const std::wstring program = zv7::win::GetModuleFilePath(GetModuleHandleW(nullptr));
    seams.programFolder =
        zv7::win::FromNativePath(std::filesystem::path(zv7::win::ToNativePath(program)).parent_path().string());
    std::vector<std::string> arguments(argv + 1, argv + argc);
    return zv7::frame::RunFrame(arguments, std::cout, std::cerr, seams);
}
