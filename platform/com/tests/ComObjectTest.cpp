// The object base: reference counts, QueryInterface over the interface
// list and base interfaces, aggregation, smart pointers, class factories
// and the enumerator.
#include "platform/com/CComPtr.h"
#include "platform/com/ClassFactory.h"
#include "platform/com/Dispatch.h"
#include "platform/com/EnumVariant.h"
#include "platform/com/FreeThreadedMarshaler.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// Tests the object base with small classes defined here. CChannel is the usual subject:
// CreateObject builds it, runs FinalConstruct and hands out the first reference, QueryInterface
// moves between its interfaces, and the last Release runs FinalRelease and deletes it. COuter
// aggregates a CChannel to show that both act as one object, while CLoner and CFailing cover
// refused aggregation and failed construction. The globals g_alive and g_finalReleases record what
// happened to the objects, and the fixture checks for leaks after each test. Factories, smart
// pointers, the enumerator and the free-threaded marshaler are tested with the same classes.
struct IChannel : IDispatch {
    ZV7_INTERFACE(IChannel, IDispatch, "A1B2C3D4-0001-4000-8000-000000000001")
    virtual HRESULT GetNumber(LONG* number) = 0;
};
struct IScan : IUnknown {
    ZV7_INTERFACE(IScan, IUnknown, "A1B2C3D4-0002-4000-8000-000000000002")
    virtual HRESULT Scan() = 0;
};
// CChannel leaves this interface out, so asking it alone must fail. COuter implements it, which
// makes it the mark of the outer object in the aggregation tests.
struct INotImplemented : IUnknown {
    ZV7_INTERFACE(INotImplemented, IUnknown, "A1B2C3D4-0003-4000-8000-000000000003")
};

// Plain integers are enough because objects are created and destroyed on the test's own thread;
// the worker threads below only add and drop references.
int g_alive = 0;
int g_finalReleases = 0;

class CChannel final : public zv7::com::ComObject<CChannel, zv7::com::DispatchImpl<IChannel>, IScan> {
public:
    CChannel() { ++g_alive; }
    ~CChannel() override { --g_alive; }
    HRESULT FinalConstruct()
    {
        // Tells the two ways of construction apart: GetNumber gives 1 after CreateObject and 0
        // after a bare new.
        m_constructed = true;
        return S_OK;
    }
    void FinalRelease() { ++g_finalReleases; }
    HRESULT GetNumber(LONG* number) override
    {
        *number = m_constructed ? 1 : 0;
        return S_OK;
    }
    HRESULT Scan() override { return S_OK; }

private:
    bool m_constructed = false;
};

class ObjectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The counters are global, so each test has to start them again.
        g_alive = 0;
        g_finalReleases = 0;
    }
    // Runs after the smart pointers in the test body are gone, so an object still counted here has
    // lost a Release.
    void TearDown() override { EXPECT_EQ(g_alive, 0) << "an object leaked"; }
};

TEST_F(ObjectTest, CreateObjectRunsFinalConstructAndAnswersEveryInterface)
{
    CComPtr<IChannel> channel;
    ASSERT_EQ(CChannel::CreateObject(&channel), S_OK);
    LONG n = 0;
    channel->GetNumber(&n);
    EXPECT_EQ(n, 1);
    CComQIPtr<IScan> scan(channel);
    CComQIPtr<IDispatch> dispatch(channel);
    CComQIPtr<IUnknown> unknown(scan);
    CComQIPtr<INotImplemented> missing(channel);
    EXPECT_TRUE(scan);
    EXPECT_TRUE(dispatch);
    EXPECT_TRUE(unknown);
    EXPECT_FALSE(missing);
    // The two pointers are of different interfaces; the comparison is made on the object's
    // identity, not on their addresses.
    EXPECT_TRUE(channel.IsEqualObject(scan));
    // Starts at 7 so that the 0 below must have been written by the call.
    UINT count = 7;
    EXPECT_EQ(dispatch->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, nullptr, 0, 0, nullptr), E_NOTIMPL);
}

