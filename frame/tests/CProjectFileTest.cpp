// The project file's reader as outside input: tags, order, encodings and
// limits, and a written project read back whole.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "frame/core/CProjectFile.h"
#include "platform/win/tests/support/OtherUser.h"

using namespace zv7::frame;

namespace {

// Builds one node as JSON text that Parse accepts when extra is empty. The extra text goes last,
// so a key repeated there replaces the value written before it, which is how most of the damaged
// cases are made.
std::string Node(const std::string& tag, const std::string& parent = "", const std::string& extra = "")
{
    // A root gets channel 0 and an empty path, a child always channel 1 and Port 1 of its parent.
    // Two children made for the same parent therefore collide, which one of the cases uses.
    const bool child = !parent.empty();
    // The stream is the base64 form of the same three bytes the checksum is computed over, so an
    // unmodified node passes the damage check.
    return "{\"tag\":\"" + tag + "\",\"progId\":\"ZV7Test.FrameDtm\",\"deviceType\":1,\"parent\":\"" + parent +
           "\",\"channel\":" + (child ? "1" : "0") + ",\"channelPath\":\"" + (child ? parent + "/Port 1" : "") +
           "\",\"stream\":\"QUJD\",\"checksum\":\"" + CProjectFile::Checksum("ABC") + "\"" + extra + "}";
}

std::string ProjectText(const std::string& nodes)
{
    // There is no channel object in this text, and Parse has to accept that.
    return "{\"format\":\"zv7frame-project\",\"version\":1,\"nodes\":[" + nodes + "]}";
}

TEST(ProjectFileTest, TagsAreShortPrintableAndFreeOfSeparators)
{
    struct Case {
        std::wstring tag;
        bool good;
    } cases[] = {
        {L"GW1", true},     {L"Pump 7 \u00e4", true},        {std::wstring(64, L'x'), true},
        {L"", false},       {std::wstring(65, L'x'), false}, {L"a/b", false},
        {L"a\\b", false},   {L"tab\there", false},           {L"del\x7f", false},
        {L"c1\x85", false},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_EQ(CProjectFile::CheckTag(c.tag, why), c.good) << why;
    }
}

TEST(ProjectFileTest, DamagedProjectsAreRefusedWithAReason)
{
    // Order counts: a parent must stand before its children, so "child first" is refused although
    // both nodes are present. In "padding inside" each group of four is well formed, but padding
    // may only end the text.
    struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"no JSON", "{\"format\":"},
        {"other format", "{\"format\":\"other\",\"version\":1,\"nodes\":[]}"},
        {"later version", "{\"format\":\"zv7frame-project\",\"version\":2,\"nodes\":[]}"},
        {"no nodes", "{\"format\":\"zv7frame-project\",\"version\":1}"},
        {"duplicate tag", ProjectText(Node("A") + "," + Node("A"))},
        {"child first", ProjectText(Node("B", "A") + "," + Node("A"))},
        {"own parent", ProjectText(Node("A", "A"))},
        {"bad tag", ProjectText(Node("A/B"))},
        {"bad base64", ProjectText(Node("A", "", ",\"stream\":\"QUJ\""))},
        {"padding inside", ProjectText(Node("A", "", ",\"stream\":\"QQ==QUJD\""))},
        {"number as text", ProjectText(Node("A", "", ",\"deviceType\":\"1\""))},
        {"root with a channel", ProjectText(Node("A", "", ",\"channel\":3"))},
        {"two on one channel", ProjectText(Node("A") + "," + Node("B", "A") + "," + Node("C", "A"))},
        {"checksum no text", ProjectText(Node("A", "", ",\"checksum\":1"))},
        {"bad port", "{\"format\":\"zv7frame-project\",\"version\":1,\"channel\":{\"address\":\"x\",\"sbPort\":0,"
                     "\"hartPort\":1,\"orderNumber\":\"\"},\"nodes\":[]}"},
    };
    // Project and error are new for each case, so a reason left over from the case before cannot
    // satisfy the check for a non-empty one.
    for (const Case& c : cases) {
        Project project;
        std::string error;
        EXPECT_FALSE(CProjectFile::Parse(c.text, project, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
    // Duplicate keys in one object: the JSON reader keeps the last; a node
    // still needs every key of its own.
    Project project;
    std::string error;
    // This is the counterpart to the refused cases: the same helpers give an accepted project when
    // nothing is damaged, so those refusals come from the damage and not from the helpers.
    EXPECT_TRUE(CProjectFile::Parse(ProjectText(Node("A") + "," + Node("B", "A")), project, error)) << error;
    // A project saved before data sets carried a checksum still loads.
    std::string older = ProjectText(Node("A"));
    // This has to match what Node writes character for character, including the leading comma, so
    // that the remaining text is still valid JSON. If it were not found, erase would throw.
    const std::string sum = ",\"checksum\":\"" + CProjectFile::Checksum("ABC") + "\"";
    older.erase(older.find(sum), sum.size());
    EXPECT_TRUE(CProjectFile::Parse(older, project, error)) << error;
}

// A text nesting deeper than a project can is refused before it is parsed,
// so that a file of nothing but brackets costs no memory per level. Its
// speed is the benchmark's business, not this test's.
TEST(ProjectFileTest, NestingDeeperThanAProjectCanIsRefusedWithTheReason)
{
    // An ordinary project nests three levels: the document, its list of nodes and the node. The
    // case with eight more brackets inside a node reaches eleven and must be over the limit.
    const std::string deepest = ProjectText(Node("A"));
    const std::string limit = std::to_string(CProjectFile::kMaxNesting);
    struct Case {
        const char* what;
        std::string text;
        bool refused;
    } cases[] = {
        {"brackets only", std::string(1u << 20, '['), true},
        {"objects only", std::string(1u << 20, '{'), true},
        {"deep inside a node", ProjectText(Node("A", "", ",\"x\":" + std::string(8, '[') + std::string(8, ']'))), true},
        {"brackets in a text are no nesting", ProjectText(Node("A", "", ",\"x\":\"" + std::string(64, '[') + "\\\"\"")),
         false},
        {"the deepest a project nests", deepest, false},
    };
    for (const Case& c : cases) {
        Project project;
        std::string error;
        // The accepted case with 64 brackets in a text ends in an escaped quote. A depth count
        // that took that quote for the end of the text would lose track of where texts begin and
        // stop.
        EXPECT_EQ(CProjectFile::Parse(c.text, project, error), !c.refused) << c.what << ": " << error;
        if (c.refused) {
            // The exact wording is compared because a run of brackets is broken JSON as well. Only
            // this message shows that the depth check refused it and not the JSON parser.
            EXPECT_EQ(error, "the project file nests deeper than " + limit + " levels") << c.what;
        }
    }
}

TEST(ProjectFileTest, WrittenProjectReadsBackWhole)
{
    Project project;
    // The channel values not set here keep their defaults, and those must pass Parse too.
    project.channel.orderNumber = "6ES7 ZV7";
    project.channel.sbPort = 50100;
    std::string bytes;
    // All 256 byte values go into the stream, among them zero, quotes and bytes that are no valid
    // UTF-8, none of which may suffer on the way through JSON.
    for (int i = 0; i < 256; ++i)
        bytes += static_cast<char>(i);
    project.nodes.push_back({L"GW1", L"ZV7Test.FrameDtm", 1, L"", 0, L"", bytes});
    // The second node covers the other end: a tag outside ASCII and an empty stream, which must be
    // accepted as a data set of no bytes.
    project.nodes.push_back({L"D\u00fcse", L"ZV7Test.FrameDtm", 2, L"GW1", 2, L"GW1/Port 2", ""});
    Project read;
    std::string error;
    ASSERT_TRUE(CProjectFile::Parse(CProjectFile::Serialize(project), read, error)) << error;
    EXPECT_EQ(read.channel.orderNumber, "6ES7 ZV7");
    EXPECT_EQ(read.channel.sbPort, 50100);
    ASSERT_EQ(read.nodes.size(), 2u);
    EXPECT_EQ(read.nodes[0].stream, bytes);
    EXPECT_EQ(read.nodes[1].tag, L"D\u00fcse");
    EXPECT_EQ(read.nodes[1].channelPath, L"GW1/Port 2");
    // The lengths 0 to 4 cover each remainder of a division by three, and so base64 with no, two
    // and one padding characters.
    for (const std::string text : {"", "f", "fo", "foo", "foob"}) {
        std::string back;
        ASSERT_TRUE(CProjectFile::DecodeBase64(CProjectFile::EncodeBase64(text), back));
        EXPECT_EQ(back, text);
    }
}

TEST(ProjectFileTest, EveryChangedBitOfADataSetIsRefused)
{
    Project project;
    // The length 16 takes in the literal's closing zero as the last byte, so the data holds a zero
    // byte as well as 0xff.
    project.nodes.push_back(
        {L"KPX1", L"ZV7Test.FrameDtm", 1, L"", 0, L"", std::string("\x01\x02ZV7 data set\xff", 16)});
    const std::string text = CProjectFile::Serialize(project);
    // Skips the 11 characters of the key, the colon, the space and the opening quote, which
    // depends on how Serialize lays out its text. Base64 contains no quote, so the next one ends
    // the value.
    const std::size_t start = text.find("\"stream\": \"") + 11;
    const std::size_t end = text.find('"', start);
    ASSERT_LT(start, end);
    // Every bit of every data-set byte, flipped within valid base64.
    const std::string good = project.nodes[0].stream;
    int flips = 0;
    for (std::size_t at = 0; at < good.size(); ++at)
        for (int bit = 0; bit < 8; ++bit) {
            std::string bad = good;
            bad[at] = static_cast<char>(bad[at] ^ (1 << bit));
            // Only the stream is exchanged. The checksum stays that of the good data, and the new
            // base64 is well formed, so the comparison of the two is what has to catch the change.
            const std::string damaged = text.substr(0, start) + CProjectFile::EncodeBase64(bad) + text.substr(end);
            Project read;
            std::string error;
            EXPECT_FALSE(CProjectFile::Parse(damaged, read, error)) << at << " " << bit;
            EXPECT_NE(std::string::npos, error.find("\"KPX1\" is damaged")) << error;
            ++flips;
        }
    // Sixteen bytes of eight bits each. The count makes sure that the loops really ran.
    EXPECT_EQ(flips, 128);
}

class ProjectSave : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name into this buffer, so it must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/zv7-project-save-XXXXXX";
        ASSERT_NE(nullptr, ::mkdtemp(pattern));
        folder = pattern;
        // 64 KiB is far above the 4 KiB that the failing save is allowed to write, so that save
        // cannot succeed by fitting.
        project.nodes.push_back({L"KPX1", L"ZV7Test.FrameDtm", 1, L"", 0, L"", std::string(64 * 1024, 'x')});
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        // A directory is listed in no particular order, so the names are sorted before a test
        // compares them with a fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }
    std::filesystem::path folder;
    Project project;
};

TEST_F(ProjectSave, ALinkPlantedWhereTheTemporaryFileWasIsNotWrittenThrough)
{
    const std::filesystem::path victim = folder / "victim";
    std::ofstream(victim) << "keep";
    // The link stands at a name that is easy to foresee. Writing through it would overwrite the
    // victim with the project.
    std::filesystem::create_symlink(victim, folder / "p.zv7p.tmp");
    std::string error;
    ASSERT_TRUE(CProjectFile::Save((folder / "p.zv7p").wstring(), project, error)) << error;
    std::string text;
    std::getline(std::ifstream(victim), text);
    EXPECT_EQ("keep", text);
    // The link is still there and nothing else was added: Save neither used nor removed it, and
    // its own temporary file is gone.
    EXPECT_EQ((std::vector<std::string>{"p.zv7p", "p.zv7p.tmp", "victim"}), Names());
    Project read;
    bool missing = true;
    ASSERT_TRUE(CProjectFile::Load((folder / "p.zv7p").wstring(), read, missing, error)) << error;
    EXPECT_EQ(project.nodes[0].stream, read.nodes.at(0).stream);
}

TEST_F(ProjectSave, LinksAnotherUserPlantedInASharedFolderAreNotWrittenThrough)
{
    if (!otheruser::CanActAsAnotherUser())
        GTEST_SKIP() << "only root can act as another user";
    namespace fs = std::filesystem;
    // A file of root's own that the other user may not even read.
    const fs::path victim = folder / "victim";
    std::ofstream(victim) << "keep";
    // Only the owner may read or write the victim, so a change to it could come only from Save
    // following a link with root's rights.
    fs::permissions(victim, fs::perms::owner_read | fs::perms::owner_write);
    const fs::path shared = folder / "shared";
    fs::create_directory(shared);
    // mkdtemp creates the folder for its owner alone. Mode 0711 lets the other user pass through
    // to the shared folder below without being able to list this one.
    fs::permissions(folder, fs::perms(0711));
    ASSERT_TRUE(otheruser::ShareFolder(shared.string()));
    // Links are planted both at the project's own name and at the temporary one. Save has to
    // replace the first and leave the second alone.
    for (const char* name : {"p.zv7p", "p.zv7p.tmp"})
        ASSERT_TRUE(otheruser::PlantLink(victim.string(), (shared / name).string())) << name;
    std::string error;
    ASSERT_TRUE(CProjectFile::Save((shared / "p.zv7p").wstring(), project, error)) << error;
    std::string text;
    std::getline(std::ifstream(victim), text);
    EXPECT_EQ("keep", text);
    // getline reads only the first line, so the size is compared too: four bytes for "keep" rules
    // out anything appended behind it.
    EXPECT_EQ(fs::file_size(victim), 4u);
    // The project replaced the link that stood in its name.
    EXPECT_FALSE(fs::is_symlink(shared / "p.zv7p"));
    EXPECT_TRUE(fs::is_symlink(shared / "p.zv7p.tmp"));
}

TEST_F(ProjectSave, AWriteThatFailsLeavesTheOldProjectAndNoTemporaryFile)
{
    std::string error;
    Project small;
    // An empty project is saved first without any limit. Its size is what must be found again
    // after the failed save.
    ASSERT_TRUE(CProjectFile::Save((folder / "p.zv7p").wstring(), small, error)) << error;
    const auto before = std::filesystem::file_size(folder / "p.zv7p");
    // A disk that fills up: the child may write 4 KiB per file.
    const pid_t child = ::fork();
    ASSERT_NE(-1, child);
    // The limit and the signal setting stay within the child. It leaves by _exit, so it neither
    // runs TearDown, which would delete the folder under the parent, nor flushes the test output a
    // second time.
    if (child == 0) {
        // Going over the file size limit raises SIGXFSZ, which ends the process by default. With
        // the signal ignored the write fails with an error instead, and Save gets to handle it.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::string why;
        ::_exit(CProjectFile::Save((folder / "p.zv7p").wstring(), project, why) ? 0 : 7);
    }
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    // 7 means that Save returned false in the child. The check before it has excluded an end by a
    // signal, which would have no exit code.
    EXPECT_EQ(7, WEXITSTATUS(status));
    // The directory holds just the old project, so the failed save removed its partial file, and
    // the unchanged size shows that it never reached the real name.
    EXPECT_EQ(std::vector<std::string>{"p.zv7p"}, Names());
    EXPECT_EQ(before, std::filesystem::file_size(folder / "p.zv7p"));
}

}  // namespace
