// The file-based class registry: keys and values, self-registration
// records, and changes from several processes at once.
#include "platform/com/ClassRegistration.h"
#include "platform/com/Registry.h"
#include "platform/com/tests/support/PrivateRegistry.h"
#include "platform/win/DebugOutput.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <filesystem>
#include <map>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

using namespace zv7::com;

namespace {

// GoogleTest builds a new fixture object for each test, so registry is constructed before the test
// body and destroyed after it. The static CRegistry calls take no folder argument; they find this
// one through the environment.
class RegistryTest : public ::testing::Test {
protected:
    PrivateRegistry registry;
};

// Having no file yet is a normal state: Read succeeds with an empty tree. A file that exists but
// holds nothing is treated differently, see DamagedFilesAreReportedAndNeverCrash.
TEST_F(RegistryTest, EmptyWhenNothingWasWritten)
{
    EXPECT_FALSE(CRegistry::KeyExists(L"CLSID"));
    EXPECT_FALSE(CRegistry::GetValue(L"CLSID", L"").has_value());
    RegistryKey root;
    EXPECT_EQ(CRegistry::Read(root), S_OK);
    EXPECT_TRUE(root.subkeys.empty());
}

TEST_F(RegistryTest, FolderComesFromTheEnvironment)
{
    EXPECT_EQ(CRegistry::Folder(), registry.Folder());
    // The first write creates the folder and classes.reg. The file is then opened directly,
    // without CRegistry, so a registry that wrote somewhere else would be noticed.
    ASSERT_EQ(CRegistry::SetValue(L"A", L"", L"x"), S_OK);
    EXPECT_TRUE(std::ifstream(registry.Folder() + "/classes.reg").good());
}

TEST_F(RegistryTest, ValuesRoundTripWithAwkwardCharacters)
{
    // Quotes, backslashes and line ends have a meaning in the line-based file, so they survive
    // only if they are escaped on writing and unescaped on reading. The blank after \x01 also ends
    // that escape for the compiler, which would otherwise take further hex digits into it.
    const std::wstring text = L"Gerät \"quoted\" back\\slash\nnew line\ttab \x01 €";
    ASSERT_EQ(CRegistry::SetValue(L"Key\\Sub key", L"Name with blanks", text), S_OK);
    EXPECT_EQ(CRegistry::GetValue(L"Key\\Sub key", L"Name with blanks"), text);
}

TEST_F(RegistryTest, KeyNamesIgnoreCaseAndKeepTheirSpelling)
{
    ASSERT_EQ(CRegistry::SetValue(L"CLSID\\{ABC}\\InprocServer32", L"", L"/lib/x.so"), S_OK);
    // Leaving out the value name, as here, reads the default value, which was written under the
    // empty name. The name "@" in the next check is another way to ask for it.
    EXPECT_EQ(CRegistry::GetValue(L"clsid\\{abc}\\inprocserver32"), L"/lib/x.so");
    EXPECT_EQ(CRegistry::GetValue(L"CLSID\\{ABC}\\InprocServer32", L"@"), L"/lib/x.so");
    const auto names = CRegistry::SubkeyNames(L"CLSID");
    ASSERT_EQ(names.size(), 1u);
    // Lookup ignores case, but the listing must give back the spelling used when the key was
    // created.
    EXPECT_EQ(names[0], L"{ABC}");
}

TEST_F(RegistryTest, DeleteKeyRemovesEverythingBelow)
{
    CRegistry::SetValue(L"A\\B\\C", L"v", L"1");
    CRegistry::SetValue(L"A\\D", L"", L"2");
    // Deleting A\B takes A\B\C with it and leaves its sibling A\D. A second delete finds nothing
    // and gives S_FALSE, which is still a success code, so SUCCEEDED does not tell the two results
    // apart.
    EXPECT_EQ(CRegistry::DeleteKey(L"A\\B"), S_OK);
    EXPECT_FALSE(CRegistry::KeyExists(L"A\\B\\C"));
    EXPECT_TRUE(CRegistry::KeyExists(L"A\\D"));
    EXPECT_EQ(CRegistry::DeleteKey(L"A\\B"), S_FALSE);
    EXPECT_EQ(CRegistry::DeleteValue(L"A\\D", L""), S_OK);
    EXPECT_EQ(CRegistry::DeleteValue(L"A\\D", L""), S_FALSE);
    // A key outlives its last value; only DeleteKey removes it.
    EXPECT_TRUE(CRegistry::KeyExists(L"A\\D"));
}

TEST_F(RegistryTest, ValueAtTheRootSurvivesTheNextChange)
{
    ASSERT_EQ(CRegistry::SetValue(L"A", L"", L"1"), S_OK);  // makes the folder
    {
        // The unnamed stream truncates the old file and is destroyed at the end of this statement,
        // which flushes and closes it before the registry reads the text. The empty key name in
        // the value line stands for the root.
        std::ofstream(registry.Folder() + "/classes.reg") << "ZV7 class registry 1\nvalue \"\" \"at the root\" \"1\"\n";
    }
    ASSERT_EQ(CRegistry::GetValue(L"", L"at the root"), L"1");
    // This changes an unrelated key. The value at the root has to pass through both the reading
    // and the writing side of the change, or the next check finds it gone.
    ASSERT_EQ(CRegistry::SetValue(L"A", L"", L"2"), S_OK);
    EXPECT_EQ(CRegistry::GetValue(L"", L"at the root"), L"1");
    EXPECT_EQ(CRegistry::GetValue(L"A"), L"2");
}

TEST_F(RegistryTest, ChangeThatDeclinesWritesNothing)
{
    CRegistry::SetValue(L"A", L"", L"1");
    // The callback edits the tree it is given, and its return value decides whether the result is
    // stored. With false, B exists only in that tree, the file stays as it was and the caller gets
    // S_FALSE.
    EXPECT_EQ(CRegistry::Change([](RegistryKey& root) {
                  root.Create(L"B");
                  return false;
              }),
              S_FALSE);
    EXPECT_FALSE(CRegistry::KeyExists(L"B"));
}

TEST_F(RegistryTest, BrokenFileIsReportedNotOverwritten)
{
    const char* const broken[] = {
        "garbage\n",
        // an escape with no hex digits, or the line ending inside it
        "ZV7 class registry 1\nkey \"A\\xZZ\"\n",
        "ZV7 class registry 1\nkey \"A\\x4",
    };
    for (const char* text : broken) {
        SCOPED_TRACE(text);
        // Recreates the folder and a readable file in each round, so that the broken text below
        // has a folder to go into.
        CRegistry::SetValue(L"A", L"", L"1");
        {
            std::ofstream(registry.Folder() + "/classes.reg") << text;
        }
        RegistryKey root;
        EXPECT_EQ(CRegistry::Read(root), REGDB_E_READREGDB);
        // A change has to read the file before it can write it, so it fails with the read error.
        // If it started from an empty tree instead, it would replace whatever could still be
        // rescued from the file.
        EXPECT_EQ(CRegistry::SetValue(L"B", L"", L"2"), REGDB_E_READREGDB);
        // Gives the SetValue at the start of the next round a state without a broken file.
        std::filesystem::remove(registry.Folder() + "/classes.reg");
    }
}

// Returns the bytes of a file unchanged. A file that cannot be opened gives an empty string, so
// comparing with a known text also fails when the file is gone.
std::string FileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Whether every kind of registry call refuses the folder now.
void ExpectEveryCallRefused()
{
    RegistryKey root;
    EXPECT_EQ(CRegistry::Read(root), REGDB_E_READREGDB);
    // GetValue has no error code to return, so a refusal looks like an absent value. The key is
    // the one that the other user's file below defines: getting a value here would mean that file
    // had been read.
    EXPECT_FALSE(CRegistry::GetValue(L"CLSID\\{X}\\LocalServer32").has_value());
    EXPECT_EQ(CRegistry::SetValue(L"B", L"", L"2"), REGDB_E_READREGDB);
    // A refused delete must give the read error, not the S_FALSE of a key that does not exist.
    EXPECT_EQ(CRegistry::DeleteKey(L"CLSID"), REGDB_E_READREGDB);
}

TEST_F(RegistryTest, AFolderOfAnotherUserOrWritableByOthersIsNeverUsed)
{
    // Others may write the folder: refused, and left as it is.
    ASSERT_EQ(CRegistry::SetValue(L"A", L"", L"1"), S_OK);
    // Permissions are set with chmod because the mode passed to mkdir is reduced by the umask.
    ASSERT_EQ(::chmod(registry.Folder().c_str(), 0777), 0);
    {
        // Captures debug output for this block only, so the text searched below comes from the
        // refused calls.
        zv7::win::CDebugOutputCapture debug;
        ExpectEveryCallRefused();
        EXPECT_NE(debug.Text().find(L"writable by nobody else"), std::wstring::npos);
    }
    struct stat info;
    ASSERT_EQ(::stat(registry.Folder().c_str(), &info), 0);
    // The registry must not repair the permissions by itself. The mask drops the file type bits
    // and keeps the nine permission bits.
    EXPECT_EQ(info.st_mode & 0777, 0777u);
    ASSERT_EQ(::chmod(registry.Folder().c_str(), 0700), 0);
    // With the old mode back, the value written at the start is readable again, so the refused
    // calls changed nothing in the file.
    EXPECT_EQ(CRegistry::GetValue(L"A"), L"1");

    // A folder that another user made first in a folder everyone may write,
    // with a classes.reg naming their program.
    const std::string shared = registry.Folder() + "-shared";
    ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
    // 01777 is the usual mode of a temporary directory: everyone may create entries, and the
    // sticky bit lets only an entry's owner, the directory's owner or root remove them.
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const std::string theirs = shared + "/registry";
    // Four backslashes in this source are two in the file, which the reader turns into one key
    // separator.
    const std::string text = "ZV7 class registry 1\nvalue \"CLSID\\\\{X}\\\\LocalServer32\" \"\" \"/tmp/theirs\"\n";
    // Changing to another user needs root. As root the test makes a folder that really belongs to
    // someone else; otherwise it makes its own folder and shifts the expected owner instead. Both
    // ways lead to the same checks.
    if (::geteuid() == 0) {
        // The other user passes through the test's own folder to the shared one.
        const std::string parent = std::filesystem::path(registry.Folder()).parent_path().string();
        ASSERT_EQ(::chmod(parent.c_str(), 0711), 0);
        // The child changes its group before its user, since after setuid it no longer has the
        // right to change groups. Exit code 10 means that changing the user or making the folder
        // failed, 11 that the file was not written completely. Leaving through _exit keeps the
        // child out of the rest of the test run.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Only calls that are safe after fork in a threaded process.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0 || ::mkdir(theirs.c_str(), 0755) != 0)
                ::_exit(10);
            const int fd = ::open((theirs + "/classes.reg").c_str(), O_WRONLY | O_CREAT, 0644);
            ::_exit(fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? 0 : 11);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    } else {
        ASSERT_EQ(::mkdir(theirs.c_str(), 0755), 0);
        std::ofstream(theirs + "/classes.reg") << text;
        SetRegistryOwner(::geteuid() + 1);  // the folder stands for another user's
    }
    ::setenv("ZV7_REGISTRY", theirs.c_str(), 1);
    ExpectEveryCallRefused();
    // The owner setting and the environment variable do not belong to the fixture object, so both
    // are put back before the test ends.
    SetRegistryOwner(std::nullopt);
    ::setenv("ZV7_REGISTRY", registry.Folder().c_str(), 1);
    // With an error_code, remove_all reports a failed cleanup there instead of throwing.
    std::error_code ec;
    std::filesystem::remove_all(shared, ec);
}

TEST_F(RegistryTest, LinksNamedLikeTheLockOrTheTemporaryFileAreNeverFollowed)
{
    // This file lies beside the registry folder and is the target of the links. If its text
    // changes, some call wrote through a link.
    const std::string victim = registry.Folder() + "-victim";
    std::ofstream(victim) << "precious\n";
    ASSERT_EQ(CRegistry::SetValue(L"A", L"", L"1"), S_OK);
    const std::string lock = registry.Folder() + "/classes.lock";
    ASSERT_EQ(::unlink(lock.c_str()), 0);
    ASSERT_EQ(::symlink(victim.c_str(), lock.c_str()), 0);
    // The link takes the place of the lock file, so the lock cannot be taken and the change fails
    // as a write error, before anything is stored.
    EXPECT_EQ(CRegistry::SetValue(L"B", L"", L"2"), REGDB_E_WRITEREGDB);
    EXPECT_EQ(FileText(victim), "precious\n");
    // unlink removes the link itself, not its target, and makes the lock name free for the second
    // half.
    ASSERT_EQ(::unlink(lock.c_str()), 0);

    // Links under every name a temporary file of this process could get
    // from its process id and a count.
    for (int i = 0; i < 1000; ++i) {
        const std::string name =
            registry.Folder() + "/classes.reg.tmp." + std::to_string(::getpid()) + "." + std::to_string(i);
        ASSERT_EQ(::symlink(victim.c_str(), name.c_str()), 0);
    }
    // Here the change must succeed although a thousand names are taken: it has to get a temporary
    // file of its own without opening one of these links.
    EXPECT_EQ(CRegistry::SetValue(L"B", L"", L"2"), S_OK);
    EXPECT_EQ(FileText(victim), "precious\n");
    EXPECT_EQ(CRegistry::GetValue(L"B"), L"2");
}

TEST_F(RegistryTest, WithoutAFolderVariableTheHomeComesFromThePasswordDatabase)
{
    // The optional keeps a variable that was not set apart from one set to an empty text.
    std::map<std::string, std::optional<std::string>> saved;
    for (const char* name : {"ZV7_REGISTRY", "XDG_CONFIG_HOME", "HOME"}) {
        const char* value = std::getenv(name);
        // The text is copied before unsetenv, because the pointer from getenv need not stay valid
        // once the environment changes.
        saved[name] = value ? std::optional<std::string>(value) : std::nullopt;
        ::unsetenv(name);
    }
    const passwd* entry = ::getpwuid(::geteuid());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(CRegistry::Folder(), std::string(entry->pw_dir) + "/.config/zv7/registry");
    // Variables that were not set before stay removed; the others, ZV7_REGISTRY among them, get
    // their old text back.
    for (const auto& [name, value] : saved)
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
}

TEST_F(RegistryTest, DamagedFilesAreReportedAndNeverCrash)
{
    // Builds A\A\A… as it appears in the file, with each separator doubled. 200000 levels make 1 +
    // 199999 * 3 = 599998 characters, so this key breaks the line limit as well as the depth
    // limit.
    std::string deep;
    for (int i = 0; i < 200000; ++i)
        deep += i ? "\\\\A" : "A";
    // 33 levels make only 97 characters, far below the line limit, so this case can fail for its
    // depth alone.
    std::string levels33;
    for (int i = 0; i < 33; ++i)
        levels33 += i ? "\\\\A" : "A";
    const std::string header = "ZV7 class registry 1\n";
    // One damaged file: a label for the failure trace, the complete file text, and a piece of the
    // message expected in the debug output.
    struct Case {
        const char* what;
        std::string text;
        const wchar_t* report;
    };
    const std::vector<Case> cases = {
        {"a key 200000 levels deep", header + "key \"" + deep + "\"\n", L"damaged"},
        {"a key 33 levels deep", header + "key \"" + levels33 + "\"\n", L"damaged"},
        {"a line above 64 KiB", header + "value \"A\" \"\" \"" + std::string(70000, 'x') + "\"\n", L"damaged"},
        {"an empty file", "", L"empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Nothing has been written through the registry yet in the first round, so the folder may
        // not exist.
        std::filesystem::create_directories(registry.Folder());
        {
            std::ofstream(registry.Folder() + "/classes.reg", std::ios::binary) << c.text;
        }
        zv7::win::CDebugOutputCapture debug;
        RegistryKey root;
        EXPECT_EQ(CRegistry::Read(root), REGDB_E_READREGDB);
        EXPECT_EQ(CRegistry::SetValue(L"B", L"", L"2"), REGDB_E_READREGDB);
        // Each case returns the same error code; only the debug message tells an empty file from a
        // damaged one.
        EXPECT_NE(debug.Text().find(c.report), std::wstring::npos);
    }
    // 32 levels are still a key; deeper ones are never written.
    std::filesystem::remove(registry.Folder() + "/classes.reg");
    // One level to start with and 31 more in the loop make exactly 32.
    std::wstring levels32 = L"A";
    for (int i = 1; i < 32; ++i)
        levels32 += L"\\A";
    EXPECT_EQ(CRegistry::SetValue(levels32, L"", L"deep"), S_OK);
    EXPECT_EQ(CRegistry::GetValue(levels32), L"deep");
    // The 33rd level is refused as a bad argument, so the writer does not produce a key that the
    // reader would reject as damaged.
    EXPECT_EQ(CRegistry::SetValue(levels32 + L"\\A", L"", L"deeper"), E_INVALIDARG);
}

TEST_F(RegistryTest, LinesEndedWithCrLfReadAsLf)
{
    std::filesystem::create_directories(registry.Folder());
    // A reader that kept the \r would find it behind the header and behind each closing quote, and
    // none of these lines would match.
    std::ofstream(registry.Folder() + "/classes.reg", std::ios::binary)
        << "ZV7 class registry 1\r\nkey \"A\"\r\nvalue \"A\" \"Name\" \"text\"\r\n";
    EXPECT_EQ(CRegistry::GetValue(L"A", L"Name"), L"text");
}

constexpr CLSID kClass = MakeGuid("11D2B0B1-5E4A-4C55-9D5A-7A1C0E000001");
constexpr CLSID kOtherClass = MakeGuid("11D2B0B1-5E4A-4C55-9D5A-7A1C0E000002");
constexpr CATID kCategory = MakeGuid("036D1490-387B-11D4-86E1-00E0987270B9");

// Only the class id differs between two samples. The ProgIDs are shared on purpose, so registering
// a second class takes them over from the first.
ClassRegistration Sample(const CLSID& clsid)
{
    ClassRegistration r;
    r.clsid = clsid;
    r.description = L"Sample class";
    r.progId = L"BRENK.Sample.1";
    r.versionIndependentProgId = L"BRENK.Sample";
    r.inprocServer = L"/opt/zv7/libsample.so";
    r.typeLib = L"{67CFB27E-EFDD-4829-9739-FDEC95786205}";
    r.programmable = true;
    r.implementedCategories = {kCategory};
    return r;
}

TEST_F(RegistryTest, RegisterClassWritesTheClassRootLayout)
{
    ASSERT_EQ(RegisterClass(Sample(kClass)), S_OK);
    const std::wstring key = L"CLSID\\" + GuidKeyName(kClass);
    EXPECT_EQ(CRegistry::GetValue(key), L"Sample class");
    EXPECT_EQ(CRegistry::GetValue(key + L"\\InprocServer32"), L"/opt/zv7/libsample.so");
    // Sample sets no threading model, so this checks the default.
    EXPECT_EQ(CRegistry::GetValue(key + L"\\InprocServer32", L"ThreadingModel"), L"Both");
    EXPECT_EQ(CRegistry::GetValue(key + L"\\ProgID"), L"BRENK.Sample.1");
    EXPECT_EQ(CRegistry::GetValue(key + L"\\VersionIndependentProgID"), L"BRENK.Sample");
    EXPECT_EQ(CRegistry::GetValue(key + L"\\TypeLib"), L"{67CFB27E-EFDD-4829-9739-FDEC95786205}");
    EXPECT_TRUE(CRegistry::KeyExists(key + L"\\Programmable"));
    EXPECT_TRUE(CRegistry::KeyExists(key + L"\\Implemented Categories\\{036D1490-387B-11D4-86E1-00E0987270B9}"));
    // The ProgID keys lead back to the class: the versioned one holds the class id, the
    // version-independent one names the current version.
    EXPECT_EQ(CRegistry::GetValue(L"BRENK.Sample.1\\CLSID"), GuidKeyName(kClass));
    EXPECT_EQ(CRegistry::GetValue(L"BRENK.Sample\\CurVer"), L"BRENK.Sample.1");
    const auto implementing = ClassesImplementingCategory(kCategory);
    ASSERT_EQ(implementing.size(), 1u);
    EXPECT_EQ(implementing[0], kClass);
}

TEST_F(RegistryTest, RegisteringTwiceGivesTheSameContent)
{
    RegisterClass(Sample(kClass));
    std::ifstream first(CRegistry::FilePath());
    // The extra parentheses keep this from being parsed as a function declaration; {} is the end
    // iterator. The first file is read completely before the second registration starts.
    const std::string before((std::istreambuf_iterator<char>(first)), {});
    RegisterClass(Sample(kClass));
    std::ifstream second(CRegistry::FilePath());
    const std::string after((std::istreambuf_iterator<char>(second)), {});
    EXPECT_EQ(before, after);
}

TEST_F(RegistryTest, UnregisterLeavesAProgIdThatAnotherClassTookOver)
{
    RegisterClass(Sample(kClass));
    RegisterClass(Sample(kOtherClass));  // the same ProgIDs, registered last
    // The ProgID now names kOtherClass, so unregistering kClass may remove only its own CLSID key.
    // Deleting the ProgIDs without comparing the stored class id would break the class that is
    // still registered.
    ASSERT_EQ(UnregisterClass(kClass), S_OK);
    EXPECT_FALSE(CRegistry::KeyExists(L"CLSID\\" + GuidKeyName(kClass)));
    EXPECT_EQ(CRegistry::GetValue(L"BRENK.Sample.1\\CLSID"), GuidKeyName(kOtherClass));
    ASSERT_EQ(UnregisterClass(kOtherClass), S_OK);
    EXPECT_FALSE(CRegistry::KeyExists(L"BRENK.Sample.1"));
    EXPECT_FALSE(CRegistry::KeyExists(L"BRENK.Sample"));
    // Unregistering a class that is not there gives S_OK, unlike DeleteKey, which gives S_FALSE.
    EXPECT_EQ(UnregisterClass(kOtherClass), S_OK);
}

TEST_F(RegistryTest, CategoriesAndTypeLibraryRecords)
{
    ASSERT_EQ(RegisterCategory(kCategory, 0x409, L"FDT DTM"), S_OK);
    // The locale id becomes the value name in hexadecimal without prefix or leading zeros: 0x409
    // gives "409".
    EXPECT_EQ(CRegistry::GetValue(L"Component Categories\\" + GuidKeyName(kCategory), L"409"), L"FDT DTM");
    ASSERT_EQ(RegisterClassImplCategories(kClass, {kCategory}), S_OK);
    ASSERT_EQ(UnregisterClassImplCategories(kClass, {kCategory}), S_OK);
    // Removing the last category also removes the key that held the categories, so no empty key
    // stays behind.
    EXPECT_FALSE(CRegistry::KeyExists(L"CLSID\\" + GuidKeyName(kClass) + L"\\Implemented Categories"));
    ASSERT_EQ(UnregisterCategory(kCategory), S_OK);

    const GUID libid = MakeGuid("67CFB27E-EFDD-4829-9739-FDEC95786205");
    ASSERT_EQ(RegisterTypeLibRecord(libid, 1, 0, L"ZV7_KPX_DTM_Lib", L"/opt/zv7/ZV7KPX.so"), S_OK);
    EXPECT_EQ(CRegistry::GetValue(L"TypeLib\\" + GuidKeyName(libid) + L"\\1.0"), L"ZV7_KPX_DTM_Lib");
    EXPECT_EQ(CRegistry::GetValue(L"TypeLib\\" + GuidKeyName(libid) + L"\\1.0\\0\\win32"), L"/opt/zv7/ZV7KPX.so");
    ASSERT_EQ(UnregisterTypeLibRecord(libid, 1, 0), S_OK);
    // Version 1.0 was the only one registered, so the key of the whole library goes with it.
    EXPECT_FALSE(CRegistry::KeyExists(L"TypeLib\\" + GuidKeyName(libid)));
}

TEST_F(RegistryTest, ConcurrentThreadsLoseNoChange)
{
    std::vector<std::thread> threads;
    // Each thread writes 25 different values under its own key, but all four keys share one file.
    // Two overlapping changes that started from the same old content would lose a value, and the
    // count below would fall under 25. The lambda copies t because the loop goes on changing it.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 25; ++i)
                CRegistry::SetValue(L"Threads\\T" + std::to_wstring(t), L"V" + std::to_wstring(i), L"x");
        });
    for (auto& t : threads)
        t.join();
    RegistryKey root;
    ASSERT_EQ(CRegistry::Read(root), S_OK);
    for (int t = 0; t < 4; ++t) {
        const RegistryKey* key = root.Find(L"Threads\\T" + std::to_wstring(t));
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(key->values.size(), 25u);
    }
}

