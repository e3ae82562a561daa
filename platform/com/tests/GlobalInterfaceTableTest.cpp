// The global interface table: register on one thread, fetch and call on
// another, revoke; usable from many threads at once.
#include "platform/com/CComPtr.h"
#include "platform/com/ComObject.h"
#include "platform/com/GlobalInterfaceTable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Passes interface pointers between threads through the global interface table. The fixture's
// thread registers a sink and gets a cookie; other threads use the cookie to fetch a reference and
// call the sink, until a revoke ends the registration. The table holds a reference of its own, and
// each fetch gives the caller another, so an object lives until the last of them is gone. CSink
// counts its live objects and sums the values it receives, which lets the tests check lifetime and
// delivery from any thread. The last tests cover heavy parallel use and a revoke made from inside
// another revoke.
struct IEventSink : IUnknown {
    ZV7_INTERFACE(IEventSink, IUnknown, "036D1485-387B-11D4-86E1-00E0987270B9")
    virtual HRESULT OnEvent(LONG value) = 0;
};
// CSink does not implement this one, so registering or fetching with it must fail with
// E_NOINTERFACE.
struct IOther : IUnknown {
    ZV7_INTERFACE(IOther, IUnknown, "9E0A7C11-0000-4000-8000-000000000001")
};

// Atomic because the worker threads create and end sinks of their own.
std::atomic<int> g_alive{0};

class CSink final : public zv7::com::ComObject<CSink, IEventSink> {
public:
    CSink() { ++g_alive; }
    ~CSink() override { --g_alive; }
    HRESULT OnEvent(LONG value) override
    {
        m_sum += value;
        return S_OK;
    }
    // Several threads call OnEvent on one shared sink at once, and a plain sum would lose values.
    std::atomic<LONG> m_sum{0};
};

// Fetches the registered sink on a new thread of the multithreaded
// apartment and calls it with value; the fetch's answer.
HRESULT FetchOnAnotherThread(DWORD cookie, LONG value)
{
    // Stays E_FAIL if the worker never gets as far as the fetch. The worker writes it by
    // reference, so it may be read only after the join.
    HRESULT fetched = E_FAIL;
    std::thread worker([&] {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        {
            // Both smart pointers live in this inner block, so that they are released before
            // CoUninitialize closes the thread's apartment.
            CComPtr<IGlobalInterfaceTable> table;
            table.CoCreateInstance(CLSID_StdGlobalInterfaceTable);
            CComPtr<IEventSink> there;
            fetched = table->GetInterfaceFromGlobal(cookie, IEventSink::iid, reinterpret_cast<void**>(&there));
            if (there)
                there->OnEvent(value);
        }
        CoUninitialize();
    });
    worker.join();
    return fetched;
}

class GlobalInterfaceTableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // S_OK rather than S_FALSE shows that the thread was uninitialised, so an earlier test
        // that left COM open would fail here.
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
        ASSERT_EQ(git.CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER), S_OK);
    }
    void TearDown() override
    {
        // The table pointer has to go before its apartment does.
        git.Release();
        CoUninitialize();
        EXPECT_EQ(g_alive.load(), 0);
    }
    CComPtr<IGlobalInterfaceTable> git;
};

TEST_F(GlobalInterfaceTableTest, FetchedAndCalledOnAnotherThreadThenRevoked)
{
    // The raw pointer serves to read m_sum after held is released. It is valid only as long as the
    // table holds its reference, so it must not be used after the revoke.
    CSink* sink = new CSink;
    CComPtr<IEventSink> held(sink);
    DWORD cookie = 0;
    ASSERT_EQ(git->RegisterInterfaceInGlobal(held, IEventSink::iid, &cookie), S_OK);
    EXPECT_NE(cookie, 0u);
    held.Release();  // the table keeps the object alive
    EXPECT_EQ(g_alive.load(), 1);

    EXPECT_EQ(FetchOnAnotherThread(cookie, 42), S_OK);
    EXPECT_EQ(sink->m_sum.load(), 42);

    ASSERT_EQ(git->RevokeInterfaceFromGlobal(cookie), S_OK);
    EXPECT_EQ(g_alive.load(), 0) << "revoke dropped the table's reference";

    // The worker gets no pointer for a revoked cookie, so it makes no call on the ended sink.
    EXPECT_TRUE(FAILED(FetchOnAnotherThread(cookie, 1)));
    EXPECT_EQ(git->RevokeInterfaceFromGlobal(cookie), E_INVALIDARG);
}

TEST_F(GlobalInterfaceTableTest, GetGivesANewReferenceEachTime)
{
    CComPtr<IEventSink> sink(new CSink);
    DWORD cookie = 0;
    ASSERT_EQ(git->RegisterInterfaceInGlobal(sink, IEventSink::iid, &cookie), S_OK);
    CComPtr<IEventSink> a, b;
    ASSERT_EQ(git->GetInterfaceFromGlobal(cookie, IEventSink::iid, reinterpret_cast<void**>(&a)), S_OK);
    ASSERT_EQ(git->GetInterfaceFromGlobal(cookie, IEventSink::iid, reinterpret_cast<void**>(&b)), S_OK);
    // Within the process the fetch gives the object's own pointer, not a proxy.
    EXPECT_EQ(a.p, sink.p);
    EXPECT_EQ(b.p, sink.p);
    ASSERT_EQ(git->RevokeInterfaceFromGlobal(cookie), S_OK);
    a->OnEvent(1);  // the fetched references outlive the registration
}

