// Module file names, paths, the temp folder, local time, files and the
// debug output.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/win/Win32.h"

// Checks module handles and names, path forms, time conversion, file calls and the debug output
// against the real system. The two functions declared here come from a shared library of its own,
// so the tests can tell that library's module from the program's. File tests build their paths
// with std::filesystem and turn them into backslash form with Native before each Win32-style call.
// Results are compared both through return values and through GetLastError, which has to be read
// right after the failing call.
extern "C" HMODULE Zv7TestModuleHandle();
extern "C" int Zv7TestModuleFunction();

namespace {
std::wstring Native(const std::filesystem::path& p)
{
    return zv7::win::FromNativePath(p.string());
}
}  // namespace

TEST(Module, LibraryAsksForItsOwnModuleAndGetsItsFileWithBackslashes)
{
    HMODULE fromInside = Zv7TestModuleHandle();
    ASSERT_NE(fromInside, nullptr);
    HMODULE fromAddress = nullptr;
    // The flag makes the second argument an address inside the module and not a name, hence the
    // cast of a function pointer.
    ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                                   reinterpret_cast<LPCWSTR>(&Zv7TestModuleFunction), &fromAddress));
    EXPECT_EQ(fromAddress, fromInside);
    wchar_t name[MAX_PATH];
    const DWORD length = GetModuleFileNameW(fromInside, name, MAX_PATH);
    ASSERT_GT(length, 0u);
    const std::wstring path(name, length);
    EXPECT_EQ(path.substr(path.find_last_of(L'\\') + 1), L"libplatform_win_test_module.so");
    EXPECT_EQ(path.front(), L'\\') << "absolute, in backslash form";
    EXPECT_EQ(GetModuleHandleW(L"libplatform_win_test_module.so"), fromInside);
}

