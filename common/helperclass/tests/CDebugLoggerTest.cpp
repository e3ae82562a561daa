/*
 * Checks the logger's switches, its debugger lines and its log files, along with the module path
 * and text helpers it is used with. The fixture sets the module path to a temporary folder, so the
 * logger looks there for DebugSetting.ini and LogFiles, and it captures the debugger output for
 * comparison. Reading a switch can itself write a line, so many tests read the switches first and
 * then clear the capture. The module path, the central module flag and the installed logger
 * outlast a single object, so tests that change them put them back.
 */
#include "common/helperclass/CDebugLogger.h"
#include "common/helperclass/ModuleIdentity.h"
#include "common/helperclass/TextFunctions.h"

#include "platform/win/CodePage.h"
#include "platform/win/DebugOutput.h"
#include "platform/win/Path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A module file in a folder of its own, and the debugger output captured.
class CDebugLoggerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::random_device random;
        // A random part in the name keeps runs at the same time from sharing settings and log
        // files.
        m_folder = fs::temp_directory_path() / ("zv7-logger-" + std::to_string(random()));
        fs::create_directories(m_folder);
        // Only the path matters: the module file itself is never created, and its folder is where
        // the logger looks.
        SetModuleFilePathForTesting(zv7::win::FromNativePath((m_folder / "ZV7KPX.so").string()));
    }
    void TearDown() override
    {
        // The empty path ends the override, so that later tests see the real module file again.
        SetModuleFilePathForTesting(L"");
        fs::remove_all(m_folder);
    }

    std::wstring Folder() const { return zv7::win::FromNativePath(m_folder.string()); }
    // As the logger names it.
    std::wstring SettingsPath() const { return zv7::win::Utf8ToWide((m_folder / "DebugSetting.ini").string()); }
    // The temporary stream is closed at the end of the statement, so the text is in the file
    // before a logger reads it.
    void WriteSettings(const std::string& text) const { std::ofstream(m_folder / "DebugSetting.ini") << text; }
    // LogFiles must exist, or the iterator throws.
    std::vector<fs::path> LogFiles() const
    {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(m_folder / "LogFiles"))
            files.push_back(entry.path());
        // Directory order is unspecified. The names carry date and time from the largest unit
        // down, so sorting them puts the oldest file first.
        std::sort(files.begin(), files.end());
        return files;
    }
    static std::string Read(const fs::path& file)
    {
        // Binary, so that the \r\n and single-byte characters of the entries reach the comparison
        // unchanged.
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fs::path m_folder;
    zv7::win::CDebugOutputCapture m_output;
};

TEST_F(CDebugLoggerTest, NoSettingsFileTurnsEverySwitchOnWithoutNamingAFile)
{
    CDebugLogger logger(L"Brenk", L"ZV7 KPX");
    EXPECT_TRUE(logger.IsDebugviewEnabled());
    EXPECT_TRUE(logger.IsDebuggingEnabled());
    EXPECT_TRUE(logger.IsResizeEnabled());
    EXPECT_TRUE(m_output.Texts().empty()) << "a file that was not read is not named";

    WriteSettings("[ZV7 GRT]\nDebugview=Off\n");
    // A new logger, because the first one has already read its switches and keeps what it found.
    CDebugLogger other(L"Brenk", L"ZV7 KPX");
    EXPECT_TRUE(other.IsDebugviewEnabled());
    EXPECT_TRUE(other.IsResizeEnabled());
    // Asked twice on purpose: the expected output has two lines for three calls, so the second
    // question is answered without reading the file again.
    EXPECT_TRUE(other.IsResizeEnabled());
    const std::wstring line = L"[Brenk][ZV7 KPX]Logging enabled in file " + SettingsPath() + L"\n";
    EXPECT_EQ((std::vector<std::wstring>{line, line}), m_output.Texts())
        << "a file without the module's section is read and named, once per switch";
    EXPECT_EQ(std::wstring::npos, line.find(L'\\'));
}

TEST_F(CDebugLoggerTest, SwitchIsOnOnlyForExactlyOn)
{
    // Covers the three ways to write a value: "on" differs in case and counts as off, an empty
    // value is off, and only "On" is on. The other module's section must not matter.
    WriteSettings("[ZV7 KPX]\nDebugview=on\nDebugging=\nResize=On\n[ZV7 GRT]\nDebugview=Off\n");
    CDebugLogger logger(L"Brenk", L"ZV7 KPX");
    EXPECT_FALSE(logger.IsDebugviewEnabled());
    EXPECT_FALSE(logger.IsDebuggingEnabled());
    EXPECT_TRUE(logger.IsResizeEnabled());
    EXPECT_EQ((std::vector<std::wstring>{
                  L"[Brenk][ZV7 KPX]Logging disabled in file " + SettingsPath() + L"\n",
                  L"[Brenk][ZV7 KPX]Logging enabled in file " + SettingsPath() + L"\n",
              }),
              m_output.Texts())
        << "an empty value turns the switch off without a line";

    // With Debugview off, none of the four ways to log may reach the debugger.
    m_output.Clear();
    logger.Log(L"not shown");
    logger.LogWide(L"not shown");
    logger.LogCategory(L"a", L"b", L"not shown");
    logger.LogFormatA("%s", L"not shown");
    EXPECT_TRUE(m_output.Texts().empty());
}

