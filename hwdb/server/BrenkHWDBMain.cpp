// The hardware database server program: registers or unregisters itself,
// or serves the one database object until it has been idle long enough.
#include "common/helperclass/CDebugLogger.h"
#include "hwdb/CExeModule.h"
#include "platform/win/CodePage.h"
#include "platform/win/Module.h"

#include <string>
#include <vector>

namespace {

// The server's logger, read from its section of "DebugSetting.ini" beside
// the program.
CDebugLogger g_DebugLogger(L"Brenk", L"ZV7 HWDB");
const bool g_loggerInstalled = (SetModuleLogger(&g_DebugLogger), true);

}  // namespace

int main(int argc, char** argv)
{
    (void)g_loggerInstalled;
    // The command line as one text, program path included.
    std::wstring commandLine;
    for (int i = 0; i < argc; ++i) {
        if (i > 0)
            commandLine += L' ';
        commandLine += zv7::win::Utf8ToWide(argv[i]);
    }
    std::vector<wchar_t> path(4096);
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    const std::wstring programPath(path.data(), length < path.size() ? length : 0);
    return g_Module.Run(commandLine, programPath);
}
