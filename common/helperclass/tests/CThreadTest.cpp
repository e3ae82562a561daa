/*
 * Exercises helpers for running work on other threads and cleaning up after it. Delegates are
 * cloned and run by threads, a counter lets the owner wait for its workers while still handling
 * messages, and events pass signals between threads. Objects registered under an owner's address
 * are destroyed later, in one call for that owner. Several tests share flags or counters with a
 * second thread, so those variables have to outlive its last use of them.
 */
#include "common/helperclass/CEventObject.h"
#include "common/helperclass/CThread.h"
#include "common/helperclass/CThreadCounter.h"
#include "common/helperclass/DeferredDeletion.h"

#include "support/WaitUntil.h"

#include "platform/win/Messages.h"
#include "platform/win/Threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using helperclass_test::WaitUntil;

// A worker's delegate that counts its clones' destructions, to see that the
// new thread frees its start record.
class CountingWork : public Corvel::DelegateBase1<void, void*> {
public:
    CountingWork(std::atomic<int>& destroyed, bool throws) : m_destroyed(destroyed), m_throws(throws) { }
    ~CountingWork() override { ++m_destroyed; }
    void Invoke(void* argument) override
    {
        *static_cast<std::atomic<int>*>(argument) += 1;
        if (m_throws)
            throw std::runtime_error("worker failed");
    }
    // The clone refers to the same counter as the original, so destructions of both add up in one
    // place.
    DelegateBase1* Clone() const override { return new CountingWork(m_destroyed, m_throws); }

private:
    std::atomic<int>& m_destroyed;
    bool m_throws;
};

struct Worker {
    void Run() { ++runs; }
    std::atomic<int> runs{0};
};

TEST(CThreadTest, RunsCloneOfDelegateAndFreesIt)
{
    for (bool throws : {false, true}) {
        std::atomic<int> destroyed{0};
        std::atomic<int> calls{0};
        CountingWork work(destroyed, throws);
        CThread thread;
        ASSERT_TRUE(thread.Start(work, &calls));
        // The worker is short and may have ended by now, so a true result does not mean that it is
        // still at work.
        EXPECT_TRUE(thread.IsRunning());
        thread.Wait();
        EXPECT_EQ(1, calls);
        // The local delegate lives until the end of the loop body, so the one destruction counted
        // here is the clone's. In the throwing round, getting this far also shows that the
        // exception stayed inside the worker thread.
        EXPECT_EQ(1, destroyed) << "the clone went with the start record; throws=" << throws;
        if (!throws) {
            work.Invoke(&calls);  // the caller's own delegate is untouched
            EXPECT_EQ(2, calls);
        }
    }
}

TEST(CThreadTest, StartIsRefusedWhileAHandleIsHeld)
{
    Worker worker;
    Corvel::Delegate0<Worker, void> run(&worker, &Worker::Run);
    CThread thread;
    ASSERT_TRUE(thread.Start(run));
    thread.Wait();
    EXPECT_FALSE(thread.Start(run)) << "the thread has ended but its handle is still held";
    // Wait leaves the handle in place; Close gives it up and makes the next Start possible. The
    // final count of 2 shows that the refused start ran nothing.
    thread.Close();
    EXPECT_FALSE(thread.IsRunning());
    ASSERT_TRUE(thread.Start(run));
    thread.Wait();
    EXPECT_EQ(2, worker.runs);
}

TEST(CThreadTest, ClosedWorkerRunsToItsEnd)
{
    Worker worker;
    Corvel::Delegate0<Worker, void> run(&worker, &Worker::Run);
    {
        CThread thread;
        ASSERT_TRUE(thread.Start(run));
    }
    // No handle is left to wait on, so the counter is polled. This also keeps the worker object
    // alive until the thread has used it.
    EXPECT_TRUE(WaitUntil([&] { return worker.runs == 1; }));
}

TEST(CThreadCounterTest, ZeroCountReturnsWithoutTouchingTheQueue)
{
    // The message is a marker: had WaitForZero pumped the queue in spite of the zero count,
    // PeekMessageW would no longer find it.
    ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), WM_APP + 1, 0, 0));
    CThreadCounter counter;
    counter.WaitForZero();
    MSG message;
    ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(WM_APP + 1, message.message);
}

// The owner keeps serving its messages while it waits: the worker ends only
// after the owner has handled the message the worker posted to it.
TEST(CThreadCounterTest, WaitForZeroDispatchesOwnerMessagesUntilWorkerEnds)
{
    std::atomic<bool> handled{false};
    // The handler captures locals by reference, so the previous one is put back before the test
    // returns.
    auto previous = zv7::win::SetThreadMessageHandler([&](const MSG& message) -> LRESULT {
        if (message.message == WM_APP + 2)
            handled = true;
        return 0;
    });
    CThreadCounter counter;
    const DWORD owner = GetCurrentThreadId();
    // Counted before the thread starts; otherwise WaitForZero could see zero and return before the
    // worker had begun.
    counter.Increment();
    std::thread worker([&] {
        PostThreadMessageW(owner, WM_APP + 2, 0, 0);
        WaitUntil([&] { return handled.load(); });
        counter.Decrement();
    });
    counter.WaitForZero();
    EXPECT_TRUE(handled);
    EXPECT_EQ(0, counter.GetCount());
    worker.join();
    zv7::win::SetThreadMessageHandler(previous);
}

