/*
 * Checks a lock that readers share and a writer holds alone, by making threads contend for it.
 * That a thread is blocked is shown by sleeping for BlockedGrace and finding its flag still false;
 * that it got on is shown by WaitUntil or a join. The tests cover the order between waiting
 * threads, the try variants, repeated acquisition by the writer, delegates run under the lock and
 * destruction while a reader is inside.
 */
#include "common/helperclass/CReaderWriterLock.h"

#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace {

using helperclass_test::BlockedGrace;
using helperclass_test::WaitUntil;

// Try-acquisitions succeed for the thread that holds the entry section, so
// they are made on a thread of their own.
bool TryFromOtherThread(CReaderWriterLock& lock, bool write)
{
    bool acquired = false;
    // The join puts the thread's write to the plain bool before the read below and keeps the
    // captured references valid. Whatever was acquired is released on the same thread, so a probe
    // leaves the lock as it found it.
    std::thread([&] {
        acquired = write ? lock.TryAcquireWrite() : lock.TryAcquireRead();
        if (acquired && write)
            lock.ReleaseWrite();
        else if (acquired)
            lock.ReleaseRead();
    }).join();
    return acquired;
}

bool TryReadFromOtherThread(CReaderWriterLock& lock)
{
    return TryFromOtherThread(lock, false);
}

bool TryWriteFromOtherThread(CReaderWriterLock& lock)
{
    return TryFromOtherThread(lock, true);
}

// The reader inside holds back the writer, and the waiting writer holds back the next reader. Once
// the first reader leaves, the writer must get in and out before the later reader enters.
TEST(CReaderWriterLockTest, WaitingWriterBlocksLaterReaders)
{
    CReaderWriterLock lock;
    lock.AcquireRead();

    std::atomic<bool> writerIn{false};
    std::atomic<bool> writerMayLeave{false};
    std::thread writer([&] {
        lock.AcquireWrite();
        writerIn = true;
        WaitUntil([&] { return writerMayLeave.load(); });
        lock.ReleaseWrite();
    });
    // The writer holds the entry section once a try-read is refused.
    ASSERT_TRUE(WaitUntil([&] { return !TryReadFromOtherThread(lock); }));
    EXPECT_FALSE(writerIn) << "readers inside are waited for";

    std::atomic<bool> laterReaderIn{false};
    // This thread starts after a try-read was refused, so the writer is known to be waiting
    // already.
    std::thread laterReader([&] {
        lock.AcquireRead();
        laterReaderIn = true;
        lock.ReleaseRead();
    });
    std::this_thread::sleep_for(BlockedGrace);
    EXPECT_FALSE(laterReaderIn) << "a later reader overtook the waiting writer";

    lock.ReleaseRead();
    ASSERT_TRUE(WaitUntil([&] { return writerIn.load(); }));
    // The writer is now inside and stays there until writerMayLeave is set, so the later reader
    // must still be shut out.
    std::this_thread::sleep_for(BlockedGrace);
    EXPECT_FALSE(laterReaderIn);

    writerMayLeave = true;
    writer.join();
    laterReader.join();
    EXPECT_TRUE(laterReaderIn);
}

TEST(CReaderWriterLockTest, TryVariantsFailInsteadOfBlockingOnAWriter)
{
    CReaderWriterLock lock;
    lock.AcquireWrite();
    EXPECT_FALSE(TryReadFromOtherThread(lock));
    EXPECT_FALSE(TryWriteFromOtherThread(lock));
    lock.ReleaseWrite();
    EXPECT_TRUE(TryReadFromOtherThread(lock));
    EXPECT_TRUE(TryWriteFromOtherThread(lock));
}

TEST(CReaderWriterLockTest, TryReadIsNotTurnedAwayByReadersPassing)
{
    CReaderWriterLock lock;
    std::atomic<bool> stop{false};
    std::thread passing([&] {
        while (!stop) {
            lock.AcquireRead();
            lock.ReleaseRead();
        }
    });
    int refused = 0;
    // Readers do not exclude each other, so a single refusal is a failure. The many rounds make it
    // likely that some tries fall into the short moments when the other thread is entering or
    // leaving.
    for (int i = 0; i < 20000; ++i) {
        if (lock.TryAcquireRead())
            lock.ReleaseRead();
        else
            ++refused;
    }
    stop = true;
    passing.join();
    EXPECT_EQ(refused, 0);
}