// Several processes register at the same time; the file lock and the
// atomic rename keep every one of their changes.
TEST_F(RegistryTest, ConcurrentProcessesLoseNoChange)
{
    constexpr int kProcesses = 6;
    constexpr int kChanges = 20;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // A failed check in the child would be recorded only in the child's memory, so the result
        // travels in the exit status. After the first failure, ok stops further writes. _exit
        // keeps the child from going on with the remaining tests and from destroying its copy of
        // the fixture.
        if (pid == 0) {
            bool ok = true;
            for (int i = 0; i < kChanges; ++i)
                ok = ok &&
                     CRegistry::SetValue(L"Processes\\P" + std::to_wstring(p), L"V" + std::to_wstring(i), L"x") == S_OK;
            ::_exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    // All children must have ended before the file is read, or values still on their way would
    // look lost.
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    RegistryKey root;
    ASSERT_EQ(CRegistry::Read(root), S_OK);
    for (int p = 0; p < kProcesses; ++p) {
        const RegistryKey* key = root.Find(L"Processes\\P" + std::to_wstring(p));
        ASSERT_NE(key, nullptr);
        // 6 processes with 20 values each make 120 changes to one file.
        EXPECT_EQ(key->values.size(), static_cast<std::size_t>(kChanges));
    }
}

}  // namespace