// A deliverable whose logging is off unless asked for, without the "Resize"
// switch, and whose narrow lines run on into the next output.
TEST_F(CDebugLoggerTest, SettingsOfAQuietDeliverable)
{
    // The first value is the one taken for a switch that the settings do not name, so here a
    // missing file or key means off.
    const CDebugLoggerSettings quiet{L"Off", false, false, false};
    {
        CDebugLogger logger(L"ZEZ", L"QUINTDTM", quiet);
        EXPECT_FALSE(logger.IsDebugviewEnabled());
        EXPECT_FALSE(logger.IsDebuggingEnabled());
        EXPECT_FALSE(logger.IsResizeEnabled());
        EXPECT_TRUE(m_output.Texts().empty()) << "no file, and Resize is never read";
    }
    WriteSettings("[QUINTDTM]\nDebugview=On\nResize=On\n");
    CDebugLogger logger(L"ZEZ", L"QUINTDTM", quiet);
    // Resize=On stands in the file, yet the answer is no, and no line for it appears in the
    // expected output.
    EXPECT_FALSE(logger.IsResizeEnabled());
    // Debugging is not in the section, so the default applies and gives the "disabled" line. It is
    // asked before Debugview, which fixes the order of the two lines.
    EXPECT_FALSE(logger.IsDebuggingEnabled());
    logger.IsDebugviewEnabled();
    const std::wstring disabled = L"[ZEZ][QUINTDTM]Logging disabled in file " + SettingsPath() + L"\n";
    const std::wstring enabled = L"[ZEZ][QUINTDTM]Logging enabled in file " + SettingsPath() + L"\n";
    EXPECT_EQ((std::vector<std::wstring>{disabled, enabled}), m_output.Texts());
    m_output.Clear();
    const std::wstring longPath(400, L'p');
    logger.LogFormatA("path=%s", longPath.c_str());
    logger.LogCategory(L"CPQFDTDialogBase", L"Init", L"Called");
    // The narrow line has neither prefix nor line break and keeps all 400 characters; the category
    // line has both.
    EXPECT_EQ((std::vector<std::wstring>{L"path=" + longPath, L"[ZEZ][QUINTDTM][CPQFDTDialogBase][Init] Called\n"}),
              m_output.Texts());
}

TEST_F(CDebugLoggerTest, UnknownModuleFolderLeavesSwitchesOff)
{
    // A bare file name has no folder to look in. That differs from a known folder without a
    // settings file, where the same logger has its switches on.
    SetModuleFilePathForTesting(L"ZV7KPX.so");
    CDebugLogger logger(L"Brenk", L"ZV7 KPX");
    EXPECT_FALSE(logger.IsDebugviewEnabled());
    EXPECT_TRUE(m_output.Texts().empty());
}

TEST_F(CDebugLoggerTest, LineFormsOfTheDebuggerOutput)
{
    WriteSettings("[ZV7 KPX]\nDebugview=On\n");
    CDebugLogger logger(L"Brenk", L"ZV7 KPX");
    // Reads the switch now, so that its own line is written before the capture is cleared.
    logger.IsDebugviewEnabled();
    m_output.Clear();
    logger.Log(L"[DTM CORE][CConnectionPool::OnAbortToAll] Called \u00e4\u20ac\u4e2d");
    logger.LogWide(L"wide \u4e2d");
    logger.LogCategory(L"first", L"second", L"message");
    logger.LogFormat(L"first", L"second", L"value %s, 100%% and %d stays", L"42");
    logger.LogFormatA("Slot %s: %x", L"3");
    EXPECT_EQ((std::vector<std::wstring>{
                  L"[Brenk][ZV7 KPX][DTM CORE][CConnectionPool::OnAbortToAll] Called \u00e4\u20ac \n",
                  L"[Brenk][ZV7 KPX]wide \u4e2d\n",
                  L"[Brenk][ZV7 KPX][first][second] message\n",
                  L"[Brenk][ZV7 KPX][first][second] value 42, 100% and %d stays\n",
                  L"Slot 3: %x\n",
              }),
              m_output.Texts());
}

