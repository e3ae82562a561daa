// The hardware database server program: its registration switches, and the
// one database object that clients in several processes share.
#include "hwdb/CBrenkHWDBInterfaceProxy.h"
#include "hwdb/CCBrenkHWDB.h"
#include "hwdb/CExeModule.h"
#include "hwdb/ICBrenkHWDB.h"
#include "platform/com/CComBSTR.h"
#include "platform/com/CComPtr.h"
#include "platform/com/ClassRegistration.h"
#include "platform/com/ComRuntime.h"
#include "platform/com/Registry.h"
#include "platform/com/Utf8.h"
#include "platform/com/tests/support/LocalServerSandbox.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <sstream>

using namespace zv7::com;

namespace {

// The build supplies the three paths. This one has to be a full path, since it is also compared
// with the path the program registers for itself.
const std::string kProgram = ZV7_BRENKHWDB_PATH;
const std::string kClient = ZV7_HWDB_TEST_CLIENT_PATH;
const std::string kCatalogue = ZV7_HWDB_CATALOGUE_DIR;
// Text 100 in English, as the bundled catalogue has it.
constexpr LONG kTextId = 100;
// The first 26 characters of the stored text element's content; the sharing test relies on that
// length when it replaces the text in its copy of the catalogue.
const std::wstring kCatalogueText = L"Central module PROFIBUS DP";

// The path of the class key as CRegistry takes it, with the identifier in its braced key form.
std::wstring ClassKey()
{
    return L"CLSID\\" + GuidKeyName(CLSID_CBrenkHWDB);
}

// The common ground of the tests that run the real program. The sandbox is a member, so it exists
// before SetUp and outlives TearDown; the environment setting made in SetUp passes to the
// processes started afterwards.
class BrenkHWDBServerTest : public ::testing::Test {
protected:
    // The setting has to be in place before any server starts, because the program reads it only
    // at its start. 300 ms replace the regular 1800000 ms, so a test can wait for the idle end.
    void SetUp() override
    {
        ::setenv(CExeModule::IdleTimeoutVariable, "300", 1);
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        // Comes before the first Create: the interface is the project's own, and calls to another
        // process go through its proxy.
        CBrenkHWDBInterfaceProxy::RegisterMarshaller();
    }
    void TearDown() override
    {
        // The tests hold their interface pointers in local variables, which are gone by now, so no
        // pointer is released after COM has shut down.
        CoUninitialize();
        ::unsetenv(CExeModule::IdleTimeoutVariable);
    }
    // Runs the program to its end and returns its exit code. The arguments come by value because
    // the program's path is put in front of them as the first one.
    static int RunProgram(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), kProgram);
        return LocalServerSandbox::WaitFor(LocalServerSandbox::Spawn(arguments));
    }
    // Asks for a local server only, so the object lives in another process and each call crosses
    // the channel.
    static HRESULT Create(CComPtr<ICBrenkHWDB>& db)
    {
        return CoCreateInstance(CLSID_CBrenkHWDB, nullptr, CLSCTX_LOCAL_SERVER, IID_ICBrenkHWDB,
                                reinterpret_cast<void**>(&db));
    }
    // Fetches the test text and takes ownership of the returned string. The pointer starts as null
    // because a failed call writes nothing; it then yields the empty text, and freeing null does
    // nothing.
    static std::wstring Text(ICBrenkHWDB* db, HRESULT* hr = nullptr)
    {
        BSTR text = nullptr;
        const HRESULT result = db->getText(kTextId, E_IF_BRENK_LANGUAGE_INDEX_ENGLISH, &text);
        if (hr)
            *hr = result;
        std::wstring out = text ? std::wstring(text, SysStringLen(text)) : L"";
        SysFreeString(text);
        return out;
    }
    // The process id of the running server, or 0 when none answers: the result code is dropped and
    // the preset 0 remains.
    static DWORD ServerPid()
    {
        DWORD pid = 0;
        GetLocalServerProcessId(CLSID_CBrenkHWDB, &pid);
        return pid;
    }

    LocalServerSandbox m_sandbox{{CLSID_CBrenkHWDB}};
};

