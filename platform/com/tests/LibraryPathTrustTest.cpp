// Files a library reads or starts from its folder tree are trusted as the
// library is: every step from the file up to the library's folder belongs
// to the user or root and nobody else may write it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/com/ServerLibraryTrust.h"

namespace fs = std::filesystem;
using zv7::com::IsTrustedLibraryPath;

namespace {

// Builds a small library tree in a fresh temporary folder with exact modes, damages it in one way
// at a time and asks IsTrustedLibraryPath for its verdict. The fixture makes and removes the tree,
// and its static helpers both create entries and change existing ones. A table drives most checks:
// each row names a path, an optional change and the step the refusal must name, and gets a newly
// built tree. Rows that change owners run only as root.
class LibraryPathTrustTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the X characters in place, so the string must be writable and holds
        // the real folder name afterwards.
        std::string pattern = (fs::temp_directory_path() / "zv7-trust-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        base = pattern;
        // The library's folder as the build leaves it under umask 022.
        library = base / "lib";
        // Parents come before their children because create_directory makes just one level.
        for (const fs::path& folder : {library, library / "XML-Files", library / "ZV7PL5X", library / "ZV7PL5X/xml"})
            Make(folder, 0755);
        for (const char* file : {"XML-Files/Text.xml", "PortSetting.ini", "ZV7PL5X/xml/Head.l5x"})
            Write(library / file, 0644);
        Write(library / "ZV7PL5X/ZV7PL5X", 0755);
    }
    void TearDown() override
    {
        // The error code overload keeps a failed removal from throwing. Links inside the tree are
        // removed themselves, not followed.
        std::error_code ec;
        fs::remove_all(base, ec);
    }

    // An existing folder is no error for create_directory, so table rows also use this to change a
    // mode. The chmod sets the mode exactly, whatever the umask, including the sticky bit of
    // 01777.
    static void Make(const fs::path& folder, mode_t mode)
    {
        fs::create_directory(folder);
        ASSERT_EQ(::chmod(folder.c_str(), mode), 0);
    }
    static void Write(const fs::path& file, mode_t mode)
    {
        std::ofstream(file) << "x\n";
        ASSERT_EQ(::chmod(file.c_str(), mode), 0);
    }
    // lchown changes a link itself rather than its target. Giving a file away needs root, hence
    // the asRoot rows.
    static void Give(const fs::path& path) { ASSERT_EQ(::lchown(path.c_str(), 65534, 65534), 0); }

    fs::path base;
    fs::path library;
};

}  // namespace