TEST_F(CDebugLoggerTest, LongLinesAreCutAtTheBuffer)
{
    CDebugLogger logger(L"Brenk", L"ZV7 KPX");
    logger.IsDebugviewEnabled();
    m_output.Clear();
    logger.LogWide(std::wstring(200000, L'x').c_str());
    logger.Log(CComBSTR(std::wstring(200000, L'y')));
    const auto texts = m_output.Texts();
    ASSERT_EQ(2u, texts.size());
    // For LogWide the limit covers the whole line including the prefix, with one place left for
    // the terminator.
    EXPECT_EQ(CDebugLogger::LineBufferSize - 1, texts[0].size());
    // Log cuts the text before it adds prefix and line break, so both survive even on a line that
    // is too long.
    EXPECT_EQ(L"[Brenk][ZV7 KPX]" + std::wstring(CDebugLogger::LogTextBufferSize - 1, L'y') + L"\n", texts[1]);
}

// Head: stem, side word ("CHILD " or "PARENT"), second text, first text,
// each after one blank.
TEST_F(CDebugLoggerTest, EntriesGoIntoOneLogFileInTheirLayout)
{
    // The logger writes into this folder but does not create it.
    fs::create_directory(m_folder / "LogFiles");
    CDebugLogger logger(L"Brenk", L"ZV7 KPX");
    logger.LogXml(L"Invoke", L"ConnectRequest", L"<FDT>\u00e4</FDT>", true);
    // Empty texts still get their blank, which is why the head ends in "PARENT  ]" with two
    // blanks.
    logger.LogXml(L"", L"", L"<FDT/>", false);

    const auto files = LogFiles();
    ASSERT_EQ(1u, files.size());
    const std::string name = files[0].filename().string();
    const std::regex stemForm(R"(ZV7 KPX \d{4}-\d\d-\d\d \d\d_\d\d_\d\d\.\d{3})");
    ASSERT_TRUE(std::regex_match(name, std::regex(R"(ZV7 KPX \d{4}-\d\d-\d\d \d\d_\d\d_\d\d\.\d{3}\.log)"))) << name;

    // \xE4 is one byte, so the document is written in a single-byte code page and not as UTF-8.
    // The two stems are captured separately, since each entry may have its own time.
    const std::regex layout("\r\n\\[(ZV7 KPX [^\\]]+) CHILD  ConnectRequest Invoke\\]\r\n<FDT>\xE4</FDT>"
                            "\r\n\\[(ZV7 KPX [^\\]]+) PARENT  \\]\r\n<FDT/>");
    std::smatch parts;
    const std::string content = Read(files[0]);
    ASSERT_TRUE(std::regex_match(content, parts, layout)) << content;
    EXPECT_TRUE(std::regex_match(parts[1].str(), stemForm));
}

TEST_F(CDebugLoggerTest, FilePastOneMillionBytesIsFollowedByANewFile)
{
    fs::create_directory(m_folder / "LogFiles");
    CDebugLogger logger(L"Brenk", L"ZV7 KPX");
    // Together with the heads and the short second entry, 999000 characters stay within the limit.
    // The 2000 that follow take the file to more than 1001000 bytes.
    logger.LogXml(L"a", L"b", CComBSTR(std::wstring(999000, L'x')), false);
    logger.LogXml(L"a", L"b", L"<second/>", false);
    ASSERT_EQ(1u, LogFiles().size()) << "still at or below 1000000 bytes";
    logger.LogXml(L"a", L"b", CComBSTR(std::wstring(2000, L'y')), false);
    // The size is checked before an entry is written, so the one that crosses the limit still goes
    // into the old file and only the next opens a new one.
    ASSERT_EQ(1u, LogFiles().size());
    EXPECT_GT(fs::file_size(LogFiles()[0]), CDebugLogger::MaxLogFileSize);

    // The new file is named after the time of its first entry; make sure that
    // differs from the first file's name.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    logger.LogXml(L"a", L"b", L"<third/>", false);
    const auto files = LogFiles();
    ASSERT_EQ(2u, files.size());
    EXPECT_NE(std::string::npos, Read(files[1]).find("<third/>"));
}

TEST_F(CDebugLoggerTest, WithoutLogFilesFolderEntriesAreLostAndNoFolderIsCreated)
{
    CDebugLogger logger(L"Brenk", L"ZV7 KPX");
    logger.IsDebuggingEnabled();
    m_output.Clear();
    logger.LogXml(L"a", L"b", L"<FDT/>", false);
    EXPECT_FALSE(fs::exists(m_folder / "LogFiles"));
    ASSERT_EQ(1u, m_output.Texts().size());
    const std::wstring error = m_output.Texts()[0];
    EXPECT_EQ(0u, error.find(L"\nERROR in sourcefile: ")) << error;
    // The file is named by its full path with backslashes, so the message shows where the logger
    // tried to write.
    EXPECT_NE(std::wstring::npos, error.find(L"\nCould not write file: " + Folder() + L"\\LogFiles\\ZV7 KPX "));
    EXPECT_NE(std::wstring::npos, error.find(L"\nErrorCode: 3\n")) << "path not found";
}

