// The control's logging when "DebugSetting.ini" turns it on: the lines of a
// scan in the debugger output and the documents in the log file. The logger
// reads its switches once per process, hence a program of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "childaddr/CWendalCtrl.h"
#include "childaddr/WendalLogger.h"
#include "childaddr/tests/support/FakeModuleDtm.h"
#include "common/xmlhelperclass/tests/support/FdtSchemaFolder.h"
#include "childaddr/tests/support/ModuleFrame.h"
#include "childaddr/tests/support/ModuleFolder.h"
#include "platform/win/DebugOutput.h"

// Switches logging on through a settings file, runs two scans and then checks the debugger output
// and the log file. The first scan has the full set of schemas, the second goes through the
// control with the FF schema removed, so both messages about the extensions appear. The settings
// must be in place before anything touches the logger, which reads them once per process.
TEST(WendalLogger, SwitchedOnItLogsTheScanAndItsDocuments)
{
    childaddr_test::ModuleFolder module;
    std::ofstream(module.Path() / "DebugSetting.ini") << "[QUINTDTM]\nDebugview=On\nDebugging=On\n";
    // The folder for the log file is made beforehand, as part of the setup.
    std::filesystem::create_directory(module.Path() / "LogFiles");
    // Has to exist before the first scan, or the lines written by then would be missed.
    zv7::win::CDebugOutputCapture output;

    ASSERT_TRUE(childaddr_test::ScanOneChild());
    {
        // The control opened on a schema folder without the FF H1 management
        // schema says so and works.
        fdttest::SchemaFolderCopy schemas;
        schemas.Remove("FdtFFH1ManagementSchema.xml");
        const auto frame = childaddr_test::MakeFrame(schemas.Text().ToWString());
        CComPtr<childaddr_test::FakeModuleDtm> dtm(new childaddr_test::FakeModuleDtm);
        dtm->container = childaddr_test::ModuleContainer(*frame);
        CComPtr<wendal::CWendalCtrl> control(new wendal::CWendalCtrl);
        QWidget* top = nullptr;
        ASSERT_EQ(control->CreateControlWindow(nullptr, &top), S_OK);
        // Starts as VARIANT_FALSE, so the check below passes only if Init writes VARIANT_TRUE.
        VARIANT_BOOL result = VARIANT_FALSE;
        control->Init(CComBSTR(L"{0C2D6F44-35A1-4E0B-9F7C-5A8E21B3D470}"),
                      CComBSTR(childaddr_test::FunctionCall(24).c_str()), dtm, &result);
        EXPECT_EQ(result, VARIANT_TRUE);
        // The DTM holds a reference to the control through its sink; dropping it here lets the
        // control go at the end of the block.
        dtm->sink.Release();
    }

    const auto texts = output.Texts();
    // Compares whole texts, so prefixes and line feeds have to match exactly.
    auto has = [&](const std::wstring& text) { return std::find(texts.begin(), texts.end(), text) != texts.end(); };
    EXPECT_TRUE(has(L"[ZEZ][QUINTDTM]Logging enabled in file " + module.SettingsPath() + L"\n"));
    EXPECT_TRUE(has(L"[ZEZ][QUINTDTM][DTM CORE][FDTXMLMsg::FDTXMLMsg] FDT1.2.1-specific extensions available\n"));
    EXPECT_TRUE(has(L"[ZEZ][QUINTDTM]CChildDtmList::detectChildDtms Called\n"));
    EXPECT_TRUE(has(L"CChildDtmList::detectChildDtms path=GRT1/CH0")) << "without a line feed";
    // 26 is the report for the first child, one above the 25 sent before the children.
    EXPECT_TRUE(has(L"[ZEZ][QUINTDTM]\nProgressEvent mit 26 Prozent\n\n"));
    EXPECT_TRUE(has(L"[ZEZ][QUINTDTM][CPQFDTDialogBase][Init] Called\n"));
    EXPECT_TRUE(has(L"[ZEZ][QUINTDTM][CPQFDTDialogBase][getFunctionID] Called\n"));
    EXPECT_TRUE(has(L"[ZEZ][QUINTDTM][DTM CORE][FDTXMLMsg::FDTXMLMsg] FDT1.2.1-specific extensions not available\n"));

    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(module.Path() / "LogFiles"))
        files.push_back(entry.path());
    // Both scans write to the same file, since they share one process and one logger.
    ASSERT_EQ(files.size(), 1u);
    const std::string name = files[0].filename().string();
    EXPECT_TRUE(std::regex_match(name, std::regex(R"(QUINTDTM \d{4}-\d\d-\d\d \d\d_\d\d_\d\d\.\d{3}\.log)"))) << name;
    // Binary mode keeps the carriage returns that the searches below look for.
    std::ifstream in(files[0], std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    // The "<" after the line break shows that the document itself follows its heading directly.
    EXPECT_NE(content.str().find(" CHILD  paramDoc ]\r\n<"), std::string::npos);
    EXPECT_NE(content.str().find(" CHILD  childList ]\r\n<"), std::string::npos);
    EXPECT_NE(content.str().find(" CHILD  Childpara getDtmParameter]\r\n<"), std::string::npos);
}
