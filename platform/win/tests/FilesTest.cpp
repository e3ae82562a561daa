// The one file writer: whole files replace what stands at their place (a
// link included) and keep a replaced file's owner and mode; appends go only
// into a plain file of the user's with one name; a file written as it goes
// is made anew first. What was there is never followed.
#include "platform/win/Files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/win/tests/support/OtherUser.h"

namespace fs = std::filesystem;

namespace {

// Gives an empty text when the file cannot be opened. It follows links, so a test that cares about
// the file's type has to check that separately.
std::string Read(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// lstat looks at the entry itself, not at what a link points to. A missing file gives 0.
mode_t ModeOf(const fs::path& file)
{
    struct stat status { };
    return ::lstat(file.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// Gives each test a fresh folder with a victim file in it. Links and second names made by Put lead
// to the victim, so its text "keep" and mode 0600 show whether a writer went through them.
class FilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::random_device random;
        // Two random numbers keep test runs at the same time out of each other's folders.
        folder = fs::temp_directory_path() / ("zv7files-" + std::to_string(random()) + std::to_string(random()));
        fs::create_directories(folder);
        victim = folder / "victim";
        Plain(victim, "keep");
        ::chmod(victim.c_str(), 0600);
        // With this mask a new file made with 0666 gets 0600. The mask belongs to the whole
        // process, so TearDown has to restore it.
        oldMask = ::umask(077);
    }
    void TearDown() override
    {
        ::umask(oldMask);
        fs::remove_all(folder);
    }

    static void Plain(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

    // What may stand where the writer writes, made there.
    enum class Place {
        Missing,
        PlainFile,
        Link,
        DanglingLink,
        SecondName,
        Folder,
        Fifo
    };
    // Expects the name to be free; creating a link or second name over an existing entry throws.
    // The loops therefore remove the target after each case.
    void Put(Place place, const fs::path& at)
    {
        switch (place) {
        case Place::Missing: break;
        case Place::PlainFile:
            // Mode 0604 cannot come from a new file under mask 077, so finding it later proves
            // that the old mode was kept.
            Plain(at, "old\n");
            ::chmod(at.c_str(), 0604);
            break;
        case Place::Link: fs::create_symlink(victim, at); break;
        case Place::DanglingLink: fs::create_symlink(folder / "nowhere", at); break;
        // Both names share one file, so writing in place would change the victim as well.
        case Place::SecondName: fs::create_hard_link(victim, at); break;
        case Place::Folder: fs::create_directory(at); break;
        // A plain open for writing would block here, as the pipe has no reader.
        case Place::Fifo: ::mkfifo(at.c_str(), 0600); break;
        }
    }

    // Only the victim, the target and what the case made: no temporary left.
    std::size_t Entries() const { return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), {})); }

    fs::path folder, victim;
    mode_t oldMask = 022;
};

// Runs all cases on one target name and checks after each that the victim is untouched and no
// extra entry is left. A target in a missing folder follows at the end.
TEST_F(FilesTest, WholeFileReplacesWhatStandsAtItsPlaceWithoutFollowingIt)
{
    struct Case {
        const char* what;
        Place place;
        bool written;
        mode_t mode;  // of the target afterwards
    } cases[] = {
        {"a new file takes the umask", Place::Missing, true, 0600},
        {"a plain file keeps its mode", Place::PlainFile, true, 0604},
        {"a link is replaced", Place::Link, true, 0600},
        {"a link to nowhere is replaced", Place::DanglingLink, true, 0600},
        {"a second name of another file is replaced", Place::SecondName, true, 0600},
        {"a folder is no file", Place::Folder, false, 0},
    };
    for (const Case& c : cases) {
        const fs::path target = folder / "out.txt";
        Put(c.place, target);
        // Counted after Put, so a replacement leaves the number as it was and a new file adds one:
        // 1 becomes 2. A forgotten temporary file would show as one more.
        const std::size_t before = Entries();
        std::string error;
        EXPECT_EQ(zv7::win::WriteWholeFile(target.string(), "new\n", &error), c.written) << c.what;
        EXPECT_EQ(Read(victim), "keep") << c.what;
        EXPECT_EQ(ModeOf(victim), 0600u) << c.what;
        EXPECT_EQ(Entries(), before + (c.place == Place::Missing ? 1 : 0)) << c.what;
        if (c.written) {
            // symlink_status does not follow links, so a link left in place fails here even when
            // it leads to a regular file.
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target))) << c.what;
            EXPECT_EQ(Read(target), "new\n") << c.what;
            EXPECT_EQ(ModeOf(target), c.mode) << c.what;
        } else {
            EXPECT_NE(error.find(target.string()), std::string::npos) << c.what << ": " << error;
        }
        // Removes a link itself and not its target, so the victim lasts through all cases.
        fs::remove_all(target);
    }
    std::string error;
    EXPECT_FALSE(zv7::win::WriteWholeFile((folder / "missing" / "out.txt").string(), "x", &error));
    // errno is part of what the writer reports, so its own cleanup must not change it before it
    // returns.
    EXPECT_EQ(errno, ENOENT);
    EXPECT_NE(error.find("missing/out.txt: "), std::string::npos) << error;
}

