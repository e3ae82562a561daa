// Without "DebugSetting.ini" beside the module the control's logger says
// nothing and writes no log file (a program of its own: the switches are
// read once per process).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "childaddr/WendalLogger.h"
#include "childaddr/tests/support/ModuleFrame.h"
#include "childaddr/tests/support/ModuleFolder.h"
#include "platform/win/DebugOutput.h"

TEST(WendalLogger, WithoutSettingsItIsSilent)
{
    childaddr_test::ModuleFolder module;
    zv7::win::CDebugOutputCapture output;

    ASSERT_TRUE(childaddr_test::ScanOneChild());
    wendal::Logger().LogCategory(L"CPQFDTDialogBase", L"Init", L"Called");
    EXPECT_FALSE(wendal::Logger().IsResizeEnabled());

    EXPECT_TRUE(output.Texts().empty());
    EXPECT_FALSE(std::filesystem::exists(module.Path() / "LogFiles"));
}
