/*
 * Checks a keyed container that can be read in insertion order and in key order. GetNext and
 * GetNextByKey each walk with a position kept in the pool: false starts over, true continues. Most
 * tests fill the pool with keys whose two orders differ, then add or remove entries between steps
 * to see where the walk goes on. Failed calls are expected to leave the output variables alone.
 */
#include "common/helperclass/T_Pool.h"

#include "platform/com/CComBSTR.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Pool = T_Pool<LONG, std::string>;

// Keys added out of their numeric order, so insertion order and key order differ.
void Fill(Pool& pool)
{
    // Insertion order is 30, 10, 20 and key order is 10, 20, 30, so the value k1 is first in one
    // and last in the other.
    pool.Add(30, "k1");
    pool.Add(10, "k2");
    pool.Add(20, "k3");
}

// Restarts the pool's own insertion-order walk and runs it to the end, so a walk the caller had
// under way is lost. The null pointer says that the value is not wanted.
std::vector<LONG> EnumerateInsertionOrder(Pool& pool)
{
    std::vector<LONG> keys;
    LONG key = 0;
    for (bool more = pool.GetNext(false, &key, nullptr); more; more = pool.GetNext(true, &key, nullptr))
        keys.push_back(key);
    return keys;
}

TEST(T_PoolTest, NewPoolHasNoEnumeration)
{
    Pool pool;
    // Recognisable start values show that a refused call writes to neither output.
    LONG key = 7;
    std::string value = "untouched";
    EXPECT_FALSE(pool.GetNext(true, &key, &value));
    EXPECT_FALSE(pool.GetNext(false, &key, &value));
    EXPECT_FALSE(pool.GetNextByKey(false, &key, &value));
    EXPECT_EQ(7, key);
    EXPECT_EQ("untouched", value);
    EXPECT_EQ(0u, pool.GetCount());
}

TEST(T_PoolTest, PositionsFollowInsertionOrderNotKeyOrder)
{
    Pool pool;
    Fill(pool);
    LONG key = 0;
    std::string value;
    ASSERT_TRUE(pool.GetAt(0, &key, &value));
    EXPECT_EQ(30, key);
    EXPECT_EQ("k1", value);
    ASSERT_TRUE(pool.GetAt(2, &key, &value));
    EXPECT_EQ(20, key);
    EXPECT_EQ("k3", value);
    // Index 3 is one past the last entry. The key is reset to -1 so that a stray write would show,
    // and the value must still be k3 from the call before.
    key = -1;
    EXPECT_FALSE(pool.GetAt(3, &key, &value));
    EXPECT_EQ(-1, key);
    EXPECT_EQ("k3", value);
}

TEST(T_PoolTest, ReAddKeepsPositionAndTakesNewValue)
{
    Pool pool;
    Fill(pool);
    // Adding an existing key succeeds and replaces the value, while the count stays 3 and the
    // entry stays at position 0.
    EXPECT_TRUE(pool.Add(30, "new"));
    EXPECT_EQ(3u, pool.GetCount());
    LONG key = 0;
    std::string value;
    ASSERT_TRUE(pool.GetAt(0, &key, &value));
    EXPECT_EQ(30, key);
    EXPECT_EQ("new", value);
    EXPECT_EQ((std::vector<LONG>{30, 10, 20}), EnumerateInsertionOrder(pool));
}

TEST(T_PoolTest, AbsentKeysChangeNothing)
{
    Pool pool;
    Fill(pool);
    std::string value = "mine";
    EXPECT_FALSE(pool.Get(99, &value));
    EXPECT_EQ("mine", value);
    // Set changes existing entries and does not insert, so the count below is still 3.
    EXPECT_FALSE(pool.Set(99, "x"));
    EXPECT_FALSE(pool.Remove(99));
    EXPECT_EQ(3u, pool.GetCount());
    EXPECT_TRUE(pool.Set(10, "changed"));
    ASSERT_TRUE(pool.Get(10, &value));
    EXPECT_EQ("changed", value);
}

TEST(T_PoolTest, EndedEnumerationStaysEndedUntilRestart)
{
    Pool pool;
    Fill(pool);
    LONG key = 0;
    ASSERT_TRUE(pool.GetNext(false, &key, nullptr));
    ASSERT_TRUE(pool.GetNext(true, &key, nullptr));
    ASSERT_TRUE(pool.GetNext(true, &key, nullptr));
    EXPECT_FALSE(pool.GetNext(true, &key, nullptr));
    EXPECT_FALSE(pool.GetNext(true, &key, nullptr));
    // The new entry lies behind the point where the walk ended, yet continuing must not pick it
    // up. Passing false starts again at 30.
    pool.Add(40, "k4");
    EXPECT_FALSE(pool.GetNext(true, &key, nullptr));
    ASSERT_TRUE(pool.GetNext(false, &key, nullptr));
    EXPECT_EQ(30, key);
}

// A walk that removes what it visits must still see every entry once.
TEST(T_PoolTest, RemovingVisitedEntryDuringEnumerationSkipsNothing)
{
    Pool pool;
    Fill(pool);
    LONG key = 0;
    ASSERT_TRUE(pool.GetNext(false, &key, nullptr));
    EXPECT_EQ(30, key);
    // Removing position 0 moves 10 and 20 down to positions 0 and 1. A plain index stepping from 0
    // to 1 would now return 20 and miss 10, so the cursor has to allow for the removal.
    ASSERT_TRUE(pool.Remove(30));
    ASSERT_TRUE(pool.GetNext(true, &key, nullptr));
    EXPECT_EQ(10, key);
    ASSERT_TRUE(pool.GetNext(true, &key, nullptr));
    EXPECT_EQ(20, key);
    EXPECT_FALSE(pool.GetNext(true, &key, nullptr));
}