// Each case passes the head "HEAD;", but it may appear only in a file that the append creates; the
// plain file ends as "old" and "line" without it.
TEST_F(FilesTest, AppendGoesOnlyIntoAPlainFileOfTheUsersWithOneName)
{
    struct Case {
        const char* what;
        Place place;
        const char* expected;  // the target's text afterwards; null: refused
    } cases[] = {
        {"a new file starts with the head", Place::Missing, "HEAD;line\n"},
        {"a plain file is appended to", Place::PlainFile, "old\nline\n"},
        {"a link is refused", Place::Link, nullptr},
        {"a link to nowhere is refused", Place::DanglingLink, nullptr},
        {"a second name is refused", Place::SecondName, nullptr},
        {"a folder is refused", Place::Folder, nullptr},
        {"a pipe is refused", Place::Fifo, nullptr},
    };
    for (const Case& c : cases) {
        const fs::path target = folder / "log.txt";
        Put(c.place, target);
        std::string error;
        // A null expected text stands for a refusal, so one field gives both the result and the
        // content.
        EXPECT_EQ(zv7::win::AppendToFile(target.string(), "line\n", &error, "HEAD;"), c.expected != nullptr) << c.what;
        EXPECT_EQ(Read(victim), "keep") << c.what;
        if (c.expected) {
            EXPECT_EQ(Read(target), c.expected) << c.what;
            // The new file gets its mode from the mask, while the existing one keeps the 0604 set
            // by Put.
            EXPECT_EQ(ModeOf(target), c.place == Place::Missing ? 0600u : 0604u) << c.what;
        } else {
            EXPECT_NE(error.find(target.string()), std::string::npos) << c.what << ": " << error;
            // Opening the dangling link with permission to create would have made this file.
            EXPECT_FALSE(fs::exists(folder / "nowhere")) << c.what;
        }
        fs::remove_all(target);
    }
}

// The target starts as a link to the victim. After Create it must be a file of its own, which
// takes the writes in order until Close.
TEST_F(FilesTest, OutputWrittenAsItGoesIsMadeAnewInPlaceOfALink)
{
    const fs::path target = folder / "events.jsonl";
    Put(Place::Link, target);
    zv7::win::COutputFile file;
    std::string error;
    ASSERT_TRUE(file.Create(target.string(), &error)) << error;
    EXPECT_TRUE(file.Write("one\n"));
    EXPECT_TRUE(file.Write("two\n"));
    EXPECT_TRUE(file.Close(&error)) << error;
    // Once closed, the object refuses further text, and the content checked below stays at two
    // lines.
    EXPECT_FALSE(file.Write("three\n", &error));
    EXPECT_EQ(Read(target), "one\ntwo\n");
    EXPECT_EQ(ModeOf(target), 0600u);
    EXPECT_EQ(Read(victim), "keep");
    // Reuses the closed object; a failing Create must name the path in its error.
    EXPECT_FALSE(file.Create((folder / "missing" / "log").string(), &error));
    EXPECT_NE(error.find("missing/log"), std::string::npos) << error;
}

// Giving a file to another user needs root, so the test is skipped without that right.
TEST_F(FilesTest, RootReplacingAnotherUsersFileKeepsItsOwnerAndDoesNotAppendToIt)
{
    if (!otheruser::CanActAsAnotherUser())
        GTEST_SKIP() << "only root can act as another user";
    const fs::path theirs = folder / "theirs.txt";
    Plain(theirs, "theirs\n");
    ASSERT_EQ(::chown(theirs.c_str(), otheruser::kUid, otheruser::kGid), 0);
    ::chmod(theirs.c_str(), 0640);
    std::string error;
    // The owner, group and mode checked below must be carried over to the replacement: a file
    // newly made by root under mask 077 would belong to root and have mode 0600.
    ASSERT_TRUE(zv7::win::WriteWholeFile(theirs.string(), "saved\n", &error)) << error;
    struct stat status { };
    ASSERT_EQ(::lstat(theirs.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, otheruser::kUid);
    EXPECT_EQ(status.st_gid, otheruser::kGid);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    // Permissions would not stop root from writing, so the refusal has to come from comparing
    // owners. The text stays "saved" from the write before.
    EXPECT_FALSE(zv7::win::AppendToFile(theirs.string(), "more\n", &error));
    EXPECT_NE(error.find("belongs to another user"), std::string::npos) << error;
    EXPECT_EQ(Read(theirs), "saved\n");
}

}  // namespace