TEST_F(ObjectTest, IdentityIsTheSameFromEveryInterface)
{
    CComPtr<IChannel> channel;
    CChannel::CreateObject(&channel);
    CComQIPtr<IScan> scan(channel);
    IUnknown* a = nullptr;
    IUnknown* b = nullptr;
    channel->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a));
    scan->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b));
    // COM identity rule: a query for IUnknown gives the same pointer from whichever interface it
    // starts. Each query also added a reference, hence the two releases.
    EXPECT_EQ(a, b);
    a->Release();
    b->Release();
}

TEST_F(ObjectTest, DirectConstructionSkipsFinalConstruct)
{
    // A new object starts without a reference; the smart pointer adds the first one, and its
    // release deletes the object.
    CComPtr<IChannel> channel(new CChannel);
    LONG n = 5;
    channel->GetNumber(&n);
    EXPECT_EQ(n, 0);
}

TEST_F(ObjectTest, LastReleaseRunsFinalReleaseAndDeletes)
{
    IChannel* raw = nullptr;
    ASSERT_EQ(CChannel::CreateObject(&raw), S_OK);
    // CreateObject left one reference, so the count goes 1, 2, 1, 0, and only the last step
    // deletes.
    EXPECT_EQ(raw->AddRef(), 2u);
    EXPECT_EQ(raw->Release(), 1u);
    EXPECT_EQ(g_alive, 1);
    EXPECT_EQ(raw->Release(), 0u);
    EXPECT_EQ(g_alive, 0);
    EXPECT_EQ(g_finalReleases, 1);
}