TEST(T_PoolTest, RemovingEveryEntryWhileWalkingEmptiesThePool)
{
    Pool pool;
    Fill(pool);
    // The smallest key goes in last, so visiting it last shows that this walk follows insertion
    // and not key order.
    pool.Add(5, "k4");
    std::vector<LONG> visited;
    LONG key = 0;
    for (bool more = pool.GetNext(false, &key, nullptr); more; more = pool.GetNext(true, &key, nullptr)) {
        visited.push_back(key);
        pool.Remove(key);
    }
    EXPECT_EQ((std::vector<LONG>{30, 10, 20, 5}), visited);
    EXPECT_EQ(0u, pool.GetCount());
}

TEST(T_PoolTest, RemovingEntriesAheadOfCursorEndsEnumerationAtTheEnd)
{
    Pool pool;
    Fill(pool);
    LONG key = 0;
    ASSERT_TRUE(pool.GetNext(false, &key, nullptr));
    ASSERT_TRUE(pool.GetNext(true, &key, nullptr));
    EXPECT_EQ(10, key);
    // With 20 gone, the current entry 10 is the last one and the next step ends the walk. Adding
    // 20 again must not revive it.
    pool.Remove(20);
    EXPECT_FALSE(pool.GetNext(true, &key, nullptr));
    pool.Add(20, "again");
    EXPECT_FALSE(pool.GetNext(true, &key, nullptr)) << "an ended enumeration does not wake up";
}

TEST(T_PoolTest, RemoveAllEndsContinuingEnumeration)
{
    Pool pool;
    Fill(pool);
    LONG key = 0;
    ASSERT_TRUE(pool.GetNext(false, &key, nullptr));
    // Both kinds of walk are under way before the pool is emptied, so each must find its end
    // afterwards.
    ASSERT_TRUE(pool.GetNextByKey(false, &key, nullptr));
    pool.RemoveAll();
    EXPECT_EQ(0u, pool.GetCount());
    EXPECT_FALSE(pool.GetNext(true, &key, nullptr));
    EXPECT_FALSE(pool.GetNextByKey(true, &key, nullptr));
}

TEST(T_PoolTest, KeyOrderEnumerationIsAscendingAndIndependentOfCursor)
{
    Pool pool;
    Fill(pool);
    LONG key = 0;
    std::string value;
    ASSERT_TRUE(pool.GetNext(false, &key, nullptr));
    EXPECT_EQ(30, key);

    std::vector<LONG> ascending;
    for (bool more = pool.GetNextByKey(false, &key, &value); more; more = pool.GetNextByKey(true, &key, &value))
        ascending.push_back(key);
    EXPECT_EQ((std::vector<LONG>{10, 20, 30}), ascending);

    // The first walk stopped at 30 and goes on to 10. With a shared cursor, the finished key-order
    // walk would have left nothing to continue.
    ASSERT_TRUE(pool.GetNext(true, &key, nullptr));
    EXPECT_EQ(10, key) << "the insertion-order cursor was not moved by the key-order walk";

    // Position 1 in key order is key 20, which was inserted third and so carries k3.
    ASSERT_TRUE(pool.GetAtInKeyOrder(1, &key, &value));
    EXPECT_EQ(20, key);
    EXPECT_EQ("k3", value);
    EXPECT_FALSE(pool.GetAtInKeyOrder(3, &key, &value));
}

TEST(T_PoolTest, KeyOrderWalkSurvivesRemovalOfVisitedKey)
{
    Pool pool;
    Fill(pool);
    LONG key = 0;
    ASSERT_TRUE(pool.GetNextByKey(false, &key, nullptr));
    EXPECT_EQ(10, key);
    // The walk has to find its way from a key that no longer exists: after 10 comes 20, then 30,
    // and then it stays ended.
    pool.Remove(10);
    ASSERT_TRUE(pool.GetNextByKey(true, &key, nullptr));
    EXPECT_EQ(20, key);
    ASSERT_TRUE(pool.GetNextByKey(true, &key, nullptr));
    EXPECT_EQ(30, key);
    EXPECT_FALSE(pool.GetNextByKey(true, &key, nullptr));
    EXPECT_FALSE(pool.GetNextByKey(true, &key, nullptr));
}

TEST(T_PoolTest, PoolOfPointersNeverDeletesWhatItHolds)
{
    // The pointer refers to a local variable, so a pool that deleted its values would corrupt
    // memory here. Freeing what the pointers refer to is left to the caller.
    int held = 5;
    T_Pool<ULONG, int*> pool;
    pool.Add(1, &held);
    pool.Remove(1);
    pool.Add(2, &held);
    pool.RemoveAll();
    EXPECT_EQ(5, held);
}

}  // namespace

namespace {

// Channel names differing only in case are different channels.
TEST(T_PoolTest, TextKeysAreCaseSensitive)
{
    T_Pool<CComBSTR, LONG> channels;
    channels.Add(CComBSTR(L"Channel"), 1);
    channels.Add(CComBSTR(L"channel"), 2);
    EXPECT_EQ(2u, channels.GetCount());
    LONG value = 0;
    // The key is a new string object, so the match is made on its characters and not on the
    // pointer.
    ASSERT_TRUE(channels.Get(CComBSTR(L"channel"), &value));
    EXPECT_EQ(2, value);
    CComBSTR key;
    // This overload takes references instead of pointers. The capital C (0x43) sorts before the
    // small c (0x63), which puts "Channel" at position 0.
    ASSERT_TRUE(channels.GetAtInKeyOrder(0, key, value));
    EXPECT_EQ(L"Channel", key.ToWString()) << "upper case sorts first";
}

}  // namespace