TEST_F(LibraryPathTrustTest, EveryStepUpToTheLibrarysFolderIsTheUsersOrRootsAndWritableByNoOneElse)
{
    struct Case {
        const char* name;
        const char* path;  // below the library's folder
        std::function<void(const fs::path&)> make;  // the change to the library's folder
        const char* failing;  // the step named, below the library's folder; none: trusted
        const char* reason;
        bool asRoot;  // owners are changed only by root
    } cases[] = {
        {"catalogue table", "XML-Files/Text.xml", nullptr, nullptr, nullptr, false},
        {"tool program", "ZV7PL5X/ZV7PL5X", nullptr, nullptr, nullptr, false},
        {"tool folder", "ZV7PL5X", nullptr, nullptr, nullptr, false},
        {"the library's folder itself", ".", nullptr, nullptr, nullptr, false},
        {"path given the Windows way round about", "XML-Files/../PortSetting.ini", nullptr, nullptr, nullptr, false},
        {"catalogue folder open to all", "XML-Files/Text.xml", [](const fs::path& l) { Make(l / "XML-Files", 0777); },
         "XML-Files", "may be written by others than its owner", false},
        {"sticky folder open to all", "XML-Files/Text.xml", [](const fs::path& l) { Make(l / "XML-Files", 01777); },
         "XML-Files", "may be written by others than its owner", false},
        {"group may write the tool folder", "ZV7PL5X/ZV7PL5X", [](const fs::path& l) { Make(l / "ZV7PL5X", 0775); },
         "ZV7PL5X", "may be written by others than its owner", false},
        {"template two folders down", "ZV7PL5X/xml/Head.l5x", [](const fs::path& l) { Make(l / "ZV7PL5X", 0777); },
         "ZV7PL5X", "may be written by others than its owner", false},
        {"settings file open to all", "PortSetting.ini", [](const fs::path& l) { Write(l / "PortSetting.ini", 0666); },
         "PortSetting.ini", "may be written by others than its owner", false},
        {"library's folder open to all", "PortSetting.ini", [](const fs::path& l) { Make(l, 0777); }, ".",
         "may be written by others than its owner", false},
        {"missing file", "XML-Files/Modul.xml", nullptr, "XML-Files/Modul.xml", "cannot be examined", false},
        {"outside the library's folder", "../elsewhere", nullptr, "../elsewhere", "lies outside the library's folder",
         false},
        {"link to a file in a folder open to all", "XML-Files/Text.xml",
         [](const fs::path& l) {
             // The file itself has a sound mode and only the folder holding the link's target is
             // open, so the refusal must come from following the link and examining the target's
             // own folders.
             Make(l.parent_path() / "shared", 0777);
             Write(l.parent_path() / "shared/Text.xml", 0644);
             // The name must be free first, since create_symlink fails on an existing entry.
             fs::remove(l / "XML-Files/Text.xml");
             fs::create_symlink(l.parent_path() / "shared/Text.xml", l / "XML-Files/Text.xml");
         },
         "../shared", "may be written by others than its owner", false},
        {"link to a sound folder", "XML-Files/Text.xml",
         [](const fs::path& l) {
             // The target lies outside the library's folder yet is trusted: leaving the folder
             // through a link is no ground for refusal while the steps there are sound.
             Make(l.parent_path() / "mine", 0755);
             fs::rename(l / "XML-Files", l.parent_path() / "mine/XML-Files");
             fs::create_directory_symlink(l.parent_path() / "mine/XML-Files", l / "XML-Files");
         },
         nullptr, nullptr, false},
        {"tool program of another user", "ZV7PL5X/ZV7PL5X", [](const fs::path& l) { Give(l / "ZV7PL5X/ZV7PL5X"); },
         "ZV7PL5X/ZV7PL5X", "belongs to user 65534, neither to this user nor to root", true},
        {"catalogue folder of another user", "XML-Files/Text.xml", [](const fs::path& l) { Give(l / "XML-Files"); },
         "XML-Files", "belongs to user 65534", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.asRoot && ::geteuid() != 0)
            continue;
        // The framework has already built one tree, and each row may alter its own, so every row
        // that runs starts from a new one.
        TearDown();
        SetUp();
        if (c.make)
            c.make(library);
        // A failed ASSERT in SetUp or a helper only returns from that function; without this check
        // the row would judge a half-made tree.
        if (HasFatalFailure())
            return;
        std::string why = "untouched";
        const bool trusted = IsTrustedLibraryPath(library.string(), (library / c.path).string(), &why);
        if (!c.failing) {
            EXPECT_TRUE(trusted) << why;
            continue;
        }
        EXPECT_FALSE(trusted);
        // For "." the normal form is the library's path with a trailing separator and no file
        // name, so parent_path strips it. "../shared" becomes the sibling folder.
        fs::path failing = (library / c.failing).lexically_normal();
        if (!failing.has_filename())
            failing = failing.parent_path();
        // The quotes make the match cover the whole path; otherwise the library's folder would
        // also be found inside the path of anything below it.
        const std::string named = "\"" + failing.string() + "\"";
        EXPECT_NE(why.find(named), std::string::npos) << why;
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    }
}

TEST_F(LibraryPathTrustTest, AFolderGivenWithATrailingSeparatorIsTheSameFolder)
{
    std::string why;
    EXPECT_TRUE(IsTrustedLibraryPath(library.string() + "/", (library / "XML-Files/").string(), &why)) << why;
    // "lib2" begins with the text "lib", so comparing the paths as plain strings without regard to
    // separators would wrongly place it inside.
    EXPECT_FALSE(IsTrustedLibraryPath(library.string() + "/", (base / "lib2").string(), &why));
    EXPECT_NE(why.find("lies outside"), std::string::npos) << why;
}
