// Apartments per thread, and objects created through the class registry:
// a test server library registers itself, is created by ProgID, and after
// unregistration can no longer be created and leaves no key behind.
#include "platform/com/CComPtr.h"
#include "platform/com/ClassFactory.h"
#include "platform/com/ClassRegistration.h"
#include "platform/com/ComRuntime.h"
#include "platform/com/GlobalInterfaceTable.h"
#include "platform/com/Registry.h"
#include "platform/com/Utf8.h"
#include "platform/com/tests/server/ICounter.h"
#include "platform/com/tests/support/LocalServerSandbox.h"
#include "platform/com/tests/support/PrivateRegistry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace zv7::com;

namespace {

// Runs the COM runtime from apartment counting through to class creation. The Apartments tests
// bring up and tear down COM on their own threads, while the ActivationTest cases take a private
// registry and a multithreaded apartment from the fixture. A typical case registers the test
// server library, creates its counter by ProgID or CLSID, and unregisters it again. Other cases
// put classes into the registry by hand, or into the process's own table without any registry
// entry. AllKeys() walks the whole registry, so a key that unregistration forgot shows up by its
// path.
const std::wstring kServerPath = Utf8ToWide(ZV7_TEST_SERVER_PATH);

// Every key of the registry tree, as paths.
void CollectKeys(const RegistryKey& key, const std::wstring& path, std::vector<std::wstring>& out)
{
    // Depth first, parent before children: a key A with a subkey B gives "A" and then "A\B". An
    // empty path stands for the root, which is not listed itself and must not put a backslash in
    // front of the first name.
    for (const auto& [name, sub] : key.subkeys) {
        const std::wstring p = path.empty() ? name : path + L"\\" + name;
        out.push_back(p);
        CollectKeys(sub, p, out);
    }
}

std::vector<std::wstring> AllKeys()
{
    // Works on a copy of the tree read at this moment, so later registry changes need a new call.
    // Only keys are collected; values do not appear.
    RegistryKey root;
    CRegistry::Read(root);
    std::vector<std::wstring> keys;
    CollectKeys(root, L"", keys);
    return keys;
}

// Holds one COM initialisation for the length of a scope. Since COM counts per thread, it has to
// end on the thread that created it to balance anything.
class Apartment {
public:
    explicit Apartment(DWORD mode = COINIT_MULTITHREADED) : m_hr(CoInitializeEx(nullptr, mode)) { }
    ~Apartment()
    {
        // S_FALSE is a success too and adds to the count, so it needs its CoUninitialize. A
        // refused mode change adds nothing, and a CoUninitialize for it would take away an
        // initialisation that belongs to somebody else.
        if (SUCCEEDED(m_hr))
            CoUninitialize();
    }
    HRESULT hr() const { return m_hr; }

private:
    HRESULT m_hr;
};

TEST(Apartments, CountPerThreadAndRefuseAModeChange)
{
    EXPECT_FALSE(IsComInitializedOnThread());
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    // The repeated call answers S_FALSE but still counts, while the refused mode change below does
    // not. The count is therefore 2, and it takes two CoUninitialize calls, 2 to 1 to 0, before
    // the thread is reported as uninitialised.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
    EXPECT_FALSE(IsThreadInMultithreadedApartment());
    // A new thread starts without COM although this one holds two initialisations, and it may pick
    // the other mode.
    std::thread other([] {
        EXPECT_FALSE(IsComInitializedOnThread());
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        EXPECT_TRUE(IsThreadInMultithreadedApartment());
        CoUninitialize();
    });
    other.join();
    CoUninitialize();
    EXPECT_TRUE(IsComInitializedOnThread());
    CoUninitialize();
    EXPECT_FALSE(IsComInitializedOnThread());
    CoUninitialize();  // one too many does no harm
}

TEST(Apartments, CreationNeedsCom)
{
    PrivateRegistry registry;
    CComPtr<IGlobalInterfaceTable> git;
    EXPECT_EQ(git.CoCreateInstance(CLSID_StdGlobalInterfaceTable), CO_E_NOTINITIALIZED);
    {
        // This apartment lasts only for the block, so the thread is uninitialised again when the
        // last attempt is made.
        Apartment sta(COINIT_APARTMENTTHREADED);
        EXPECT_EQ(git.CoCreateInstance(CLSID_StdGlobalInterfaceTable), S_OK);
    }
    // A thread in the multithreaded apartment lets uninitialised threads create.
    Apartment* mta = nullptr;
    std::thread holder([&] { mta = new Apartment(COINIT_MULTITHREADED); });
    holder.join();  // the thread ended without CoUninitialize: its apartment went with it
    // The pointer still holds the table from the block above; it is emptied so that the last
    // creation starts from null.
    git.Release();
    EXPECT_EQ(git.CoCreateInstance(CLSID_StdGlobalInterfaceTable), CO_E_NOTINITIALIZED);
    delete mta;  // its CoUninitialize runs on this (uninitialised) thread and does nothing
}

// Members are destroyed in reverse order, so the apartment closes while the private registry still
// exists. Swapping the two would turn that round.
class ActivationTest : public ::testing::Test {
protected:
    PrivateRegistry registry;
    Apartment apartment;
};

TEST_F(ActivationTest, RegisteredServerIsCreatedByProgIdAndGoneAfterUnregistration)
{
    // The registry has to start empty, otherwise the keys found at the end could not be blamed on
    // this registration.
    ASSERT_TRUE(AllKeys().empty());
    ASSERT_EQ(RegisterServerLibrary(kServerPath), S_OK);
    EXPECT_EQ(CRegistry::GetValue(L"CLSID\\" + GuidKeyName(CLSID_TestCounter) + L"\\InprocServer32"), kServerPath);

    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(kTestCounterProgId, &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_TestCounter);
    // clsid still holds the value from the first lookup, so it is the S_OK here that proves the
    // second name was found. Both names lead to the class, but the way back below gives the
    // versioned one.
    ASSERT_EQ(CLSIDFromProgID(kTestCounterVersionIndependentProgId, &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_TestCounter);
    LPOLESTR progId = nullptr;
    ASSERT_EQ(ProgIDFromCLSID(CLSID_TestCounter, &progId), S_OK);
    EXPECT_STREQ(progId, kTestCounterProgId);
    // ProgIDFromCLSID allocates the string with the task allocator, and the caller frees it.
    CoTaskMemFree(progId);

    {
        // The block ends every reference to the server's objects before the library is
        // unregistered.
        CComPtr<ICounter> counter;
        ASSERT_EQ(counter.CoCreateInstance(kTestCounterProgId), S_OK);
        LONG value = 0;
        ASSERT_EQ(counter->Increment(&value), S_OK);
        ASSERT_EQ(counter->Increment(&value), S_OK);
        // Both calls reach the same object, which counts 0, 1, 2.
        EXPECT_EQ(value, 2);
        CComQIPtr<IDispatch> dispatch(counter);
        EXPECT_TRUE(dispatch);

        CComPtr<ICounter> second;
        ASSERT_EQ(
            CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, ICounter::iid, reinterpret_cast<void**>(&second)),
            S_OK);
        LONG live = 0;
        second->LiveObjects(&live);
        // Three pointers but two objects: dispatch is only another interface of the first counter.
        EXPECT_EQ(live, 2);
    }

    ASSERT_EQ(UnregisterServerLibrary(kServerPath), S_OK);
    CComPtr<ICounter> after;
    // The same unknown ProgID gives two codes: creation through the smart pointer reports
    // REGDB_E_CLASSNOTREG, a direct CLSIDFromProgID reports CO_E_CLASSSTRING.
    EXPECT_EQ(after.CoCreateInstance(kTestCounterProgId), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_ALL, ICounter::iid, reinterpret_cast<void**>(&after)),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(CLSIDFromProgID(kTestCounterProgId, &clsid), CO_E_CLASSSTRING);
    EXPECT_EQ(ProgIDFromCLSID(CLSID_TestCounter, &progId), REGDB_E_CLASSNOTREG);
    const std::vector<std::wstring> left = AllKeys();
    for (const std::wstring& key : left)
        ADD_FAILURE() << "left behind: " << WideToUtf8(key);
    EXPECT_TRUE(left.empty());
}

TEST_F(ActivationTest, ManyThreadsCreateTheServerClassAtOnce)
{
    ASSERT_EQ(RegisterServerLibrary(kServerPath), S_OK);
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    // Six threads create 20 objects each, 120 in all, with no lock of their own around the
    // runtime.
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&] {
            // Declared before the counters, so that each of them is released while the thread
            // still has its apartment.
            Apartment mta;
            for (int i = 0; i < 20; ++i) {
                CComPtr<ICounter> counter;
                LONG value = 0;
                // The order matters: a failed creation stops the test before the empty pointer is
                // used. A value other than 1 would mean that an object was shared or not fresh.
                if (counter.CoCreateInstance(kTestCounterProgId) != S_OK || counter->Increment(&value) != S_OK ||
                    value != 1)
                    ++failures;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    UnregisterServerLibrary(kServerPath);
}

TEST_F(ActivationTest, RegistrationRecordsCategoriesAndTypeLibrary)
{
    ASSERT_EQ(RegisterServerLibrary(kServerPath), S_OK);
    const auto classes = ClassesImplementingCategory(CATID_TestCounters);
    ASSERT_EQ(classes.size(), 1u);
    EXPECT_EQ(classes[0], CLSID_TestCounter);
    // The description is stored under a value named 409, not as the key's default value.
    EXPECT_EQ(CRegistry::GetValue(L"Component Categories\\" + GuidKeyName(CATID_TestCounters), L"409"),
              L"ZV7 test counters");
    EXPECT_EQ(CRegistry::GetValue(L"TypeLib\\" + GuidKeyName(LIBID_TestCounterLib) + L"\\1.0\\0\\win32"), kServerPath);
    ASSERT_EQ(UnregisterServerLibrary(kServerPath), S_OK);
    // Unregistering has to take back the category and type library keys as well, not just the
    // class.
    EXPECT_TRUE(AllKeys().empty());
}

TEST_F(ActivationTest, ClassObjectOfTheServer)
{
    ASSERT_EQ(RegisterServerLibrary(kServerPath), S_OK);
    // Takes the two steps that CoCreateInstance does in one: first the class object, then
    // CreateInstance on it.
    CComPtr<IClassFactory> factory;
    ASSERT_EQ(CoGetClassObject(CLSID_TestCounter, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               reinterpret_cast<void**>(&factory)),
              S_OK);
    CComPtr<ICounter> counter;
    EXPECT_EQ(factory->CreateInstance(nullptr, ICounter::iid, reinterpret_cast<void**>(&counter)), S_OK);
    // The server's class may be aggregated, asked for IUnknown only.
    CComPtr<IUnknown> outerStandIn;
    // An outer object is needed only as an argument, so the counter's own IUnknown plays that
    // part.
    counter->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&outerStandIn));
    CComPtr<ICounter> refused;
    EXPECT_EQ(CoCreateInstance(CLSID_TestCounter, outerStandIn, CLSCTX_INPROC_SERVER, ICounter::iid,
                               reinterpret_cast<void**>(&refused)),
              CLASS_E_NOAGGREGATION);
    UnregisterServerLibrary(kServerPath);
}