TEST_F(BrenkHWDBServerTest, RegServerIntoARegistryFolderOthersMayWriteEndsWithExitCodeOne)
{
    // This first run must succeed, as it creates the registry folder whose mode is then opened to
    // everyone.
    ASSERT_EQ(RunProgram({"-RegServer"}), 0);  // makes the folder
    const std::string folder = CRegistry::Folder();
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    // With mode 0777 both switches must refuse and report it by exit code 1 instead of 0. The mode
    // is put back to 0700 at the end.
    EXPECT_EQ(RunProgram({"-RegServer"}), 1);
    EXPECT_EQ(RunProgram({"-UnregServer"}), 1);
    ::chmod(folder.c_str(), 0700);
}

TEST_F(BrenkHWDBServerTest, RegServerWritesTheClassAndUnregServerRemovesAllButTheAppIdRoot)
{
    ASSERT_EQ(RunProgram({"-RegServer"}), 0);
    // Identifiers are spelled out here instead of taken from the header, so an accidental change
    // of a constant fails the test.
    const std::wstring appId = L"{909B9526-0B16-4795-87FF-A67A4BBFD1BA}";
    EXPECT_EQ(CRegistry::GetValue(ClassKey()), L"CBrenkHWDB Class");
    // The program's full path, as the Win32 layer writes paths.
    std::wstring program = CRegistry::GetValue(ClassKey() + L"\\LocalServer32").value_or(L"");
    // The registered path may use backslashes, so both sides are compared with forward slashes.
    std::replace(program.begin(), program.end(), L'\\', L'/');
    EXPECT_EQ(program, Utf8ToWide(kProgram));
    EXPECT_EQ(CRegistry::GetValue(ClassKey() + L"\\ProgID"), L"BrenkHWDB.CBrenkHWDB.1");
    EXPECT_EQ(CRegistry::GetValue(ClassKey() + L"\\VersionIndependentProgID"), L"BrenkHWDB.CBrenkHWDB");
    EXPECT_EQ(CRegistry::GetValue(ClassKey() + L"\\TypeLib"), L"{AF6B793C-974D-409C-B70F-8242DD2D24AD}");
    EXPECT_TRUE(CRegistry::KeyExists(ClassKey() + L"\\Programmable"));
    EXPECT_EQ(CRegistry::GetValue(ClassKey(), L"AppID"), appId);
    EXPECT_EQ(CRegistry::GetValue(L"BrenkHWDB.CBrenkHWDB.1\\CLSID"), L"{E03109F6-F891-4939-82D4-6DF4768375D5}");
    EXPECT_EQ(CRegistry::GetValue(L"BrenkHWDB.CBrenkHWDB.1"), L"CBrenkHWDB Class");
    EXPECT_EQ(CRegistry::GetValue(L"BrenkHWDB.CBrenkHWDB\\CurVer"), L"BrenkHWDB.CBrenkHWDB.1");
    EXPECT_EQ(CRegistry::GetValue(L"BrenkHWDB.CBrenkHWDB\\CLSID"), L"{E03109F6-F891-4939-82D4-6DF4768375D5}");
    EXPECT_EQ(CRegistry::GetValue(L"AppID\\" + appId), L"BrenkHWDB");
    EXPECT_EQ(CRegistry::GetValue(L"AppID\\BrenkHWDB.EXE", L"AppID"), appId);

    // The other switch sign and lower case, which must work like "-UnregServer".
    ASSERT_EQ(RunProgram({"/unregserver"}), 0);
    EXPECT_FALSE(CRegistry::KeyExists(ClassKey()));
    EXPECT_FALSE(CRegistry::KeyExists(L"BrenkHWDB.CBrenkHWDB.1"));
    EXPECT_FALSE(CRegistry::KeyExists(L"BrenkHWDB.CBrenkHWDB"));
    EXPECT_FALSE(CRegistry::KeyExists(L"AppID\\" + appId));
    EXPECT_FALSE(CRegistry::KeyExists(L"AppID\\BrenkHWDB.EXE"));
    // The root key is shared with the entries of other programs, so it has to survive.
    EXPECT_TRUE(CRegistry::KeyExists(L"AppID"));
}