TEST(CReaderWriterLockTest, TryWriteWaitsForReadersInside)
{
    CReaderWriterLock lock;
    lock.AcquireRead();
    EXPECT_TRUE(TryReadFromOtherThread(lock)) << "readers share the lock";

    std::atomic<bool> writerIn{false};
    std::thread writer([&] {
        // Despite its name this call waits while readers are inside. If it returned false at once,
        // writerIn would still be false after the join and the last check would fail.
        if (lock.TryAcquireWrite()) {
            writerIn = true;
            lock.ReleaseWrite();
        }
    });
    std::this_thread::sleep_for(BlockedGrace);
    EXPECT_FALSE(writerIn);
    lock.ReleaseRead();
    writer.join();
    EXPECT_TRUE(writerIn);
}

TEST(CReaderWriterLockTest, WriterMayTakeTheLockAgain)
{
    CReaderWriterLock lock;
    lock.AcquireWrite();
    // The writing thread may enter again, for writing or reading. Two write acquisitions need two
    // releases before another thread gets in, which the final probe checks.
    EXPECT_TRUE(lock.TryAcquireWrite());
    lock.AcquireRead();
    lock.ReleaseRead();
    lock.ReleaseWrite();
    lock.ReleaseWrite();
    EXPECT_TRUE(TryWriteFromOtherThread(lock));
}

class Router {
public:
    void Fail(const wchar_t*, const wchar_t*) { throw std::runtime_error("answer failed"); }
    void Deliver(const wchar_t* invokeId, const wchar_t*) { delivered = invokeId; }
    void AbortAll() { ++aborts; }
    // An int is not a std::exception, so a handler for that type alone would not stop it.
    void Throw(const wchar_t*) { throw 42; }
    std::wstring delivered;
    int aborts = 0;
};

TEST(CReaderWriterLockTest, ThrowingDelegateLeavesTheLockFree)
{
    CReaderWriterLock lock;
    Router router;
    Corvel::Delegate2<Router, void, const wchar_t*, const wchar_t*> fail(&router, &Router::Fail);
    Corvel::Delegate1<Router, void, const wchar_t*> throwInt(&router, &Router::Throw);
    // The three calls stand without a guard: an exception that came through the lock would end the
    // test here. The probes afterwards show that neither mode stayed acquired.
    lock.WriteLocked(fail, L"id", L"doc");
    lock.ReadLocked(fail, L"id", L"doc");
    lock.WriteLocked(throwInt, L"x");
    EXPECT_TRUE(TryWriteFromOtherThread(lock));
    EXPECT_TRUE(TryReadFromOtherThread(lock));
}

TEST(CReaderWriterLockTest, DelegatesRunUnderTheLock)
{
    CReaderWriterLock lock;
    Router router;
    Corvel::Delegate2<Router, void, const wchar_t*, const wchar_t*> deliver(&router, &Router::Deliver);
    Corvel::Delegate0<Router, void> abortAll(&router, &Router::AbortAll);
    lock.ReadLocked(deliver, L"invoke-1", L"doc");
    EXPECT_EQ(L"invoke-1", router.delivered);
    lock.WriteLocked(abortAll);
    EXPECT_EQ(1, router.aborts);
}

TEST(CReaderWriterLockTest, DestructionWaitsForTheReaderInside)
{
    // The lock lives on the heap so that another thread can destroy it while this one is still a
    // reader. The delete must not finish before ReleaseRead below.
    auto* lock = new CReaderWriterLock;
    lock->AcquireRead();
    std::atomic<bool> destroyed{false};
    std::thread destroyer([&] {
        delete lock;
        destroyed = true;
    });
    std::this_thread::sleep_for(BlockedGrace);
    EXPECT_FALSE(destroyed);
    lock->ReleaseRead();
    destroyer.join();
    EXPECT_TRUE(destroyed);
}

}  // namespace