TEST(CEventObjectTest, AutoResetEventIsTakenByOneWait)
{
    CEventObject event;
    // Wait takes a timeout and the result it should compare with. An unsignalled event therefore
    // gives false for WAIT_OBJECT_0 and true for WAIT_TIMEOUT, as the last check shows.
    EXPECT_FALSE(event.Wait(0, WAIT_OBJECT_0));
    ASSERT_TRUE(event.Set());
    EXPECT_TRUE(event.Wait(0, WAIT_OBJECT_0));
    EXPECT_FALSE(event.Wait(0, WAIT_OBJECT_0));
    EXPECT_TRUE(event.Wait(0, WAIT_TIMEOUT));
}

TEST(CEventObjectTest, ManualResetEventStaysSignalledUntilReset)
{
    // With both flags set the event starts signalled and a wait does not use the signal up, so two
    // waits in a row succeed.
    CEventObject event(true, true);
    EXPECT_TRUE(event.Wait(0, WAIT_OBJECT_0));
    EXPECT_TRUE(event.Wait(0, WAIT_OBJECT_0));
    ASSERT_TRUE(event.Reset());
    EXPECT_FALSE(event.Wait(10, WAIT_OBJECT_0));
    EXPECT_NE(nullptr, event.GetHandle());
}

TEST(CEventObjectTest, WaitEndsWhenAnotherThreadSets)
{
    CEventObject answered;
    std::thread worker([&] { answered.Set(); });
    // It does not matter which thread is first: a signal set before the wait stays until a wait
    // takes it.
    EXPECT_TRUE(answered.Wait(INFINITE, WAIT_OBJECT_0));
    worker.join();
}

class Registered {
public:
    Registered(std::vector<std::string>& log, std::string name) : m_log(log), m_name(std::move(name)) { }
    virtual ~Registered() { m_log.push_back(m_name); }

private:
    std::vector<std::string>& m_log;
    std::string m_name;
};

TEST(DeferredDeletionTest, DeletesTheOwnersObjectsInOrderOfRegistrationAndEmptiesItsList)
{
    // Just the addresses serve as owners, so the equal values do not matter.
    const int owner = 0, other = 0;
    std::vector<std::string> destroyed;
    DeleteRegisteredObjects(&owner);
    EXPECT_TRUE(destroyed.empty());
    RegisterObjectForDeletion(&owner, new Registered(destroyed, "first"));
    RegisterObjectForDeletion(&other, new Registered(destroyed, "other's"));
    RegisterObjectForDeletion(&owner, new Registered(destroyed, "second"));
    EXPECT_TRUE(destroyed.empty());
    DeleteRegisteredObjects(&owner);
    EXPECT_EQ((std::vector<std::string>{"first", "second"}), destroyed);
    // The first call emptied the owner's list. A second one must find nothing, or the objects
    // would be destroyed twice.
    DeleteRegisteredObjects(&owner);
    EXPECT_EQ(2u, destroyed.size());
    DeleteRegisteredObjects(&other);
    EXPECT_EQ((std::vector<std::string>{"first", "second", "other's"}), destroyed);
}

// A destructor that waits (bounded) for another thread to register an object.
struct Plain {
    virtual ~Plain() = default;
};
// Serves both as the flag and as the owner's address. It is global because the detached thread may
// still use it after the destructor has returned.
std::atomic<bool> g_otherRegistered{false};

struct WaitsForARegistration {
    virtual ~WaitsForARegistration()
    {
        std::thread other([] {
            RegisterObjectForDeletion(&g_otherRegistered, new Plain);
            g_otherRegistered = true;
        });
        // Waits at most 500 times 10 ms, about 5 seconds. If the destructor ran under the list's
        // lock, the registration would block, the flag would stay false and the test would fail
        // instead of hanging.
        for (int i = 0; i < 500 && !g_otherRegistered; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Detached: under the list's lock it would wait here for ever.
        other.detach();
    }
};

TEST(DeferredDeletionTest, DestructorsRunOutsideTheListsLock)
{
    g_otherRegistered = false;
    RegisterObjectForDeletion(&g_otherRegistered, new WaitsForARegistration);
    DeleteRegisteredObjects(&g_otherRegistered);
    EXPECT_TRUE(g_otherRegistered) << "a destructor held the list's lock";
    // In the failing case the other thread can register only after the deletion above has ended,
    // so it gets more time before the final clean-up.
    for (int i = 0; i < 500 && !g_otherRegistered; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    DeleteRegisteredObjects(&g_otherRegistered);  // the other thread's object
}

struct Target {
    int Twice(int value) { return 2 * value + offset; }
    int offset = 0;
};

TEST(DelegateTest, CloneCallsSameMemberOnSameTarget)
{
    Target target;
    Corvel::Delegate1<Target, int, int> twice(&target, &Target::Twice);
    Corvel::DelegateBase1<int, int>* clone = twice.Clone();
    // Changed after cloning: the clone gives 2 * 3 + 1 = 7, so it points at the same target and
    // holds no copy of it. The caller owns the clone, and deleting it leaves the original usable.
    target.offset = 1;
    EXPECT_EQ(7, clone->Invoke(3));
    delete clone;
    EXPECT_EQ(9, twice.Invoke(4));
}

}  // namespace
