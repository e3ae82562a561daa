// The library file's folder, version and date, and the GSD file read as text.
#include "common/helperclass/ModuleIdentity.h"
#include "dtmcore/CGSDLoader.h"
#include "dtmcore/ModuleFileInformation.h"
#include "platform/com/Bstr.h"
#include "platform/win/Path.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>

namespace {

namespace fs = std::filesystem;

// A folder that lives as long as the test's scope. The random number in its name keeps test
// programs that run side by side out of each other's files.
class TemporaryFolder {
public:
    TemporaryFolder()
    {
        std::random_device random;
        path = fs::temp_directory_path() / ("zv7-dtmcore-" + std::to_string(random()));
        fs::create_directories(path);
    }
    ~TemporaryFolder()
    {
        // The overload with an error code does not throw for file system errors, which matters
        // because an exception leaving a destructor ends the program.
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    fs::path Write(const std::string& name, const std::string& bytes) const
    {
        // Binary mode keeps CR LF and the bytes above 0x7F as given. The stream is a temporary, so
        // the file is flushed and closed before its path is returned.
        std::ofstream(path / name, std::ios::binary) << bytes;
        return path / name;
    }
    fs::path path;
};

std::wstring Windows(const fs::path& path)
{
    return zv7::win::FromNativePath(path.string());
}

struct ReadTexts {
    std::wstring version;
    std::wstring date;
};

// Copies both texts before freeing them, since the BSTRs belong to the caller of
// GetModuleVersionAndDate.
ReadTexts VersionAndDate()
{
    BSTR version = nullptr;
    BSTR date = nullptr;
    EXPECT_EQ(S_OK, GetModuleVersionAndDate(&version, &date));
    ReadTexts texts{version, date};
    SysFreeString(version);
    SysFreeString(date);
    return texts;
}

// Module path and version are set through free functions and outlast the test, so both are put
// back at its end. The date follows the file's last write, while the version stays the default
// until one is set.
TEST(ModuleFileInformation, LibraryDateIsTheUtcDayOfItsLastWrite)
{
    TemporaryFolder folder;
    const fs::path library = folder.Write("libZV7KPX.so", "library");
    // 2009-03-05 23:30 UTC: a local clock east of UTC would already show the 6th.
    const std::chrono::sys_seconds written =
        std::chrono::sys_days{std::chrono::year{2009} / 3 / 5} + std::chrono::hours{23} + std::chrono::minutes{30};
    fs::last_write_time(library, std::chrono::file_clock::from_sys(written));
    SetModuleFilePathForTesting(Windows(library));

    EXPECT_EQ(L"2009-03-05", VersionAndDate().date);
    EXPECT_EQ(DefaultModuleVersion, VersionAndDate().version);
    SetModuleFileVersion(L"1.2.3.4");
    EXPECT_EQ(L"1.2.3.4", VersionAndDate().version);
    CComBSTR directory;
    ASSERT_TRUE(GetModuleDirectory(std::addressof(directory)));
    EXPECT_EQ(CComBSTR(Windows(folder.path).c_str()), directory);

    SetModuleFileVersion(nullptr);
    // A file that does not exist has no last write time, so the default date stands in.
    SetModuleFilePathForTesting(Windows(folder.path / "missing.so"));
    EXPECT_EQ(DefaultModuleDate, VersionAndDate().date);
    SetModuleFilePathForTesting(L"");
}

// Read errors are reported inside the text, as a line starting with a semicolon, not by a return
// value. The sample literal is split after \xDF because the following "e" is a hexadecimal digit
// and would be taken into the escape.
TEST(GSDLoader, FileTextAndErrorTexts)
{
    TemporaryFolder folder;
    // "Größe" in Windows-1252, lines ending CR LF.
    const fs::path gsd = folder.Write("BRK2049A.GSE", "#Profibus_DP\r\nGr\xF6\xDF"
                                                      "e=1\r\n");
    const fs::path empty = folder.Write("empty.gse", "");
    // The file lies beside the library, as it is shipped.
    SetModuleFilePathForTesting(Windows(folder.path / "libZV7KPX.so"));

    // The earlier contents show that ReadAll replaces the text and does not append to it. CR LF
    // becomes LF, and the bytes F6 and DF become U+00F6 and U+00DF.
    CComBSTR text(L"before");
    CGSDLoader(Windows(gsd).c_str()).ReadAll(std::addressof(text));
    EXPECT_EQ(CComBSTR(L"#Profibus_DP\nGr\u00f6\u00dfe=1\n"), text);

    text = L"before";
    CGSDLoader(Windows(empty).c_str()).ReadAll(std::addressof(text));
    EXPECT_EQ(CComBSTR(L""), text);

    CGSDLoader(Windows(folder.path / "missing.gse").c_str()).ReadAll(std::addressof(text));
    EXPECT_EQ(CComBSTR(L"; opening or reading of file failed with error code: 2"), text);
    // The failed read must not leave a new, empty file behind.
    EXPECT_FALSE(fs::exists(folder.path / "missing.gse"));

    // A file that others may change, or one outside the library's folder, is not read.
    fs::permissions(gsd, fs::perms::others_write, fs::perm_options::add);
    CGSDLoader(Windows(gsd).c_str()).ReadAll(std::addressof(text));
    EXPECT_EQ(CComBSTR(L"; opening or reading of file failed with error code: 5"), text);
    // The permission is taken back first, so that the next refusal can only come from the folder.
    // That folder need not exist, as only the module's path is changed.
    fs::permissions(gsd, fs::perms::others_write, fs::perm_options::remove);
    SetModuleFilePathForTesting(Windows(folder.path / "elsewhere" / "libZV7KPX.so"));
    CGSDLoader(Windows(gsd).c_str()).ReadAll(std::addressof(text));
    EXPECT_EQ(CComBSTR(L"; opening or reading of file failed with error code: 5"), text);
    SetModuleFilePathForTesting(L"");
}

}  // namespace
