// Private-profile (INI) files: the platform's rules for defaults, names,
// trimming and writing, as a table of lookups on one file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/win/CodePage.h"
#include "platform/win/Path.h"
#include "platform/win/Profile.h"

namespace {

// Gives each test a folder of its own, so that the INI files of one test cannot change the lookups
// of another. The helpers take bare file names and put them into that folder. PathOf() gives the
// form the profile calls take, while WriteBytes() and ReadBytes() go round those calls and see the
// raw bytes.
class ProfileFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The test's name is part of the folder's name, so two tests of one run do not meet in the
        // same folder.
        m_folder = std::filesystem::temp_directory_path() /
                   ("zv7-profile-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // An existing folder is no error here, so files left by a run that was broken off would
        // still be in it.
        std::filesystem::create_directories(m_folder);
    }
    // The framework calls this after a failed ASSERT as well, so the folder goes in that case too.
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    // The path as the system's code writes it, with backslashes.
    std::wstring PathOf(const std::string& name) const { return zv7::win::FromNativePath((m_folder / name).string()); }
    void WriteBytes(const std::string& name, const std::string& bytes) const
    {
        // The temporary stream is closed at the end of this statement, so the bytes are in the
        // file before the next profile call reads it. Binary mode keeps "\r\n" and "\n" as given.
        std::ofstream(m_folder / name, std::ios::binary) << bytes;
    }
    // A file that cannot be opened gives an empty string, the same as an empty file.
    std::string ReadBytes(const std::string& name) const
    {
        std::ifstream in(m_folder / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Looks one value up and also checks the returned length: it must count the characters without
    // the terminator. The default text "DEFAULT" occurs nowhere in kSettings, so a result of that
    // text shows that nothing was found.
    static std::wstring Get(const std::wstring& file, const wchar_t* section, const wchar_t* key,
                            const wchar_t* fallback = L"DEFAULT")
    {
        wchar_t buffer[260];
        // The size is given in characters, not bytes.
        const DWORD length = GetPrivateProfileStringW(section, key, fallback, buffer, 260, file.c_str());
        EXPECT_EQ(length, std::wcslen(buffer));
        return buffer;
    }

    std::filesystem::path m_folder;
};

// One file for both the text and the number lookups. It holds two sections of the same name and
// two keys that differ only in case, so that each lookup also shows which of the duplicates
// counts.
const char kSettings[] = "; settings of the DTMs\r\n"
                         "Key before any section=ignored\r\n"
                         "[ZV7 KPX]\r\n"
                         "Debugview=On\r\n"
                         "  Debugging   =   Off   \r\n"
                         "Resize=\r\n"
                         "Quoted=\"  spaced value  \"\r\n"
                         "Single='x'\r\n"
                         "Inline=On ; not a comment\r\n"
                         "NoEquals\r\n"
                         "Twice=first\r\n"
                         "twice=second\r\n"
                         "\r\n"
                         "[  zv7 dtm ethernet port settings ]\r\n"
                         "SB_Port=50010\r\n"
                         "HART_Port=  0x10 \r\n"
                         "Negative=-5\r\n"
                         "Text=abc\r\n"
                         "Mixed=12abc\r\n"
                         "[ZV7 KPX]\r\n"
                         "Debugview=from the second section\r\n";

}  // namespace

TEST_F(ProfileFile, LookupsFollowThePlatformRules)
{
    WriteBytes("DebugSetting.ini", kSettings);
    const std::wstring file = PathOf("DebugSetting.ini");
    // One row is one lookup. Rows that expect L"" prove that the key was found, since a key not
    // found would give "DEFAULT".
    struct Case {
        const wchar_t* section;
        const wchar_t* key;
        const wchar_t* expected;
        const char* why;
    } cases[] = {
        {L"ZV7 KPX", L"Debugview", L"On", "plain value"},
        {L"zv7 kpx", L"DEBUGVIEW", L"On", "names compare without case"},
        {L"ZV7 KPX", L"Debugging", L"Off", "key and value trimmed"},
        {L"ZV7 KPX", L"Resize", L"", "present key with empty value is empty, not the default"},
        {L"ZV7 KPX", L"Quoted", L"  spaced value  ", "one pair of quotes removed"},
        {L"ZV7 KPX", L"Single", L"x", "single quotes too"},
        {L"ZV7 KPX", L"Inline", L"On ; not a comment", "no inline comments"},
        {L"ZV7 KPX", L"NoEquals", L"", "a line without '=' is a key without value"},
        {L"ZV7 KPX", L"Twice", L"first", "first duplicate key counts"},
        {L"ZV7 KPX", L"Missing", L"DEFAULT", "missing key gives the default"},
        {L"No Such Section", L"Debugview", L"DEFAULT", "missing section gives the default"},
        {L"ZV7 DTM Ethernet Port Settings", L"SB_Port", L"50010", "section name trimmed and without case"},
        {L"ZV7 KPX", L"Key before any section", L"DEFAULT", "lines before the first section belong to none"},
        {L"ZV7 KPX", L"; settings of the DTMs", L"DEFAULT", "comment lines are no keys"},
    };
    for (const Case& c : cases) {
        // The reason is printed on failure, as the line number is the same for all rows.
        EXPECT_EQ(Get(file, c.section, c.key), c.expected) << c.why;
    }
}

TEST_F(ProfileFile, MissingFileGivesTheDefaultAndNullDefaultIsEmpty)
{
    const std::wstring file = PathOf("NoSuchFile.ini");
    EXPECT_EQ(Get(file, L"S", L"K", L"On"), L"On");
    // A null default must come back as an empty string, with length 0 in the check inside Get().
    EXPECT_EQ(Get(file, L"S", L"K", nullptr), L"");
    // Blanks at the end of the default are cut, so a caller cannot pass them through it.
    EXPECT_EQ(Get(file, L"S", L"K", L"trailing blanks   "), L"trailing blanks");
    EXPECT_EQ(GetPrivateProfileIntW(L"S", L"K", 50000, file.c_str()), 50000u);
}

TEST_F(ProfileFile, NumbersParseAsThePlatformDoes)
{
    WriteBytes("PortSetting.ini", kSettings);
    const std::wstring file = PathOf("PortSetting.ini");
    const wchar_t* section = L"ZV7 DTM Ethernet Port Settings";
    EXPECT_EQ(GetPrivateProfileIntW(section, L"SB_Port", 50000, file.c_str()), 50010u);
    // The value is "0x10" between blanks: the blanks are skipped and the prefix makes it
    // hexadecimal, 1 * 16 + 0 = 16.
    EXPECT_EQ(GetPrivateProfileIntW(section, L"HART_Port", 50001, file.c_str()), 16u);
    // The result is unsigned, so -5 comes back as 4294967291 and the caller has to cast it.
    EXPECT_EQ(GetPrivateProfileIntW(section, L"Negative", 1, file.c_str()), static_cast<UINT>(-5));
    // A present value without leading digits gives 0, not the default of 7. Only a missing key or
    // an empty value gives the default.
    EXPECT_EQ(GetPrivateProfileIntW(section, L"Text", 7, file.c_str()), 0u);
    // Reading stops at the first character that is no digit: "12abc" gives 12.
    EXPECT_EQ(GetPrivateProfileIntW(section, L"Mixed", 7, file.c_str()), 12u);
    EXPECT_EQ(GetPrivateProfileIntW(section, L"Missing", 50001, file.c_str()), 50001u);
    EXPECT_EQ(GetPrivateProfileIntW(L"ZV7 KPX", L"Resize", 9, file.c_str()), 9u) << "empty value gives the default";
}

TEST_F(ProfileFile, TooSmallBufferGetsTheCutTerminatedValue)
{
    WriteBytes("a.ini", "[S]\nK=abcdef\n");
    const std::wstring file = PathOf("a.ini");
    // Filled with 'x' so that an element left unwritten shows in the comparison.
    wchar_t buffer[4] = {L'x', L'x', L'x', L'x'};
    // Four elements hold three characters and the terminator, so "abcdef" is cut to "abc" and the
    // result is the size less one, 3.
    EXPECT_EQ(GetPrivateProfileStringW(L"S", L"K", L"", buffer, 4, file.c_str()), 3u);
    EXPECT_EQ(std::wstring(buffer), L"abc");
}

TEST_F(ProfileFile, NullSectionOrKeyListsNames)
{
    WriteBytes("a.ini", "[One]\nA=1\nB=2\n[Two]\nC=3\n");
    const std::wstring file = PathOf("a.ini");
    wchar_t buffer[64];
    DWORD length = GetPrivateProfileStringW(nullptr, nullptr, L"", buffer, 64, file.c_str());
    // The returned length counts the terminator of each name but not the last one: "One" and "Two"
    // give 4 + 4 = 8, and length + 1 takes in the ninth character. The expected text needs its
    // explicit size, or it would end at the first null.
    EXPECT_EQ(std::wstring(buffer, length + 1), std::wstring(L"One\0Two\0\0", 9))
        << "each name terminated, then one more";
    // With a section but no key, the keys of that section are listed; "one" finds "[One]".
    length = GetPrivateProfileStringW(L"one", nullptr, L"", buffer, 64, file.c_str());
    EXPECT_EQ(std::wstring(buffer, length + 1), std::wstring(L"A\0B\0\0", 5));
}

TEST_F(ProfileFile, WritingCreatesReplacesAndRemoves)
{
    const std::wstring file = PathOf("w.ini");
    ASSERT_TRUE(WritePrivateProfileStringW(L"Section", L"Key", L"one", file.c_str()));
    EXPECT_EQ(ReadBytes("w.ini"), "[Section]\nKey=one\n");
    // The names match without case, so the line is replaced, not added. The key takes the new
    // spelling "KEY", while the section header keeps its old one.
    ASSERT_TRUE(WritePrivateProfileStringW(L"section", L"KEY", L"two", file.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringW(L"Section", L"Other", L"x", file.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringW(L"Second", L"Z", L"9", file.c_str()));
    // A new section goes to the end, set off by one blank line.
    EXPECT_EQ(ReadBytes("w.ini"), "[Section]\nKEY=two\nOther=x\n\n[Second]\nZ=9\n");
    // A null value removes the key's line and leaves the rest of the section.
    ASSERT_TRUE(WritePrivateProfileStringW(L"Section", L"Key", nullptr, file.c_str()));
    EXPECT_EQ(Get(file, L"Section", L"Key"), L"DEFAULT");
    EXPECT_EQ(Get(file, L"Section", L"Other"), L"x");
    // A null key removes the whole section with the blank line after it, so "[Second]" moves to
    // the top.
    ASSERT_TRUE(WritePrivateProfileStringW(L"Section", nullptr, nullptr, file.c_str()));
    EXPECT_EQ(ReadBytes("w.ini"), "[Second]\nZ=9\n");
}

TEST_F(ProfileFile, WritingKeepsOtherLinesLineEndsAndEncoding)
{
    WriteBytes("w.ini", "; comment\r\n[S]\r\nA=1\r\n\r\n[T]\r\nB=\xE4\r\n");  // B = a-umlaut in Windows-1252
    const std::wstring file = PathOf("w.ini");
    // The byte E4 followed by a line end is no valid UTF-8 sequence, which makes the whole file
    // Windows-1252.
    EXPECT_EQ(Get(file, L"T", L"B"), L"\u00E4") << "not UTF-8, so read as Windows-1252";
    ASSERT_TRUE(WritePrivateProfileStringW(L"S", L"C", L"\u00F6", file.c_str()));
    // The new key stands after the last key of its section and before the blank line. It takes the
    // file's "\r\n", and its o-umlaut is written as the single byte F6.
    EXPECT_EQ(ReadBytes("w.ini"), "; comment\r\n[S]\r\nA=1\r\nC=\xF6\r\n\r\n[T]\r\nB=\xE4\r\n");
}

TEST_F(ProfileFile, Utf8FilesAreReadAsUtf8WithOrWithoutByteOrderMark)
{
    // The first three bytes are the mark. They must be skipped, or the first line would not begin
    // with '[' and the section would not be found.
    WriteBytes("u.ini", "\xEF\xBB\xBF[S]\nK=\xC3\xA4\xE2\x82\xAC\n");
    EXPECT_EQ(Get(PathOf("u.ini"), L"S", L"K"), L"\u00E4\u20AC");
    // Without the mark, the valid sequence C3 A4 alone must be enough to choose UTF-8.
    WriteBytes("v.ini", "[S]\nK=\xC3\xA4\n");
    EXPECT_EQ(Get(PathOf("v.ini"), L"S", L"K"), L"\u00E4");
}

TEST_F(ProfileFile, WritingIntoAMissingFolderFails)
{
    // The folder "missing" is not made by the test; the write has to report failure.
    const std::wstring file = PathOf("missing\\w.ini");
    EXPECT_FALSE(WritePrivateProfileStringW(L"S", L"K", L"V", file.c_str()));
}
