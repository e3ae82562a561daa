// Without "DebugSetting.ini" beside the module the control's logger only
// says so, once per switch, and writes no log file (a program of its own:
// the switches are read once per process).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "childaddr/WendalLogger.h"
#include "childaddr/tests/support/ModuleFrame.h"
#include "childaddr/tests/support/ModuleFolder.h"
#include "platform/win/DebugOutput.h"

TEST(WendalLogger, WithoutSettingsOnlyTheDisabledReports)
{
    childaddr_test::ModuleFolder module;
    zv7::win::CDebugOutputCapture output;

    ASSERT_TRUE(childaddr_test::ScanOneChild());
    wendal::Logger().LogCategory(L"CPQFDTDialogBase", L"Init", L"Called");
    EXPECT_FALSE(wendal::Logger().IsResizeEnabled());

    const std::wstring disabled = L"[ZEZ][QUINTDTM]Logging disabled in file " + module.SettingsPath() + L"\n";
    EXPECT_EQ(output.Texts(), (std::vector<std::wstring>{disabled, disabled}));
    EXPECT_FALSE(std::filesystem::exists(module.Path() / "LogFiles"));
}
