// Local servers: a class registered with LocalServer32 is created in a
// server program of its own, which the first client starts and all clients
// of the user share; calls cross over the per-user socket.
#include "platform/com/CComPtr.h"
#include "platform/com/ClassFactory.h"
#include "platform/com/ClassRegistration.h"
#include "platform/com/ComRuntime.h"
#include "platform/com/LocalSocket.h"
#include "platform/com/SafeArray.h"
#include "platform/com/Utf8.h"
#include "platform/com/tests/server/CLocalCounter.h"
#include "platform/com/tests/support/FailingAllocation.h"
#include "platform/com/tests/support/LocalServerSandbox.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

using namespace zv7::com;

namespace {

const std::string kServerProgram = ZV7_TEST_LOCAL_SERVER_PATH;

class LocalServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        RegisterLocalCounterMarshaller();
        RegisterCounterClass(Utf8ToWide(kServerProgram));
    }
    void TearDown() override
    {
        ::unsetenv("ZV7_CALL_TIMEOUT_MS");
        CoUninitialize();
    }

    static void RegisterCounterClass(const std::wstring& program)
    {
        ClassRegistration r;
        r.clsid = CLSID_LocalCounter;
        r.description = L"Local counter";
        r.progId = L"ZV7Test.LocalCounter.1";
        r.localServer = program;
        ASSERT_EQ(RegisterClass(r), S_OK);
    }
    static HRESULT CreateCounter(CComPtr<ILocalCounter>& counter)
    {
        return CoCreateInstance(CLSID_LocalCounter, nullptr, CLSCTX_LOCAL_SERVER, ILocalCounter::iid,
                                reinterpret_cast<void**>(&counter));
    }
    // Waits (bounded) until the server reports `count` live counters.
    static LONG WaitForLiveObjects(ILocalCounter* counter, LONG count)
    {
        LONG live = -1;
        for (int i = 0; i < 500; ++i) {
            if (FAILED(counter->LiveObjects(&live)) || live == count)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return live;
    }

    // Waits (bounded) until a signalled process has stopped: the signal
    // arrives some time after kill returns.
    static bool WaitUntilStopped(pid_t pid)
    {
        for (int i = 0; i < 500; ++i) {
            std::string stat;
            std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/stat"), stat);
            const std::size_t end = stat.rfind(')');
            if (end != std::string::npos && end + 2 < stat.size() && stat[end + 2] == 'T')
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    LocalServerSandbox m_sandbox{{CLSID_LocalCounter}};
};

TEST_F(LocalServerTest, CreationStartsTheProgramAndCallsCrossWithTheirArguments)
{
    CComPtr<ILocalCounter> counter;
    ASSERT_EQ(CreateCounter(counter), S_OK);
    LONG value = -1;
    EXPECT_EQ(counter->Next(&value), S_OK);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(counter->Next(&value), S_OK);
    EXPECT_EQ(value, 1);
    LONG pid = 0;
    ASSERT_EQ(counter->ProcessId(&pid), S_OK);
    EXPECT_NE(pid, static_cast<LONG>(::getpid()));

    // A text with an embedded NUL and characters beyond Latin-1, and an
    // array of values holding a text and bytes.
    const wchar_t raw[] = L"A\0\u00e4\u20ac";
    BSTR text = SysAllocStringLen(raw, 4);
    VARIANT value2;
    VariantInit(&value2);
    value2.vt = VT_ARRAY | VT_VARIANT;
    value2.parray = SafeArrayCreateVector(VT_VARIANT, 0, 2);
    auto* items = static_cast<VARIANT*>(value2.parray->pvData);
    items[0].vt = VT_BSTR;
    items[0].bstrVal = SysAllocString(L"inner");
    items[1].vt = VT_ARRAY | VT_UI1;
    items[1].parray = SafeArrayCreateVector(VT_UI1, 0, 3);
    static_cast<BYTE*>(items[1].parray->pvData)[2] = 0xA5;
    BSTR textOut = nullptr;
    VARIANT valueOut;
    VariantInit(&valueOut);
    ASSERT_EQ(counter->Echo(text, value2, &textOut, &valueOut), S_OK);
    ASSERT_EQ(SysStringLen(textOut), 4u);
    EXPECT_EQ(std::wstring(textOut, 4), std::wstring(raw, 4));
    ASSERT_EQ(valueOut.vt, VT_ARRAY | VT_VARIANT);
    auto* outItems = static_cast<VARIANT*>(valueOut.parray->pvData);
    EXPECT_EQ(std::wstring(outItems[0].bstrVal), L"inner");
    EXPECT_EQ(static_cast<BYTE*>(outItems[1].parray->pvData)[2], 0xA5);
    SysFreeString(text);
    SysFreeString(textOut);
    VariantClear(&value2);
    VariantClear(&valueOut);

    // A second creation reaches the same server and gets an object of its own.
    CComPtr<ILocalCounter> second;
    ASSERT_EQ(CreateCounter(second), S_OK);
    LONG secondPid = 0;
    second->ProcessId(&secondPid);
    EXPECT_EQ(secondPid, pid);
    EXPECT_EQ(second->Next(&value), S_OK);
    EXPECT_EQ(value, 0);
}

TEST_F(LocalServerTest, RuntimeFolderIsPrivateToTheUser)
{
    CComPtr<ILocalCounter> counter;
    ASSERT_EQ(CreateCounter(counter), S_OK);
    struct stat info;
    ASSERT_EQ(::stat(m_sandbox.RuntimeFolder().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(LocalServerTest, AFolderTheLayerDidNotMakeIsUsedOnlyWhenPrivate)
{
    // A folder everyone may write, as the shared temporary folder is.
    const std::string shared = m_sandbox.Folder() + "/shared";
    ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    ::setenv("ZV7_RUNTIME_DIR", shared.c_str(), 1);
    EXPECT_EQ(EnsureLocalServerFolder(), "");
    CComPtr<ILocalCounter> counter;
    EXPECT_EQ(CreateCounter(counter), E_ACCESSDENIED);
    struct stat info;
    ASSERT_EQ(::stat(shared.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 01777u);  // never taken over
    ::setenv("ZV7_RUNTIME_DIR", m_sandbox.RuntimeFolder().c_str(), 1);
}

TEST_F(LocalServerTest, EachRegistryReachesTheServerProgramItNames)
{
    // Two installations of the class for one user: each its own program,
    // named in its own registry.
    const std::string before = std::getenv("ZV7_REGISTRY");
    std::vector<std::string> programs;
    std::vector<std::string> registries;
    for (const char* name : {"one", "two"}) {
        const std::string folder = m_sandbox.Folder() + "/" + name;
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        std::filesystem::copy_file(kServerProgram, folder + "/server");
        programs.push_back(folder + "/server");
        registries.push_back(folder + "/registry");
    }
    std::vector<CComPtr<ILocalCounter>> counters(4);
    for (std::size_t i = 0; i < counters.size(); ++i) {
        const std::size_t which = i % 2;
        ::setenv("ZV7_REGISTRY", registries[which].c_str(), 1);
        if (i < 2)
            RegisterCounterClass(Utf8ToWide(programs[which]));
        ASSERT_EQ(CreateCounter(counters[i]), S_OK) << i;
        LONG pid = 0;
        ASSERT_EQ(counters[i]->ProcessId(&pid), S_OK);
        EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe").string(), programs[which])
            << i;
    }
    counters.clear();
    for (const std::string& registry : registries) {
        ::setenv("ZV7_REGISTRY", registry.c_str(), 1);
        LocalServerSandbox::EndServer(CLSID_LocalCounter);
    }
    ::setenv("ZV7_REGISTRY", before.c_str(), 1);
}

TEST_F(LocalServerTest, WithoutARuntimeFolderTheSocketsLiveInTheUsersCacheFolder)
{
    // No folder in the shared temporary folder, which another user could
    // make first: the user's own cache folder, made private.
    const std::string home = m_sandbox.Folder() + "/home";
    ASSERT_EQ(::mkdir(home.c_str(), 0755), 0);
    const std::string before = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::setenv("HOME", home.c_str(), 1);
    ::unsetenv("ZV7_RUNTIME_DIR");
    ::unsetenv("XDG_RUNTIME_DIR");
    ::unsetenv("XDG_CACHE_HOME");
    const std::string folder = home + "/.cache/zv7/run";
    EXPECT_EQ(folder, LocalServerRuntimeFolder());
    {
        CComPtr<ILocalCounter> counter;
        EXPECT_EQ(CreateCounter(counter), S_OK);
    }
    struct stat info;
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    LocalServerSandbox::EndServer(CLSID_LocalCounter);
    // One that others may enter is refused, and left as it is.
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    EXPECT_EQ(EnsureLocalServerFolder(), "");
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0755u);
    ::setenv("HOME", before.c_str(), 1);
    ::setenv("ZV7_RUNTIME_DIR", m_sandbox.RuntimeFolder().c_str(), 1);
}

TEST_F(LocalServerTest, ClientsInSeveralProcessesStartOneServer)
{
    // Each client writes the server's process id and holds its object until
    // the go file exists.
    const std::string go = m_sandbox.Folder() + "/go";
    std::vector<pid_t> clients;
    for (int i = 0; i < 4; ++i)
        clients.push_back(LocalServerSandbox::Spawn(
            {kServerProgram, "--client", m_sandbox.Folder() + "/pid" + std::to_string(i), go}));
    std::set<std::string> pids;
    for (int i = 0; i < 4; ++i) {
        const std::string file = m_sandbox.Folder() + "/pid" + std::to_string(i);
        for (int wait = 0; wait < 1000 && !std::filesystem::exists(file); ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::string pid;
        std::ifstream(file) >> pid;
        pids.insert(pid);
    }
    std::ofstream(go) << "go\n";
    for (pid_t client : clients)
        EXPECT_EQ(LocalServerSandbox::WaitFor(client), 0);
    EXPECT_EQ(pids.size(), 1u);
    EXPECT_EQ(pids.count(""), 0u);
}

TEST_F(LocalServerTest, CallsOfOneClientAreServedAtTheSameTime)
{
    CComPtr<ILocalCounter> counter;
    ASSERT_EQ(CreateCounter(counter), S_OK);
    HRESULT other = E_UNEXPECTED;
    std::thread t([&] { other = counter->Meet(2); });
    EXPECT_EQ(counter->Meet(2), S_OK);
    t.join();
    EXPECT_EQ(other, S_OK);
}

TEST_F(LocalServerTest, AClientKilledInACallLosesItsReferencesAndOthersGoOn)
{
    CComPtr<ILocalCounter> counter;
    ASSERT_EQ(CreateCounter(counter), S_OK);
    const pid_t client = LocalServerSandbox::Spawn({kServerProgram, "--client-hang"});
    ASSERT_GT(client, 0);
    EXPECT_EQ(WaitForLiveObjects(counter, 3), 3);
    // Killed only once its call is inside the server, however slow the machine.
    LONG waiting = 0;
    for (int i = 0; i < 1500 && SUCCEEDED(counter->WaitingToMeet(&waiting)) && waiting == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(waiting, 1);
    ::kill(client, SIGKILL);
    LocalServerSandbox::WaitFor(client);
    // The idle object goes at once; the blocked one when its call ends.
    EXPECT_EQ(WaitForLiveObjects(counter, 2), 2);
    LONG value = -1;
    EXPECT_EQ(counter->Next(&value), S_OK);
    EXPECT_EQ(value, 0);
    // The blocked call would keep the server for half a minute.
    LocalServerSandbox::EndServer(CLSID_LocalCounter, std::chrono::milliseconds(0));
}

TEST_F(LocalServerTest, CallsAfterTheServerDiedFailInsteadOfHanging)
{
    CComPtr<ILocalCounter> counter;
    ASSERT_EQ(CreateCounter(counter), S_OK);
    LONG pid = 0;
    ASSERT_EQ(counter->ProcessId(&pid), S_OK);
    // A call in progress when the server dies ends at once with the
    // disconnection, not with the server's own answer half a minute later.
    HRESULT inCall = S_OK;
    std::thread caller([&] { inCall = counter->Meet(1000); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // mostly lets the call arrive; either way it fails
    ::kill(static_cast<pid_t>(pid), SIGKILL);
    caller.join();
    EXPECT_EQ(inCall, RPC_E_DISCONNECTED);
    LONG value = 0;
    HRESULT hr = S_OK;
    for (int i = 0; i < 500 && hr == S_OK; ++i) {
        hr = counter->Next(&value);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(hr, RPC_E_DISCONNECTED);
    // The next creation starts a new server.
    CComPtr<ILocalCounter> fresh;
    ASSERT_EQ(CreateCounter(fresh), S_OK);
    LONG freshPid = 0;
    fresh->ProcessId(&freshPid);
    EXPECT_NE(freshPid, pid);
}

TEST_F(LocalServerTest, AStoppedServerEndsCallsAndConnectsWithinTheLimit)
{
    ::setenv("ZV7_CALL_TIMEOUT_MS", "300", 1);
    CComPtr<ILocalCounter> counter;
    ASSERT_EQ(CreateCounter(counter), S_OK);
    LONG pid = 0;
    ASSERT_EQ(counter->ProcessId(&pid), S_OK);
    ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGSTOP), 0);
    ASSERT_TRUE(WaitUntilStopped(static_cast<pid_t>(pid)));
    LONG value = 0;
    EXPECT_EQ(counter->Next(&value), RPC_E_TIMEOUT);
    // The channel has gone: the next creation connects afresh, and the
    // stopped server never answers its class check.
    CComPtr<ILocalCounter> second;
    EXPECT_EQ(CreateCounter(second), CO_E_SERVER_EXEC_FAILURE);
    EXPECT_EQ(second, nullptr);
    ::kill(static_cast<pid_t>(pid), SIGKILL);
    ::kill(static_cast<pid_t>(pid), SIGCONT);
    // Once it is gone, a new server takes its place.
    CComPtr<ILocalCounter> fresh;
    HRESULT hr = E_FAIL;
    for (int i = 0; i < 100 && FAILED(hr = CreateCounter(fresh)); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(hr, S_OK);
}

TEST_F(LocalServerTest, FailedAllocationsAreAnsweredNotThrown)
{
    CComPtr<ILocalCounter> counter;
    ASSERT_EQ(CreateCounter(counter), S_OK);
    CComPtr<IClassFactory> factory;
    ASSERT_EQ(ActivateLocalServer(CLSID_LocalCounter, Utf8ToWide(kServerProgram), IID_IClassFactory,
                                  reinterpret_cast<void**>(&factory)),
              S_OK);
    HRESULT call = S_OK, create = S_OK, lock = S_OK, activate = S_OK;
    LONG value = 0;
    IUnknown* created = nullptr;
    IClassFactory* activated = nullptr;
    auto failing = [&] {
        FailAllocations noMemory;
        call = counter->Next(&value);
        create = factory->CreateInstance(nullptr, ILocalCounter::iid, reinterpret_cast<void**>(&created));
        lock = factory->LockServer(TRUE);
        activate =
            ActivateLocalServer(CLSID_LocalCounter, L"", IID_IClassFactory, reinterpret_cast<void**>(&activated));
    };
    EXPECT_NO_THROW(failing());
    EXPECT_EQ(call, E_OUTOFMEMORY);
    EXPECT_EQ(create, E_OUTOFMEMORY);
    EXPECT_EQ(lock, E_OUTOFMEMORY);
    EXPECT_EQ(activate, E_OUTOFMEMORY);
    EXPECT_EQ(created, nullptr);
    EXPECT_EQ(activated, nullptr);
    // The channel is whole: the next call goes through.
    EXPECT_EQ(counter->Next(&value), S_OK);
    EXPECT_EQ(value, 0);
}

TEST_F(LocalServerTest, AProgramThatCannotStartFailsTheCreation)
{
    RegisterCounterClass(L"/nonexistent/zv7-no-such-server");
    CComPtr<ILocalCounter> counter;
    EXPECT_EQ(CreateCounter(counter), CO_E_SERVER_EXEC_FAILURE);
    EXPECT_EQ(counter, nullptr);
}

// The test process serves the class itself, so that the server side can be
// driven directly: the peer check, frame limits and broken messages.
class ServedHereTest : public LocalServerTest {
protected:
    void SetUp() override
    {
        LocalServerTest::SetUp();
        CComPtr<IClassFactory> factory;
        CClassFactory::CreateFor(&Create, IID_IClassFactory, reinterpret_cast<void**>(&factory));
        ASSERT_EQ(
            CoRegisterClassObject(CLSID_LocalCounter, factory, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &m_cookie),
            S_OK);
        m_socket = LocalServerSocketPath(m_sandbox.RuntimeFolder(), CLSID_LocalCounter);
    }
    void TearDown() override
    {
        SetLocalServerPeerUid(std::nullopt);
        SetLocalServerFrameTimeout(std::nullopt);
        CoRevokeClassObject(m_cookie);
        LocalServerTest::TearDown();
    }
    static HRESULT Create(IUnknown* outer, REFIID riid, void** ppv)
    {
        return CLocalCounter::CreateObject(outer, riid, ppv);
    }
    // Whether the server closes the connection after receiving `payload`.
    bool ServerCloses(int fd)
    {
        std::vector<std::uint8_t> reply;
        return detail::ReceiveFrame(fd, reply, LocalServerMaxFrameBytes) == detail::FrameResult::Closed;
    }
    // Whether the server closes the connection within 20 s (a server that
    // keeps it would make the test wait for ever).
    static bool ClosedWithin20s(int fd)
    {
        pollfd entry{fd, POLLIN, 0};
        if (::poll(&entry, 1, 20000) != 1)
            return false;
        std::uint8_t byte;
        return ::recv(fd, &byte, 1, 0) == 0;
    }
    // Whether the class check on a raw connection is answered S_OK within
    // `limitMs`.
    static bool AnswersClassCheck(int fd, int limitMs = 20000)
    {
        CWireWriter ask;
        ask.WriteU8(detail::WIRE_GET_CLASS);
        ask.WriteU32(3);
        ask.WriteGuid(CLSID_LocalCounter);
        std::vector<std::uint8_t> reply;
        if (!detail::SendFrame(fd, ask.Bytes()))
            return false;
        pollfd entry{fd, POLLIN, 0};
        if (::poll(&entry, 1, limitMs) != 1 ||
            detail::ReceiveFrame(fd, reply, LocalServerMaxFrameBytes) != detail::FrameResult::Ok)
            return false;
        CWireReader in(reply.data(), reply.size());
        std::uint8_t kind;
        std::uint32_t callId;
        std::int32_t hr;
        return in.ReadU8(kind) && in.ReadU32(callId) && in.ReadI32(hr) && callId == 3 && hr == S_OK;
    }

    DWORD m_cookie = 0;
    std::string m_socket;
};

TEST_F(ServedHereTest, AnotherUsersConnectionIsClosedUnanswered)
{
    SetLocalServerPeerUid(static_cast<std::uint32_t>(::geteuid()) + 1);
    IClassFactory* factory = nullptr;
    EXPECT_EQ(ActivateLocalServer(CLSID_LocalCounter, L"/nonexistent/program", IID_IClassFactory,
                                  reinterpret_cast<void**>(&factory)),
              RPC_E_DISCONNECTED);
    EXPECT_EQ(factory, nullptr);

    SetLocalServerPeerUid(std::nullopt);
    ASSERT_EQ(ActivateLocalServer(CLSID_LocalCounter, L"/nonexistent/program", IID_IClassFactory,
                                  reinterpret_cast<void**>(&factory)),
              S_OK);
    CComPtr<ILocalCounter> counter;
    EXPECT_EQ(factory->CreateInstance(nullptr, ILocalCounter::iid, reinterpret_cast<void**>(&counter)), S_OK);
    factory->Release();
    LONG live = 0;
    ASSERT_EQ(counter->LiveObjects(&live), S_OK);
    EXPECT_EQ(live, 1);
}

TEST_F(ServedHereTest, AProgramOfAnotherUserNeverGetsAnAnswer)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "taking another user's id needs root";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, m_socket.c_str(), sizeof address.sun_path - 1);
    CWireWriter getClass;  // a whole frame asking for the class
    getClass.WriteU32(21);
    getClass.WriteU8(detail::WIRE_GET_CLASS);
    getClass.WriteU32(1);
    getClass.WriteGuid(CLSID_LocalCounter);
    const std::vector<std::uint8_t> frame = getClass.Bytes();
    const pid_t child = ::fork();
    if (child == 0) {
        // Only calls that are safe after fork in a threaded process.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(10);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            ::_exit(0);  // the folder's mode
        if (::write(fd, frame.data(), frame.size()) < 0)
            ::_exit(0);
        std::uint8_t byte;
        ::_exit(::read(fd, &byte, 1) <= 0 ? 0 : 1);  // closed unanswered by the peer check
    }
    ASSERT_GT(child, 0);
    EXPECT_EQ(LocalServerSandbox::WaitFor(child), 0);
}

TEST_F(ServedHereTest, OversizedOrBrokenFramesEndTheConnection)
{
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    const std::vector<Case> cases = {
        // length 0xFFFFFFFF, far above the limit; nothing follows
        {"oversized length", {0xFF, 0xFF, 0xFF, 0xFF}},
        // length 2: a kind byte and half a call id
        {"message shorter than its head", {0x02, 0x00, 0x00, 0x00, 0x01, 0x07}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int fd = detail::ConnectLocalSocket(m_socket);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, c.bytes.data(), c.bytes.size()), static_cast<ssize_t>(c.bytes.size()));
        EXPECT_TRUE(ServerCloses(fd));
        detail::CloseSocket(fd);
    }
}

TEST_F(ServedHereTest, AFrameThatNeverArrivesWholeIsDroppedInTime)
{
    SetLocalServerFrameTimeout(300);
    const int fd = detail::ConnectLocalSocket(m_socket);
    ASSERT_GE(fd, 0);
    // A length prefix of 16 MiB, three bytes of it, then silence.
    const std::uint8_t bytes[] = {0x00, 0x00, 0x00, 0x01, 0x02, 0x00, 0x00};
    ASSERT_EQ(::write(fd, bytes, sizeof bytes), static_cast<ssize_t>(sizeof bytes));
    EXPECT_TRUE(ClosedWithin20s(fd));
    detail::CloseSocket(fd);
    // A connection that stays silent between frames is kept, and served.
    const int idle = detail::ConnectLocalSocket(m_socket);
    ASSERT_GE(idle, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_TRUE(AnswersClassCheck(idle));
    detail::CloseSocket(idle);
}

TEST_F(ServedHereTest, ConnectionsBeyondTheLimitAreClosedAtOnce)
{
    std::vector<int> held;
    for (std::size_t i = 0; i < LocalServerMaxClients; ++i) {
        held.push_back(detail::ConnectLocalSocket(m_socket));
        ASSERT_GE(held.back(), 0);
    }
    // The server takes connections in order, each with a reader thread of
    // its own: once the last held one is answered, it has taken them all.
    // Starting 64 threads takes a while on a loaded machine under the thread
    // checker, hence the longer bound.
    ASSERT_TRUE(AnswersClassCheck(held.back(), 120000));
    // The one beyond the limit is refused at once, the ones before it are
    // served.
    const int beyond = detail::ConnectLocalSocket(m_socket);
    ASSERT_GE(beyond, 0);
    EXPECT_TRUE(ClosedWithin20s(beyond));
    detail::CloseSocket(beyond);
    EXPECT_TRUE(AnswersClassCheck(held.front()));
    for (int fd : held)
        detail::CloseSocket(fd);
}

TEST_F(ServedHereTest, ACallWithTruncatedArgumentsIsAnsweredAsInvalid)
{
    IClassFactory* factory = nullptr;
    ASSERT_EQ(ActivateLocalServer(CLSID_LocalCounter, L"", IID_IClassFactory, reinterpret_cast<void**>(&factory)),
              S_OK);
    CComPtr<ILocalCounter> counter;
    ASSERT_EQ(factory->CreateInstance(nullptr, ILocalCounter::iid, reinterpret_cast<void**>(&counter)), S_OK);
    factory->Release();

    const int fd = detail::ConnectLocalSocket(m_socket);
    ASSERT_GE(fd, 0);
    CWireWriter create;
    create.WriteU8(detail::WIRE_CREATE_INSTANCE);
    create.WriteU32(7);  // call id
    create.WriteGuid(CLSID_LocalCounter);
    create.WriteGuid(ILocalCounter::iid);
    ASSERT_TRUE(detail::SendFrame(fd, create.Bytes()));
    std::vector<std::uint8_t> reply;
    ASSERT_EQ(detail::ReceiveFrame(fd, reply, LocalServerMaxFrameBytes), detail::FrameResult::Ok);
    CWireReader head(reply.data(), reply.size());
    std::uint8_t kind;
    std::uint32_t callId, objectId;
    std::int32_t hr;
    ASSERT_TRUE(head.ReadU8(kind) && head.ReadU32(callId) && head.ReadI32(hr) && head.ReadU32(objectId));
    EXPECT_EQ(callId, 7u);
    EXPECT_EQ(hr, S_OK);

    CWireWriter call;
    call.WriteU8(detail::WIRE_CALL);
    call.WriteU32(8);
    call.WriteU32(objectId);
    call.WriteGuid(ILocalCounter::iid);
    call.WriteU32(LC_MEET);
    call.WriteU16(2);  // half of the 32-bit party count
    ASSERT_TRUE(detail::SendFrame(fd, call.Bytes()));
    ASSERT_EQ(detail::ReceiveFrame(fd, reply, LocalServerMaxFrameBytes), detail::FrameResult::Ok);
    CWireReader answer(reply.data(), reply.size());
    ASSERT_TRUE(answer.ReadU8(kind) && answer.ReadU32(callId) && answer.ReadI32(hr));
    EXPECT_EQ(hr, RPC_E_INVALID_DATA);

    // Closing this raw client drops its object; the proper client's stays.
    detail::CloseSocket(fd);
    EXPECT_EQ(WaitForLiveObjects(counter, 1), 1);
}

}  // namespace