TEST_F(ActivationTest, UnknownClassesAndMissingLibraries)
{
    const CLSID unknown = MakeGuid("DEADBEEF-0000-4000-8000-000000000001");
    CComPtr<IUnknown> p;
    EXPECT_EQ(p.CoCreateInstance(unknown), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(p.CoCreateInstance(L"No.Such.ProgId"), REGDB_E_CLASSNOTREG);
    ClassRegistration r;
    r.clsid = unknown;
    r.inprocServer = L"/nonexistent/libnothing.so";
    // With the class registered, the answer changes from "not registered" to CO_E_DLLNOTFOUND: the
    // lookup now succeeds and loading the library fails.
    ASSERT_EQ(RegisterClass(r), S_OK);
    EXPECT_EQ(p.CoCreateInstance(unknown), CO_E_DLLNOTFOUND);
    EXPECT_EQ(RegisterServerLibrary(L"/nonexistent/libnothing.so"), CO_E_DLLNOTFOUND);
}

TEST_F(ActivationTest, LocalServerClassesGoThroughTheActivatorSeam)
{
    const CLSID database = MakeGuid("DEADBEEF-0000-4000-8000-000000000002");
    ClassRegistration r;
    r.clsid = database;
    r.progId = L"BrenkHWDB.CBrenkHWDB.1";
    r.localServer = L"/opt/zv7/BrenkHWDB";
    ASSERT_EQ(RegisterClass(r), S_OK);
    CComPtr<IUnknown> p;
    // The built-in activator cannot start a program that is not there (its
    // runtime folder goes into this test's registry folder).
    ::setenv("ZV7_RUNTIME_DIR", (registry.Folder() + "-run").c_str(), 1);
    EXPECT_EQ(p.CoCreateInstance(L"BrenkHWDB.CBrenkHWDB.1", nullptr, CLSCTX_LOCAL_SERVER), CO_E_SERVER_EXEC_FAILURE);
    ::unsetenv("ZV7_RUNTIME_DIR");

    // The seam a local-server activation plugs into.
    std::wstring commandLine;
    // Records the command instead of starting it. It returns the same error as the built-in
    // activator above, so only commandLine tells that this one was called.
    SetLocalServerActivator([&](REFCLSID, const std::wstring& command, REFIID, void**) {
        commandLine = command;
        return CO_E_SERVER_EXEC_FAILURE;
    });
    EXPECT_EQ(p.CoCreateInstance(database, nullptr, CLSCTX_LOCAL_SERVER), CO_E_SERVER_EXEC_FAILURE);
    EXPECT_EQ(commandLine, L"/opt/zv7/BrenkHWDB");
    // The class has a local server only, so an in-process request finds nothing to load.
    EXPECT_EQ(p.CoCreateInstance(database, nullptr, CLSCTX_INPROC_SERVER), REGDB_E_CLASSNOTREG);
    // The activator refers to commandLine, which ends with this test, so it must be taken out
    // before the function returns.
    SetLocalServerActivator(nullptr);
}

struct IGreeter : IUnknown {
    ZV7_INTERFACE(IGreeter, IUnknown, "DEADBEEF-0000-4000-8000-0000000000A1")
    virtual LONG Greet() = 0;
};
// Returns a fixed number, so that the test can tell the call reached this class.
class CGreeter final : public ComObject<CGreeter, IGreeter> {
public:
    LONG Greet() override { return 5; }
};

TEST_F(ActivationTest, ClassObjectsRegisteredByTheProcess)
{
    // The local-server registration listens in a runtime folder of this test
    // alone, so that parallel runs never meet there.
    LocalServerSandbox sandbox{{}};
    // This class id never enters the registry; it can be found only through the class object
    // registered below.
    const CLSID greeter = MakeGuid("DEADBEEF-0000-4000-8000-0000000000A2");
    CComPtr<IClassFactory> factory;
    ASSERT_EQ(CClassFactory::CreateFor(&CGreeter::CreateObject, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
              S_OK);
    DWORD cookie = 0;
    ASSERT_EQ(CoRegisterClassObject(greeter, factory, CLSCTX_LOCAL_SERVER | CLSCTX_INPROC_SERVER,
                                    REGCLS_MULTIPLEUSE | REGCLS_SUSPENDED, &cookie),
              S_OK);
    CComPtr<IGreeter> g;
    // A suspended class object already has its cookie but stays invisible to creation until
    // CoResumeClassObjects.
    EXPECT_EQ(g.CoCreateInstance(greeter), REGDB_E_CLASSNOTREG) << "suspended";
    CoResumeClassObjects();
    ASSERT_EQ(g.CoCreateInstance(greeter), S_OK);
    EXPECT_EQ(g->Greet(), 5);
    EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
    // A cookie is good for one revoke; the second one finds nothing.
    EXPECT_EQ(CoRevokeClassObject(cookie), CO_E_OBJNOTREG);
    CComPtr<IGreeter> after;
    // Revoking stops new creations, even though g still holds an object made earlier.
    EXPECT_EQ(after.CoCreateInstance(greeter), REGDB_E_CLASSNOTREG);
}

TEST_F(ActivationTest, BracedClsidTextIsAcceptedAsProgId)
{
    CLSID clsid{};
    // Nothing is registered in this test's registry, so the braced text must be parsed as a class
    // id rather than looked up.
    EXPECT_EQ(CLSIDFromProgID(L"{00000323-0000-0000-C000-000000000046}", &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_StdGlobalInterfaceTable);
}

}  // namespace
