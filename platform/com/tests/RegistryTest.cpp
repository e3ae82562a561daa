// The file-based class registry: keys and values, self-registration
// records, and changes from several processes at once.
#include "platform/com/ClassRegistration.h"
#include "platform/com/Registry.h"
#include "platform/com/tests/support/PrivateRegistry.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

using namespace zv7::com;

namespace {

class RegistryTest : public ::testing::Test {
protected:
    PrivateRegistry registry;
};

TEST_F(RegistryTest, EmptyWhenNothingWasWritten) {
    EXPECT_FALSE(CRegistry::KeyExists(L"CLSID"));
    EXPECT_FALSE(CRegistry::GetValue(L"CLSID", L"").has_value());
    RegistryKey root;
    EXPECT_EQ(CRegistry::Read(root), S_OK);
    EXPECT_TRUE(root.subkeys.empty());
}

TEST_F(RegistryTest, FolderComesFromTheEnvironment) {
    EXPECT_EQ(CRegistry::Folder(), registry.Folder());
    ASSERT_EQ(CRegistry::SetValue(L"A", L"", L"x"), S_OK);
    EXPECT_TRUE(std::ifstream(registry.Folder() + "/classes.reg").good());
}

TEST_F(RegistryTest, ValuesRoundTripWithAwkwardCharacters) {
    const std::wstring text = L"Gerät \"quoted\" back\\slash\nnew line\ttab \x01 €";
    ASSERT_EQ(CRegistry::SetValue(L"Key\\Sub key", L"Name with blanks", text), S_OK);
    EXPECT_EQ(CRegistry::GetValue(L"Key\\Sub key", L"Name with blanks"), text);
}

TEST_F(RegistryTest, KeyNamesIgnoreCaseAndKeepTheirSpelling) {
    ASSERT_EQ(CRegistry::SetValue(L"CLSID\\{ABC}\\InprocServer32", L"", L"/lib/x.so"), S_OK);
    EXPECT_EQ(CRegistry::GetValue(L"clsid\\{abc}\\inprocserver32"), L"/lib/x.so");
    EXPECT_EQ(CRegistry::GetValue(L"CLSID\\{ABC}\\InprocServer32", L"@"), L"/lib/x.so");
    const auto names = CRegistry::SubkeyNames(L"CLSID");
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0], L"{ABC}");
}

TEST_F(RegistryTest, DeleteKeyRemovesEverythingBelow) {
    CRegistry::SetValue(L"A\\B\\C", L"v", L"1");
    CRegistry::SetValue(L"A\\D", L"", L"2");
    EXPECT_EQ(CRegistry::DeleteKey(L"A\\B"), S_OK);
    EXPECT_FALSE(CRegistry::KeyExists(L"A\\B\\C"));
    EXPECT_TRUE(CRegistry::KeyExists(L"A\\D"));
    EXPECT_EQ(CRegistry::DeleteKey(L"A\\B"), S_FALSE);
    EXPECT_EQ(CRegistry::DeleteValue(L"A\\D", L""), S_OK);
    EXPECT_EQ(CRegistry::DeleteValue(L"A\\D", L""), S_FALSE);
    EXPECT_TRUE(CRegistry::KeyExists(L"A\\D"));
}

TEST_F(RegistryTest, ChangeThatDeclinesWritesNothing) {
    CRegistry::SetValue(L"A", L"", L"1");
    EXPECT_EQ(CRegistry::Change([](RegistryKey& root) {
                  root.Create(L"B");
                  return false;
              }),
              S_FALSE);
    EXPECT_FALSE(CRegistry::KeyExists(L"B"));
}

TEST_F(RegistryTest, BrokenFileIsReportedNotOverwritten) {
    const char* const broken[] = {
        "garbage\n",
        // an escape with no hex digits, or the line ending inside it
        "ZV7 class registry 1\nkey \"A\\xZZ\"\n",
        "ZV7 class registry 1\nkey \"A\\x4",
    };
    for (const char* text : broken) {
        SCOPED_TRACE(text);
        CRegistry::SetValue(L"A", L"", L"1");
        { std::ofstream(registry.Folder() + "/classes.reg") << text; }
        RegistryKey root;
        EXPECT_EQ(CRegistry::Read(root), REGDB_E_READREGDB);
        EXPECT_EQ(CRegistry::SetValue(L"B", L"", L"2"), REGDB_E_READREGDB);
        std::filesystem::remove(registry.Folder() + "/classes.reg");
    }
}

constexpr CLSID kClass = MakeGuid("11D2B0B1-5E4A-4C55-9D5A-7A1C0E000001");
constexpr CLSID kOtherClass = MakeGuid("11D2B0B1-5E4A-4C55-9D5A-7A1C0E000002");
constexpr CATID kCategory = MakeGuid("036D1490-387B-11D4-86E1-00E0987270B9");

