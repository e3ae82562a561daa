// The callback map over the process's global interface table, with a child
// DTM's event interface played by a small COM object.
#include "common/helperclass/CComCallbackMap.h"

#include "platform/com/CComPtr.h"
#include "platform/com/ComObject.h"
#include "platform/com/ComRuntime.h"
#include "platform/com/GlobalInterfaceTable.h"
#include "platform/fdt/IFdtCommunicationEvents.h"

#include <gtest/gtest.h>

namespace {

// Plays the child DTM. Only transaction answers are counted, because that is the call Reaches uses
// to show that an interface fetched from the table leads to this object.
class FakeChildEvents final
    : public zv7::com::ComObject<FakeChildEvents, zv7::com::DispatchImpl<IFdtCommunicationEvents>> {
public:
    HRESULT OnAbort(BSTR) override { return S_OK; }
    HRESULT OnConnectResponse(BSTR, BSTR) override { return S_OK; }
    HRESULT OnDisconnectResponse(BSTR, BSTR) override { return S_OK; }
    HRESULT OnTransactionResponse(BSTR, BSTR) override
    {
        ++transactions;
        return S_OK;
    }
    int transactions = 0;
};

// Counts entries of the global interface table to find registrations that were leaked or dropped
// too early. The table belongs to the whole process, so the count at the start is kept and
// subtracted.
struct CallbackMapFixture : ::testing::Test {
    CallbackMapFixture()
    {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        child = new FakeChildEvents;
        registeredBefore = zv7::com::GlobalInterfaceTableCount();
    }
    ~CallbackMapFixture() override
    {
        // Released by hand because members are destroyed only after this body, and by then COM
        // would already be shut down on this thread.
        child.Release();
        CoUninitialize();
    }

    // The record's interface answers on this thread.
    static bool Reaches(const ConnectionCallBack& record, FakeChildEvents* expected)
    {
        CComPtr<IUnknown> fetched;
        if (!record.callback.GetInterface(&fetched))
            return false;
        static_cast<IFdtCommunicationEvents*>(fetched.Get())->OnTransactionResponse(nullptr, nullptr);
        return expected->transactions > 0;
    }
    size_t Registrations() const { return zv7::com::GlobalInterfaceTableCount() - registeredBefore; }

    CComPtr<FakeChildEvents> child;
    size_t registeredBefore = 0;
};

TEST_F(CallbackMapFixture, RecordStoredWithADifferentReferenceIsFoundAndRemovedUnderBoth)
{
    CComCallbackMap map;
    // The test relies on each default-constructed CGUID having a value of its own.
    const CGUID key, reference, sameKey;
    ASSERT_TRUE(map.AddWithReference(key, reference, child->GetUnknown()));
    ASSERT_TRUE(map.AddWithReference(sameKey, sameKey, child->GetUnknown()));
    // The record with a separate reference is stored under both GUIDs and takes two registrations.
    // The one whose key and reference are equal takes one, which makes three.
    EXPECT_EQ(3u, Registrations());

    ConnectionCallBack record;
    ASSERT_TRUE(map.Get(reference, record));
    EXPECT_EQ(key, record.key);
    EXPECT_EQ(reference, record.communicationReference);
    ASSERT_TRUE(map.FindByReference(reference, record));
    EXPECT_EQ(key, record.key);

    // Removing by the reference must take the entry under the key away as well, so both lookups
    // fail and a second removal finds nothing. The other record stays.
    EXPECT_TRUE(map.RemoveByReference(reference));
    EXPECT_FALSE(map.Get(key, record));
    EXPECT_FALSE(map.Get(reference, record));
    EXPECT_FALSE(map.RemoveByReference(reference));
    EXPECT_TRUE(map.Get(sameKey, record));
}

TEST_F(CallbackMapFixture, AliasNeedsAPresentKeyAndAddReplacesAPresentKey)
{
    CComCallbackMap map;
    const CGUID key, alias;
    // An alias to a missing key fails and leaves no entry of its own behind, as the lookup that
    // follows shows.
    EXPECT_FALSE(map.AddAlias(alias, key));
    ConnectionCallBack record;
    EXPECT_FALSE(map.Get(alias, record));

    ASSERT_TRUE(map.Add(key, child->GetUnknown()));
    ConnectionCallBack first;
    ASSERT_TRUE(map.Get(key, first));
    ASSERT_TRUE(map.AddAlias(alias, key));
    ASSERT_TRUE(map.Get(alias, record));
    // The alias gives the same connection, so it carries the reference of the key and not a new
    // one.
    EXPECT_EQ(first.communicationReference, record.communicationReference);

    // Adding under a present key succeeds and draws a new communication reference, so the old one
    // no longer names this entry.
    ASSERT_TRUE(map.Add(key, child->GetUnknown()));
    ConnectionCallBack replaced;
    ASSERT_TRUE(map.Get(key, replaced));
    EXPECT_NE(first.communicationReference, replaced.communicationReference);
}

TEST_F(CallbackMapFixture, EveryRecordHandedOutHoldsARegistrationOfItsOwn)
{
    const CGUID key;
    auto map = std::make_unique<CComCallbackMap>();
    ASSERT_TRUE(map->Add(key, child->GetUnknown()));
    {
        // Kept on the heap so that it can be destroyed while the second record is still in use.
        auto one = std::make_unique<ConnectionCallBack>();
        ConnectionCallBack two;
        ASSERT_TRUE(map->Get(key, *one));
        ASSERT_TRUE(map->Get(key, two));
        EXPECT_NE(one->callback.GetCookie(), two.callback.GetCookie());
        EXPECT_NE(0u, one->callback.GetCookie());

        // Destroying one record ends only its own registration. With a shared cookie, the second
        // record and the entry in the map would stop working here.
        one.reset();
        EXPECT_TRUE(Reaches(two, child));
        ConnectionCallBack stored;
        ASSERT_TRUE(map->Get(key, stored));
        EXPECT_TRUE(Reaches(stored, child));

        // Still usable after the map dropped its entry.
        EXPECT_TRUE(map->Remove(key));
        EXPECT_TRUE(Reaches(two, child));
    }
    // The entry was removed and the records have left their scope, so each registration must have
    // been given back.
    EXPECT_EQ(0u, Registrations());

    ASSERT_TRUE(map->Add(key, child->GetUnknown()));
    ASSERT_TRUE(map->AddAlias(CGUID(), key));
    // The key and its alias hold one registration each, and destroying the map has to give back
    // both.
    EXPECT_EQ(2u, Registrations());
    map.reset();
    EXPECT_EQ(0u, Registrations());
}

}  // namespace