TEST_F(GlobalInterfaceTableTest, RegistrationNeedsTheInterface)
{
    CComPtr<IEventSink> sink(new CSink);
    // Starts at 99 so that the 0 below shows the failed registration cleared it. Zero is not a
    // valid cookie, as the fetch further down confirms.
    DWORD cookie = 99;
    EXPECT_EQ(git->RegisterInterfaceInGlobal(sink, IOther::iid, &cookie), E_NOINTERFACE);
    EXPECT_EQ(cookie, 0u);
    EXPECT_EQ(git->RegisterInterfaceInGlobal(nullptr, IEventSink::iid, &cookie), E_INVALIDARG);
    CComPtr<IEventSink> none;
    EXPECT_EQ(git->GetInterfaceFromGlobal(0, IEventSink::iid, reinterpret_cast<void**>(&none)), E_INVALIDARG);
    EXPECT_FALSE(none);
}

TEST_F(GlobalInterfaceTableTest, FetchForAnotherInterfaceOfTheObject)
{
    CComPtr<IEventSink> sink(new CSink);
    DWORD cookie = 0;
    ASSERT_EQ(git->RegisterInterfaceInGlobal(sink, IEventSink::iid, &cookie), S_OK);
    CComPtr<IUnknown> unknown;
    // The cookie stands for the object, not just for the interface it was registered with: the
    // fetch asks the object for the wanted one.
    EXPECT_EQ(git->GetInterfaceFromGlobal(cookie, IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    CComPtr<IOther> other;
    EXPECT_EQ(git->GetInterfaceFromGlobal(cookie, IOther::iid, reinterpret_cast<void**>(&other)), E_NOINTERFACE);
    git->RevokeInterfaceFromGlobal(cookie);
}

TEST_F(GlobalInterfaceTableTest, ManyThreadsRegisterFetchAndRevoke)
{
    CComPtr<IEventSink> shared(new CSink);
    DWORD sharedCookie = 0;
    ASSERT_EQ(git->RegisterInterfaceInGlobal(shared, IEventSink::iid, &sharedCookie), S_OK);
    // Includes the shared registration, so equal counts at the end mean that each thread revoked
    // all its own.
    const std::size_t before = zv7::com::GlobalInterfaceTableCount();
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            {
                CComPtr<IGlobalInterfaceTable> table;
                table.CoCreateInstance(CLSID_StdGlobalInterfaceTable);
                // Each round registers a sink of its own, calls the shared one and revokes its own
                // again. Entries therefore come and go all the time while the shared cookie has to
                // stay valid.
                for (int i = 0; i < 500; ++i) {
                    CComPtr<IEventSink> own(new CSink);
                    DWORD cookie = 0;
                    if (table->RegisterInterfaceInGlobal(own, IEventSink::iid, &cookie) != S_OK)
                        ++failures;
                    CComPtr<IEventSink> s;
                    if (table->GetInterfaceFromGlobal(sharedCookie, IEventSink::iid, reinterpret_cast<void**>(&s)) !=
                        S_OK)
                        ++failures;
                    else
                        s->OnEvent(1);
                    if (table->RevokeInterfaceFromGlobal(cookie) != S_OK)
                        ++failures;
                }
            }
            CoUninitialize();
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(zv7::com::GlobalInterfaceTableCount(), before);
    // Each successful fetch adds 1, so 8 threads with 500 rounds give 4000 if no call is lost.
    EXPECT_EQ(static_cast<CSink*>(shared.p)->m_sum.load(), 8 * 500);
    git->RevokeInterfaceFromGlobal(sharedCookie);
}

// An object that revokes another registration while it ends: the table
// releases outside its lock.
class CRevoker final : public zv7::com::ComObject<CRevoker, IEventSink> {
public:
    // Runs inside the revoke that drops the last reference to this object. If the table released
    // while holding its lock, this second revoke would enter the table under a lock its own thread
    // already holds.
    void FinalRelease()
    {
        CComPtr<IGlobalInterfaceTable> table;
        table.CoCreateInstance(CLSID_StdGlobalInterfaceTable);
        if (table && m_other)
            table->RevokeInterfaceFromGlobal(m_other);
    }
    HRESULT OnEvent(LONG) override { return S_OK; }
    // Zero means there is nothing to revoke; a real cookie is never zero.
    DWORD m_other = 0;
};

TEST_F(GlobalInterfaceTableTest, ReleaseDuringRevokeMayUseTheTable)
{
    CComPtr<IEventSink> sink(new CSink);
    DWORD other = 0;
    git->RegisterInterfaceInGlobal(sink, IEventSink::iid, &other);
    // From here the table alone keeps the sink alive, so the nested revoke has to end it; the
    // check in TearDown would notice if it did not.
    sink.Release();
    auto* revoker = new CRevoker;
    revoker->m_other = other;
    CComPtr<IEventSink> r(revoker);
    DWORD cookie = 0;
    git->RegisterInterfaceInGlobal(r, IEventSink::iid, &cookie);
    // Leaves the table with the only reference. The revoke below then ends the revoker, whose
    // FinalRelease revokes the other cookie before the outer call returns.
    r.Release();
    EXPECT_EQ(git->RevokeInterfaceFromGlobal(cookie), S_OK);
    EXPECT_EQ(git->RevokeInterfaceFromGlobal(other), E_INVALIDARG) << "revoked by the ending object";
}

}  // namespace