// Each minus or slash starts a new attempt, and the whole rest of the line must equal a switch
// word in either case. For "/UnregServer /RegServer" the attempt at the first switch sees
// "UnregServer /RegServer" and fails, and the one at the last slash sees "RegServer" and matches.
// The slashes inside the program path fail the same way.
TEST_F(BrenkHWDBServerTest, CommandLineScanFindsOnlyAWholeSwitchWord)
{
    using C = CExeModule::E_COMMAND;
    const struct {
        const wchar_t* line;
        C expected;
    } cases[] = {
        {L"/opt/zv7/BrenkHWDB -RegServer", C::RegServer},
        {L"/opt/zv7/BrenkHWDB /regserver", C::RegServer},
        {L"/opt/zv7/BrenkHWDB -REGSERVER", C::RegServer},
        {L"/opt/zv7/BrenkHWDB -UnregServer", C::UnregServer},
        // the text after the first slash runs to the end of the line
        {L"/opt/zv7/BrenkHWDB /RegServer /s", C::RunServer},
        {L"/opt/zv7/BrenkHWDB /UnregServer /RegServer", C::RegServer},
        {L"/opt/zv7/BrenkHWDB -Embedding", C::RunServer},
        {L"", C::RunServer},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CExeModule::ScanCommandLine(c.line), c.expected) << WideToUtf8(c.line);
}

