/*
 * Builds one static logger with quiet settings, installs it during static initialization and hands
 * it out by reference.
 */
#include "childaddr/WendalLogger.h"

namespace wendal {

namespace {

CDebugLoggerSettings QuietSettings()
{
    CDebugLoggerSettings settings;
    settings.defaultSwitchValue = L"Off";
    settings.resizeSwitch = false;
    settings.formatLineFeed = false;
    settings.cutFormatArgument = false;
    return settings;
}

CDebugLogger g_logger(L"ZEZ", L"QUINTDTM", QuietSettings());
// Must stay below g_logger: statics in one file are initialized in order, so the logger is
// complete before it is installed.
const bool g_installed = (SetModuleLogger(&g_logger), true);

}  // namespace

CDebugLogger& Logger()
{
    (void)g_installed;
    return g_logger;
}

}  // namespace wendal