ClassRegistration Sample(const CLSID& clsid) {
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

TEST_F(RegistryTest, RegisterClassWritesTheClassRootLayout) {
    ASSERT_EQ(RegisterClass(Sample(kClass)), S_OK);
    const std::wstring key = L"CLSID\\" + GuidKeyName(kClass);
    EXPECT_EQ(CRegistry::GetValue(key), L"Sample class");
    EXPECT_EQ(CRegistry::GetValue(key + L"\\InprocServer32"), L"/opt/zv7/libsample.so");
    EXPECT_EQ(CRegistry::GetValue(key + L"\\InprocServer32", L"ThreadingModel"), L"Both");
    EXPECT_EQ(CRegistry::GetValue(key + L"\\ProgID"), L"BRENK.Sample.1");
    EXPECT_EQ(CRegistry::GetValue(key + L"\\VersionIndependentProgID"), L"BRENK.Sample");
    EXPECT_EQ(CRegistry::GetValue(key + L"\\TypeLib"), L"{67CFB27E-EFDD-4829-9739-FDEC95786205}");
    EXPECT_TRUE(CRegistry::KeyExists(key + L"\\Programmable"));
    EXPECT_TRUE(CRegistry::KeyExists(key + L"\\Implemented Categories\\{036D1490-387B-11D4-86E1-00E0987270B9}"));
    EXPECT_EQ(CRegistry::GetValue(L"BRENK.Sample.1\\CLSID"), GuidKeyName(kClass));
    EXPECT_EQ(CRegistry::GetValue(L"BRENK.Sample\\CurVer"), L"BRENK.Sample.1");
    const auto implementing = ClassesImplementingCategory(kCategory);
    ASSERT_EQ(implementing.size(), 1u);
    EXPECT_EQ(implementing[0], kClass);
}

TEST_F(RegistryTest, RegisteringTwiceGivesTheSameContent) {
    RegisterClass(Sample(kClass));
    std::ifstream first(CRegistry::FilePath());
    const std::string before((std::istreambuf_iterator<char>(first)), {});
    RegisterClass(Sample(kClass));
    std::ifstream second(CRegistry::FilePath());
    const std::string after((std::istreambuf_iterator<char>(second)), {});
    EXPECT_EQ(before, after);
}

TEST_F(RegistryTest, UnregisterLeavesAProgIdThatAnotherClassTookOver) {
    RegisterClass(Sample(kClass));
    RegisterClass(Sample(kOtherClass));  // the same ProgIDs, registered last
    ASSERT_EQ(UnregisterClass(kClass), S_OK);
    EXPECT_FALSE(CRegistry::KeyExists(L"CLSID\\" + GuidKeyName(kClass)));
    EXPECT_EQ(CRegistry::GetValue(L"BRENK.Sample.1\\CLSID"), GuidKeyName(kOtherClass));
    ASSERT_EQ(UnregisterClass(kOtherClass), S_OK);
    EXPECT_FALSE(CRegistry::KeyExists(L"BRENK.Sample.1"));
    EXPECT_FALSE(CRegistry::KeyExists(L"BRENK.Sample"));
    EXPECT_EQ(UnregisterClass(kOtherClass), S_OK);
}

TEST_F(RegistryTest, CategoriesAndTypeLibraryRecords) {
    ASSERT_EQ(RegisterCategory(kCategory, 0x409, L"FDT DTM"), S_OK);
    EXPECT_EQ(CRegistry::GetValue(L"Component Categories\\" + GuidKeyName(kCategory), L"409"), L"FDT DTM");
    ASSERT_EQ(RegisterClassImplCategories(kClass, {kCategory}), S_OK);
    ASSERT_EQ(UnregisterClassImplCategories(kClass, {kCategory}), S_OK);
    EXPECT_FALSE(CRegistry::KeyExists(L"CLSID\\" + GuidKeyName(kClass) + L"\\Implemented Categories"));
    ASSERT_EQ(UnregisterCategory(kCategory), S_OK);

    const GUID libid = MakeGuid("67CFB27E-EFDD-4829-9739-FDEC95786205");
    ASSERT_EQ(RegisterTypeLibRecord(libid, 1, 0, L"ZV7_KPX_DTM_Lib", L"/opt/zv7/ZV7KPX.so"), S_OK);
    EXPECT_EQ(CRegistry::GetValue(L"TypeLib\\" + GuidKeyName(libid) + L"\\1.0"), L"ZV7_KPX_DTM_Lib");
    EXPECT_EQ(CRegistry::GetValue(L"TypeLib\\" + GuidKeyName(libid) + L"\\1.0\\0\\win32"), L"/opt/zv7/ZV7KPX.so");
    ASSERT_EQ(UnregisterTypeLibRecord(libid, 1, 0), S_OK);
    EXPECT_FALSE(CRegistry::KeyExists(L"TypeLib\\" + GuidKeyName(libid)));
}

TEST_F(RegistryTest, ConcurrentThreadsLoseNoChange) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 25; ++i)
                CRegistry::SetValue(L"Threads\\T" + std::to_wstring(t), L"V" + std::to_wstring(i), L"x");
        });
    for (auto& t : threads) t.join();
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
TEST_F(RegistryTest, ConcurrentProcessesLoseNoChange) {
    constexpr int kProcesses = 6;
    constexpr int kChanges = 20;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            bool ok = true;
            for (int i = 0; i < kChanges; ++i)
                ok = ok && CRegistry::SetValue(L"Processes\\P" + std::to_wstring(p), L"V" + std::to_wstring(i), L"x") == S_OK;
            ::_exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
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
        EXPECT_EQ(key->values.size(), static_cast<std::size_t>(kChanges));
    }
}

}  // namespace