TEST(Module, ProgramIsTheNullModuleAndOwnsItsCode)
{
    wchar_t name[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(nullptr, name, MAX_PATH), 0u);
    // /proc/self/exe is a link to the running program, and canonical follows it to the real file.
    EXPECT_EQ(std::wstring(name), Native(std::filesystem::canonical("/proc/self/exe")));
    EXPECT_EQ(Zv7ThisModule(), GetModuleHandleW(nullptr));
    EXPECT_NE(Zv7ThisModule(), Zv7TestModuleHandle());
    wchar_t small[4];
    // Four places hold three characters and the terminator. The call returns the buffer size, 4,
    // and the error code tells that the name was cut.
    EXPECT_EQ(GetModuleFileNameW(nullptr, small, 4), 4u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(std::wstring(small).size(), 3u);
}

TEST(Module, NoModuleCarriesVersionInformation)
{
    // Starts at 1, so the 0 found afterwards must have been written by the call.
    DWORD handle = 1;
    EXPECT_EQ(GetFileVersionInfoSizeW(L"\\usr\\lib\\x.so", &handle), 0u);
    EXPECT_EQ(handle, 0u);
}

TEST(Paths, TempFolderEndsWithABackslashAndFullPathsResolveDots)
{
    wchar_t temp[MAX_PATH];
    const DWORD length = GetTempPathW(MAX_PATH, temp);
    ASSERT_GT(length, 0u);
    EXPECT_EQ(temp[length - 1], L'\\');
    // The length leaves out the terminator, so the size needed is one more: a folder of 5
    // characters needs 6.
    EXPECT_EQ(GetTempPathW(1, temp), length + 1) << "too small gives the size needed";
    wchar_t full[MAX_PATH];
    LPWSTR filePart = nullptr;
    // The part \b\.. cancels itself out and \. adds nothing, which leaves \a\c\d.ini.
    ASSERT_GT(GetFullPathNameW(L"\\a\\b\\..\\c\\.\\d.ini", MAX_PATH, full, &filePart), 0u);
    EXPECT_EQ(std::wstring(full), L"\\a\\c\\d.ini");
    ASSERT_NE(filePart, nullptr);
    // filePart points into the buffer full, at the last name, and is valid only as long as that
    // buffer.
    EXPECT_EQ(std::wstring(filePart), L"d.ini");
    EXPECT_EQ(zv7::win::ToNativePath(L"\\tmp\\x y\\\u00E4.txt"), "/tmp/x y/\xC3\xA4.txt");
}

TEST(Clock, LocalTimeHasPlausibleFieldsAndFileTimesConvert)
{
    SYSTEMTIME now{};
    GetLocalTime(&now);
    EXPECT_GE(now.wYear, 2024);
    EXPECT_GE(now.wMonth, 1);
    EXPECT_LE(now.wMonth, 12);
    EXPECT_LE(now.wMilliseconds, 999);
    // The third field is the day of the week. It is passed as 0 although the date is a Thursday;
    // the way back works out 4 from the date itself.
    SYSTEMTIME march{2009, 3, 0, 5, 7, 8, 9, 45};
    FILETIME file{};
    ASSERT_TRUE(SystemTimeToFileTime(&march, &file));
    SYSTEMTIME back{};
    ASSERT_TRUE(FileTimeToSystemTime(&file, &back));
    EXPECT_EQ(back.wYear, 2009);
    EXPECT_EQ(back.wMonth, 3);
    EXPECT_EQ(back.wDay, 5);
    EXPECT_EQ(back.wDayOfWeek, 4) << "a Thursday";
    EXPECT_EQ(back.wHour, 7);
    EXPECT_EQ(back.wMilliseconds, 45);
}

TEST(Files, AttributesCopyDeleteAndFolders)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("zv7-files-" + std::to_string(::getpid()));
    // The name holds the process id, so parallel runs stay apart; this removes what an earlier
    // process with the same id may have left.
    std::filesystem::remove_all(folder);
    EXPECT_EQ(GetFileAttributesW(Native(folder).c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    ASSERT_TRUE(CreateDirectoryW(Native(folder).c_str(), nullptr));
    EXPECT_FALSE(CreateDirectoryW(Native(folder).c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // The parent folder a is missing, which gives a different error from a folder that already
    // exists.
    EXPECT_FALSE(CreateDirectoryW(Native(folder / "a" / "b").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_TRUE(GetFileAttributesW(Native(folder).c_str()) & FILE_ATTRIBUTE_DIRECTORY);
    // The temporary stream closes at the end of the statement, so all 5 bytes are written before
    // the size is read.
    std::ofstream(folder / "src.txt") << "12345";
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ASSERT_TRUE(GetFileAttributesExW(Native(folder / "src.txt").c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(data.nFileSizeLow, 5u);
    // The last argument tells whether an existing target is an error: FALSE copies, and TRUE then
    // fails because dst.txt is there.
    EXPECT_TRUE(CopyFileW(Native(folder / "src.txt").c_str(), Native(folder / "dst.txt").c_str(), FALSE));
    EXPECT_FALSE(CopyFileW(Native(folder / "src.txt").c_str(), Native(folder / "dst.txt").c_str(), TRUE));
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    std::ofstream(folder / "empty.txt").close();
    // A file without content has nothing to transfer, and the copy must still count as a success.
    EXPECT_TRUE(CopyFileW(Native(folder / "empty.txt").c_str(), Native(folder / "empty2.txt").c_str(), FALSE));
    EXPECT_TRUE(PathFileExistsW(Native(folder / "dst.txt").c_str()));
    EXPECT_TRUE(DeleteFileW(Native(folder / "dst.txt").c_str()));
    EXPECT_FALSE(PathFileExistsW(Native(folder / "dst.txt").c_str()));
    std::filesystem::remove_all(folder);
}

TEST(DebugOutput, CaptureReceivesTextsOfEveryThreadAndAnsiTextIsConverted)
{
    zv7::win::CDebugOutputCapture capture;
    OutputDebugStringW(L"[Brenk][ZV7 KPX]wide \u20AC\n");
    // Byte 0x80 is the euro sign in Windows-1252, so it must arrive as U+20AC.
    OutputDebugStringA("narrow \x80\n");
    // Joined before the texts are read, which fixes the order of the three entries.
    std::thread([] { OutputDebugStringW(L"other thread\n"); }).join();
    const std::vector<std::wstring> texts = capture.Texts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], L"[Brenk][ZV7 KPX]wide \u20AC\n");
    EXPECT_EQ(texts[1], L"narrow \u20AC\n");
    EXPECT_EQ(texts[2], L"other thread\n");
    EXPECT_EQ(capture.Text(), texts[0] + texts[1] + texts[2]);
}

TEST(DebugOutput, CapturesNestAndRestoreTheOuterOne)
{
    zv7::win::CDebugOutputCapture outer;
    {
        // While it lives, the inner capture receives the texts; at the end of its block the outer
        // one takes over again and never sees "inner".
        zv7::win::CDebugOutputCapture inner;
        OutputDebugStringW(L"inner");
        EXPECT_EQ(inner.Text(), L"inner");
    }
    OutputDebugStringW(L"outer");
    EXPECT_EQ(outer.Text(), L"outer");
}