TEST_F(ObjectTest, QueryInterfaceChecksItsArguments)
{
    CComPtr<IChannel> channel;
    CChannel::CreateObject(&channel);
    EXPECT_EQ(channel->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
    // Starts as a non-null value to show that a failed query clears the output pointer.
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(channel->QueryInterface(INotImplemented::iid, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
}

TEST_F(ObjectTest, ReferenceCountIsThreadSafe)
{
    CComPtr<IChannel> channel;
    CChannel::CreateObject(&channel);
    std::vector<std::thread> threads;
    // Each of the 80000 rounds adds and drops two references through different interfaces. A lost
    // update would delete the object early or leave it alive at the end. The threads take the raw
    // pointer, so channel has to hold the object until they are joined.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([p = channel.p] {
            for (int i = 0; i < 10000; ++i) {
                CComPtr<IChannel> copy(p);
                CComQIPtr<IScan> scan(copy);
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(g_alive, 1);
}

// An outer object that aggregates a CChannel and hands out its interfaces.
class COuter final : public zv7::com::ComObject<COuter, INotImplemented> {
public:
    HRESULT FinalConstruct()
    {
        // The inner object gets the outer's controlling IUnknown and must be asked for IUnknown
        // itself. That pointer is the inner's own: it controls the inner's lifetime, while the
        // inner's other interfaces count on the outer.
        return CChannel::CreateObject(GetControllingUnknown(), IID_IUnknown, reinterpret_cast<void**>(&m_inner));
    }
    void FinalRelease() { m_inner.Release(); }
    // Reached for interfaces that COuter does not list. The query for IChannel goes through here
    // to the inner object; whatever the inner lacks fails there.
    HRESULT QueryOtherInterface(REFIID riid, void** ppv) { return m_inner->QueryInterface(riid, ppv); }
    CComPtr<IUnknown> m_inner;
};

TEST_F(ObjectTest, AggregatedInnerDelegatesToTheOuterObject)
{
    CComPtr<INotImplemented> outer;
    ASSERT_EQ(COuter::CreateObject(&outer), S_OK);
    CComQIPtr<IChannel> channel(outer);
    ASSERT_TRUE(channel);
    // From the inner object's interface we get back to the outer's.
    CComQIPtr<INotImplemented> back(channel);
    EXPECT_EQ(back.p, outer.p);
    // Although the channel belongs to the inner object, its identity is the outer's, so a client
    // sees a single object.
    EXPECT_TRUE(channel.IsEqualObject(outer));
    EXPECT_EQ(g_alive, 1);
    channel.Release();
    back.Release();
    outer.Release();
    // Only CChannel counts itself in g_alive, so this watches the inner object alone; it ends
    // through the outer's FinalRelease.
    EXPECT_EQ(g_alive, 0) << "releasing the outer ends the inner";
}

TEST_F(ObjectTest, AggregationAsksForIUnknownOnly)
{
    CComPtr<INotImplemented> outer;
    COuter::CreateObject(&outer);
    IChannel* p = nullptr;
    EXPECT_EQ(CChannel::CreateObject(outer, IChannel::iid, reinterpret_cast<void**>(&p)), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(p, nullptr);
}

class CLoner final : public zv7::com::ComObject<CLoner, IScan> {
public:
    // Turns aggregation off for the whole class. The test asks for IUnknown, which would otherwise
    // be allowed, so the refusal can come only from this flag.
    [[maybe_unused]] static constexpr bool aggregatable = false;
    HRESULT Scan() override { return S_FALSE; }
};

TEST_F(ObjectTest, ClassThatRefusesAggregation)
{
    CComPtr<INotImplemented> outer;
    COuter::CreateObject(&outer);
    IUnknown* p = nullptr;
    EXPECT_EQ(CLoner::CreateObject(outer, IID_IUnknown, reinterpret_cast<void**>(&p)), CLASS_E_NOAGGREGATION);
}

class CFailing final : public zv7::com::ComObject<CFailing, IScan> {
public:
    CFailing() { ++g_alive; }
    ~CFailing() override { --g_alive; }
    HRESULT FinalConstruct() { return E_OUTOFMEMORY; }
    HRESULT Scan() override { return S_OK; }
};

TEST_F(ObjectTest, FailedFinalConstructDeletesTheObject)
{
    CComPtr<IScan> p;
    // The code from FinalConstruct reaches the caller unchanged. The constructor had already
    // counted the object, so the fixture's leak check proves that it was deleted again.
    EXPECT_EQ(CFailing::CreateObject(&p), E_OUTOFMEMORY);
    EXPECT_FALSE(p);
}

TEST_F(ObjectTest, ModuleCountsLiveObjectsAndServerLocks)
{
    // Measured as a difference, since other objects or locks in the process may already count.
    const long before = zv7::com::ModuleLockCount();
    {
        CComPtr<IChannel> channel;
        CChannel::CreateObject(&channel);
        EXPECT_EQ(zv7::com::ModuleLockCount(), before + 1);
        EXPECT_EQ(zv7::com::ModuleCanUnloadNow(), S_FALSE);
    }
    EXPECT_EQ(zv7::com::ModuleLockCount(), before);
}

constexpr CLSID kChannelClass = MakeGuid("A1B2C3D4-00FF-4000-8000-0000000000FF");
// CreateObject has more than one form; the type of the table entry selects the one taking outer,
// interface id and output pointer.
const zv7::com::ClassEntry kClasses[] = {{&kChannelClass, &CChannel::CreateObject}};

TEST_F(ObjectTest, ClassFactoryFromTable)
{
    CComPtr<IClassFactory> factory;
    ASSERT_EQ(zv7::com::GetClassObjectFromTable(kClasses, kChannelClass, IID_IClassFactory,
                                                reinterpret_cast<void**>(&factory)),
              S_OK);
    CComPtr<IChannel> channel;
    ASSERT_EQ(factory->CreateInstance(nullptr, IChannel::iid, reinterpret_cast<void**>(&channel)), S_OK);
    // Taken with the factory and the channel already alive, so that only the server lock can
    // change it.
    const long before = zv7::com::ModuleLockCount();
    factory->LockServer(TRUE);
    EXPECT_EQ(zv7::com::ModuleLockCount(), before + 1);
    factory->LockServer(FALSE);
    void* none = nullptr;
    EXPECT_EQ(zv7::com::GetClassObjectFromTable(kClasses, GUID_NULL, IID_IClassFactory, &none),
              CLASS_E_CLASSNOTAVAILABLE);
}

TEST_F(ObjectTest, SmartPointerAttachDetachAndCopyTo)
{
    IChannel* raw = nullptr;
    CChannel::CreateObject(&raw);
    CComPtr<IChannel> a;
    a.Attach(raw);  // takes over the reference
    CComPtr<IChannel> b;
    ASSERT_EQ(a.CopyTo(&b), S_OK);
    EXPECT_EQ(a.p, b.p);
    // Detach gives the reference away without dropping it, so it is released by hand; the object
    // lives on through a.
    IChannel* detached = b.Detach();
    EXPECT_FALSE(b);
    detached->Release();
    CComPtr<IChannel> moved(std::move(a));
    EXPECT_FALSE(a);
    EXPECT_TRUE(moved);
}

TEST_F(ObjectTest, EnumeratorHandsOutCopiesAndClonesKeepTheirPosition)
{
    CComPtr<IEnumVARIANT> e;
    ASSERT_EQ(zv7::com::CEnumVariant::Create({CComVariant(1), CComVariant(L"two"), CComVariant(3.0)}, &e), S_OK);
    VARIANT v[2];
    ULONG fetched = 0;
    ASSERT_EQ(e->Next(1, v, &fetched), S_OK);
    EXPECT_EQ(fetched, 1u);
    EXPECT_EQ(v[0].lVal, 1);
    VariantClear(&v[0]);
    CComPtr<IEnumVARIANT> clone;
    // The clone is made with "two" next in line, and keeps that place while the original runs to
    // its end.
    ASSERT_EQ(e->Clone(&clone), S_OK);
    ASSERT_EQ(e->Next(2, v, &fetched), S_OK);
    EXPECT_STREQ(v[0].bstrVal, L"two");
    // The enumerator hands out copies that belong to the caller. The string has to be cleared
    // before v is used again, or it would leak.
    VariantClear(&v[0]);
    VariantClear(&v[1]);
    EXPECT_EQ(e->Next(1, v, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
    // Skips "two", so the next element is 3.0, a VT_R8.
    EXPECT_EQ(clone->Skip(1), S_OK);
    ASSERT_EQ(clone->Next(1, v, &fetched), S_OK);
    EXPECT_EQ(v[0].vt, VT_R8);
    VariantClear(&v[0]);
    // Too few elements left is S_FALSE, not an error, and Reset brings the clone back to the first
    // value, 1.
    EXPECT_EQ(clone->Skip(5), S_FALSE);
    EXPECT_EQ(clone->Reset(), S_OK);
    ASSERT_EQ(clone->Next(1, v, &fetched), S_OK);
    EXPECT_EQ(v[0].lVal, 1);
    VariantClear(&v[0]);
}

TEST_F(ObjectTest, FreeThreadedMarshalerAnswersIMarshalForItsOuter)
{
    CComPtr<INotImplemented> outer;
    COuter::CreateObject(&outer);
    CComPtr<IUnknown> marshaler;
    ASSERT_EQ(CoCreateFreeThreadedMarshaler(outer, &marshaler), S_OK);
    CComPtr<IMarshal> m;
    ASSERT_EQ(marshaler->QueryInterface(&m), S_OK);
    // The marshaler is aggregated into outer: it answers IMarshal itself, and from there other
    // queries lead back to the outer object.
    CComQIPtr<INotImplemented> back(m);
    EXPECT_EQ(back.p, outer.p);
}

TEST_F(ObjectTest, ThrowIfFailedCarriesTheCode)
{
    try {
        ThrowIfFailed(E_INVALIDARG);
        FAIL();
    } catch (const CComError& e) {
        EXPECT_EQ(e.Error(), E_INVALIDARG);
    }
    // S_FALSE is a success code, so it comes back as the result instead of being thrown.
    EXPECT_EQ(ThrowIfFailed(S_FALSE), S_FALSE);
}

}  // namespace