TEST_F(BrenkHWDBServerTest, RegServerFollowedByAFurtherSwitchRunsTheServer)
{
    const pid_t server = LocalServerSandbox::Spawn({kProgram, "/RegServer", "/s"});
    ASSERT_GT(server, 0);
    // Waits up to 500 times 20 ms, ten seconds, until the server can be found.
    for (int i = 0; i < 500 && ServerPid() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(ServerPid(), static_cast<DWORD>(server));
    EXPECT_FALSE(CRegistry::KeyExists(ClassKey()));
    // Without a client its idle countdown never starts.
    ::kill(server, SIGKILL);
    // Collects the killed child, so no dead process entry is left behind.
    LocalServerSandbox::WaitFor(server);
}

class ServedDatabaseTest : public BrenkHWDBServerTest {
protected:
    // The base part comes first, since the program must run with the test environment. A failed
    // registration here ends the test before its body.
    void SetUp() override
    {
        BrenkHWDBServerTest::SetUp();
        ASSERT_EQ(RunProgram({"-RegServer"}), 0);
    }
};

// The first valid folder holds for all clients, and the Test counter belongs to the one shared
// object: this process reads 0, the second client 1, this process again 2.
TEST_F(ServedDatabaseTest, ClientsInTwoProcessesShareTheFirstFolderAndTheCounter)
{
    // Folder B: the catalogue with another text 100, which no client may see.
    const std::string folderB = m_sandbox.Folder() + "/B";
    std::filesystem::copy(kCatalogue, folderB);
    std::ifstream textFile(folderB + "/Text.xml");
    std::stringstream content;
    content << textFile.rdbuf();
    std::string text = content.str();
    // Replaces 26 characters, the text without the "<" that the search includes, so the closing
    // tag stays whole.
    text.replace(text.find("Central module PROFIBUS DP<"), 26, "Folder B text");
    std::ofstream(folderB + "/Text.xml", std::ios::trunc) << text;

    CComPtr<ICBrenkHWDB> db;
    ASSERT_EQ(Create(db), S_OK);
    HRESULT hr = S_OK;
    EXPECT_EQ(Text(db, &hr), L"");
    EXPECT_EQ(hr, E_FAIL);  // no folder yet
    INT value = -1;
    EXPECT_EQ(db->Test(&value), S_OK);
    EXPECT_EQ(value, 0);
    // A folder that does not exist is refused and not remembered; the next call can still set the
    // real one.
    EXPECT_EQ(db->setXMLSchemaPath(CComBSTR((m_sandbox.Folder() + "/missing").c_str())), E_FAIL);
    EXPECT_EQ(db->setXMLSchemaPath(CComBSTR(Utf8ToWide(kCatalogue).c_str())), S_OK);

    const std::string answer = m_sandbox.Folder() + "/answer";
    const pid_t client = LocalServerSandbox::Spawn({kClient, folderB, answer, std::to_string(kTextId)});
    ASSERT_EQ(LocalServerSandbox::WaitFor(client), 0);
    std::string line;
    std::getline(std::ifstream(answer), line);
    // The second client gets S_OK (0) for folder B although the server keeps the first folder, and
    // it reads the first folder's text.
    EXPECT_EQ(line, "0 1 Central module PROFIBUS DP");

    EXPECT_EQ(Text(db, &hr), kCatalogueText);
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(db->Test(&value), S_OK);
    EXPECT_EQ(value, 2);
}

TEST_F(ServedDatabaseTest, UnknownIdsFailAndWriteNothing)
{
    CComPtr<ICBrenkHWDB> db;
    ASSERT_EQ(Create(db), S_OK);
    ASSERT_EQ(db->setXMLSchemaPath(CComBSTR(Utf8ToWide(kCatalogue).c_str())), S_OK);
    PQ_IF_ZV7ModulInfo info{};
    EXPECT_EQ(db->getModulInformationByModulID(987654, E_IF_BRENK_LANGUAGE_INDEX_ENGLISH, &info), E_FAIL);
    EXPECT_EQ(info.sModulName, nullptr);
    // Neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so any write by the failing call would
    // show.
    VARIANT_BOOL flag = 7;
    EXPECT_EQ(db->isProfibusKPX(987654, &flag), E_FAIL);
    EXPECT_EQ(flag, 7);
    PQ_IF_ZV7_VALUE value{};
    EXPECT_EQ(db->getParameterInformation(987654, E_IF_BRENK_LANGUAGE_INDEX_ENGLISH, 0, &value), E_FAIL);
}

TEST_F(ServedDatabaseTest, AClientKilledInTheMiddleOfCallsLeavesTheServerServing)
{
    CComPtr<ICBrenkHWDB> db;
    ASSERT_EQ(Create(db), S_OK);
    ASSERT_EQ(db->setXMLSchemaPath(CComBSTR(Utf8ToWide(kCatalogue).c_str())), S_OK);
    const std::string answer = m_sandbox.Folder() + "/answer";
    const pid_t client = LocalServerSandbox::Spawn({kClient, kCatalogue, answer, std::to_string(kTextId), "loop"});
    // The client writes its file just before it enters the endless loop, so the file tells that
    // the calls are about to begin; the further 50 ms let some of them run before the kill.
    for (int i = 0; i < 500 && !std::filesystem::exists(answer); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ::kill(client, SIGKILL);
    LocalServerSandbox::WaitFor(client);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(Text(db), kCatalogueText);
}

TEST_F(ServedDatabaseTest, AnIdleServerEndsAndTheNextClientStartsANewOne)
{
    DWORD firstPid = 0;
    {
        CComPtr<ICBrenkHWDB> db;
        ASSERT_EQ(Create(db), S_OK);
        INT value = -1;
        db->Test(&value);
        EXPECT_EQ(value, 0);
        // Read while the client still holds the object. Leaving the block releases it, and only
        // then can the idle countdown begin.
        firstPid = ServerPid();
    }
    // The idle time-out is 300 ms here: the socket closes when the server ends.
    for (int i = 0; i < 500 && ServerPid() != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(ServerPid(), 0u);
    CComPtr<ICBrenkHWDB> db;
    ASSERT_EQ(Create(db), S_OK);
    INT value = -1;
    db->Test(&value);
    EXPECT_EQ(value, 0);  // a new process, a new object
    EXPECT_NE(ServerPid(), firstPid);
}

}  // namespace

namespace {

// The database object itself, in this process: no channel in between.
TEST(CCBrenkHWDBTest, QueriesAnswerOnlyAfterAFolderWasChosenAndTheFirstFolderHolds)
{
    // The object is made directly, so these answers come from the class itself, without server
    // process or proxy.
    CComPtr<ICBrenkHWDB> db;
    ASSERT_EQ(CCBrenkHWDB::CreateObject(nullptr, IID_ICBrenkHWDB, reinterpret_cast<void**>(&db)), S_OK);
    BSTR text = nullptr;
    EXPECT_EQ(db->getText(kTextId, E_IF_BRENK_LANGUAGE_INDEX_ENGLISH, &text), E_FAIL);
    EXPECT_EQ(text, nullptr);
    // An empty path is refused like a missing folder and leaves the choice open.
    EXPECT_EQ(db->setXMLSchemaPath(CComBSTR(L"")), E_FAIL);
    ASSERT_EQ(db->setXMLSchemaPath(CComBSTR(Utf8ToWide(kCatalogue).c_str())), S_OK);
    // Once a folder is set, a later path is not even checked: S_OK comes back for one that does
    // not exist, and the text below is still found.
    EXPECT_EQ(db->setXMLSchemaPath(CComBSTR(L"/nonexistent")), S_OK);  // ignored
    ASSERT_EQ(db->getText(kTextId, E_IF_BRENK_LANGUAGE_INDEX_ENGLISH, &text), S_OK);
    EXPECT_EQ(std::wstring(text), kCatalogueText);
    SysFreeString(text);
    INT value = -1;
    for (INT expected : {0, 1, 2}) {
        EXPECT_EQ(db->Test(&value), S_OK);
        EXPECT_EQ(value, expected);
    }
}

}  // namespace
