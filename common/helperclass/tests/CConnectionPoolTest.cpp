/*
 * Checks the pool that maps references to connection events, using connections that record how
 * they are aborted. Each recording connection looks back into the pool during its abort, which
 * shows whether the pool was emptied before the calls began. The other test covers lookups and
 * removals with a reference that was never added.
 */
#include "common/helperclass/CConnectionPool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// An open connection that notes each abort and how many connections the
// pool still held at that moment.
class RecordingConnection : public IFDTCommunicationEvent {
public:
    RecordingConnection(CConnectionPool& pool, std::vector<std::string>& calls, std::string name)
        : m_pool(pool), m_calls(calls), m_name(std::move(name))
    {
    }
    HRESULT OnConnectResponse(BSTR, BSTR) override { return S_OK; }
    HRESULT OnDisconnectResponse(BSTR, BSTR) override { return S_OK; }
    HRESULT OnTransactionResponse(BSTR, BSTR) override { return S_OK; }
    HRESULT OnAbort(BSTR reference) override
    {
        // An entry such as "second 0 guid" gives the name, the pool's count during the call and
        // whether the reference was null. The 0 shows that the pool let go of its entries before
        // the first abort.
        m_calls.push_back(m_name + " " + std::to_string(m_pool.GetCount()) + " " +
                          std::string(CGUID(static_cast<const wchar_t*>(reference)).IsNull() ? "null" : "guid"));
        m_references.emplace_back(static_cast<const wchar_t*>(reference));
        return S_OK;
    }
    std::vector<CGUID> m_references;

private:
    CConnectionPool& m_pool;
    std::vector<std::string>& m_calls;
    std::string m_name;
};

TEST(ConnectionPool, AbortToAllEmptiesThePoolFirstThenAbortsInEntryOrder)
{
    CConnectionPool pool;
    std::vector<std::string> calls;
    RecordingConnection first(pool, calls, "first");
    RecordingConnection second(pool, calls, "second");
    // Default construction gives each a new value, so these are four different keys.
    const CGUID a, b, c, d;
    // Entry order differs from key order; the same handler under two references is two entries.
    pool.Add(c, &second);
    pool.Add(a, &first);
    pool.Add(d, &second);
    pool.Add(b, &first);

    EXPECT_EQ(S_OK, pool.OnAbortToAll());

    const std::vector<std::string> expected = {"second 0 guid", "first 0 guid", "second 0 guid", "first 0 guid"};
    EXPECT_EQ(expected, calls);
    EXPECT_EQ((std::vector<CGUID>{c, d}), second.m_references);
    EXPECT_EQ((std::vector<CGUID>{a, b}), first.m_references);
    EXPECT_EQ(0u, pool.GetCount());

    calls.clear();
    // Aborting an empty pool succeeds and calls nobody.
    EXPECT_EQ(S_OK, pool.OnAbortToAll());
    EXPECT_TRUE(calls.empty());
}

TEST(ConnectionPool, UnknownReferenceIsNeitherRemovedNorFound)
{
    CConnectionPool pool;
    std::vector<std::string> calls;
    RecordingConnection pooled(pool, calls, "pooled");
    const CGUID known;
    pool.Add(known, &pooled);

    RecordingConnection untouched(pool, calls, "untouched");
    // Starts at a known connection, so the test can see that a failed lookup leaves the caller's
    // pointer alone.
    IFDTCommunicationEvent* found = &untouched;
    EXPECT_FALSE(pool.Remove(CGUID()));
    EXPECT_FALSE(pool.Get(CGUID(), &found));
    EXPECT_EQ(&untouched, found);

    EXPECT_TRUE(pool.Get(known, &found));
    EXPECT_EQ(&pooled, found);
    EXPECT_TRUE(pool.Remove(known));
    EXPECT_EQ(0u, pool.GetCount());
}

}  // namespace