TEST_F(CDebugLoggerTest, EmptyDocumentIsRefusedWithErrorLine)
{
    CDebugLogger logger(L"Brenk", L"ZV7 KPX");
    // The folder exists and the file could have been created, so its absence below shows that the
    // refusal comes before the file is opened.
    EXPECT_FALSE(logger.AppendToFile((Folder() + L"\\x.log").c_str(), CComBSTR()));
    EXPECT_NE(std::wstring::npos, m_output.Text().find(L"Error: Trying to write empty XML Document!\n"));
    EXPECT_FALSE(fs::exists(m_folder / "x.log"));
}

TEST_F(CDebugLoggerTest, ModuleFolderIsFoundBesideTheModuleFile)
{
    EXPECT_EQ(Folder() + L"\\", GetModuleFolderPath().ToWString());
    CDebugLogger logger(L"Brenk", L"ZV7 KPX");
    wchar_t folder[MAX_PATH];
    // This form leaves out the final backslash that GetModuleFolderPath keeps, so callers have to
    // add their own separator.
    ASSERT_TRUE(logger.GetModuleFolder(folder, MAX_PATH));
    EXPECT_EQ(Folder(), folder);
}

TEST(ModuleIdentityTest, CentralModuleIsWhatTheDeliverableSetsNotItsPath)
{
    // The path names one module while the flag says no, which shows that the file name has no
    // influence.
    SetModuleFilePathForTesting(L"\\opt\\KPX\\ZV7GRT.so");
    EXPECT_FALSE(IsCentralModuleDtm());
    SetCentralModuleDtm(true);
    EXPECT_TRUE(IsCentralModuleDtm());
    SetCentralModuleDtm(false);
    SetModuleFilePathForTesting(L"");
}

TEST(ModuleIdentityTest, RealModuleFileIsThisProgram)
{
    // Relies on the override being empty, which the other tests see to when they end.
    const std::wstring file = GetModuleFilePath().ToWString();
    EXPECT_NE(std::wstring::npos, file.find(L"CDebugLoggerTest")) << std::string(file.begin(), file.end());
}

TEST(ModuleIdentityTest, CombinePathJoinsWithOneBackslash)
{
    struct Case {
        const wchar_t* folder;
        const wchar_t* joined;
    } cases[] = {
        {L"", L".\\DebugSetting.ini"},
        {L"\\opt\\zv7", L"\\opt\\zv7\\DebugSetting.ini"},
        {L"\\opt\\zv7\\", L"\\opt\\zv7\\DebugSetting.ini"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.joined, CombinePath(c.folder, L"DebugSetting.ini").ToWString());
}

TEST(TextFunctionsTest, BSTRToCharNeedsRoomForEveryCharacterAndTheTerminator)
{
    CComBSTR text(L"K\u00e4se");
    char buffer[8] = "xxxxxxx";
    // Four characters and the terminator need exactly 5 places.
    EXPECT_TRUE(BSTRToChar(text.m_str, buffer, 5));
    EXPECT_STREQ("K\xE4se", buffer);
    // One place short: the call fails and leaves an empty string, not a cut one or the earlier
    // content.
    EXPECT_FALSE(BSTRToChar(text.m_str, buffer, 4));
    EXPECT_STREQ("", buffer);
    BSTR none = nullptr;
    EXPECT_FALSE(BSTRToChar(none, buffer, 8));
}

TEST(TextFunctionsTest, IsEqualNoCase)
{
    EXPECT_TRUE(IsEqualNoCase(L"PlanningEngineer", L"planningengineer"));
    // Both words have eight letters, so the difference has to be found in the letters and not in
    // the length.
    EXPECT_FALSE(IsEqualNoCase(L"operator", L"observer"));
}

}  // namespace

namespace {

TEST(ModuleLoggerTest, InstalledLoggerServesSharedCodeUntilItIsDestroyed)
{
    // The logger that serves before anything is installed, kept to compare with at the end.
    CDebugLogger& standIn = GetModuleLogger();
    {
        CDebugLogger deliverable(L"Brenk", L"ZV7 GRT");
        SetModuleLogger(&deliverable);
        EXPECT_EQ(&deliverable, &GetModuleLogger());
    }
    // The installed logger left its scope above, and its destruction alone brought the earlier one
    // back, so shared code is not left with a dangling reference.
    EXPECT_EQ(&standIn, &GetModuleLogger());
}

}  // namespace
