// Critical sections, events, waits and thread handles. Timed waits use
// generous bounds: a wait that must time out is checked to last at least
// its time, never at most.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/win/Synch.h"
#include "platform/win/Threads.h"
#include "platform/win/Time.h"

namespace {

// Ties a critical section to a scope, so that it is deleted even when a test returns early.
// Threads that use it must be joined, and the section left, before the scope ends.
struct Section {
    CRITICAL_SECTION cs;
    Section() { InitializeCriticalSection(&cs); }
    ~Section() { DeleteCriticalSection(&cs); }
};

// Thread procedure that ends at once with the number packed into its pointer argument as the exit
// code. No memory stands behind the pointer, so it must not be read through.
unsigned ReturnArgument(void* argument)
{
    return static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(argument));
}

// Thread procedure that stays alive until the event passed to it is set, so a test can look at a
// running thread for as long as it needs. The event must stay open until then.
unsigned WaitForEventThenReturn7(void* argument)
{
    WaitForSingleObject(static_cast<HANDLE>(argument), INFINITE);
    return 7;
}

// Starts a thread at once and gives its handle, null when the start failed. The caller closes the
// handle.
HANDLE Start(unsigned (*proc)(void*), void* argument, unsigned* id = nullptr)
{
    return reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, proc, argument, 0, id));
}

}  // namespace

TEST(CriticalSection, OwnerMayEnterAgainAndOthersMayNotUntilFullyLeft)
{
    Section s;
    EnterCriticalSection(&s.cs);
    // The owner enters a second time without blocking, which makes the count two and calls for two
    // leaves.
    EXPECT_TRUE(TryEnterCriticalSection(&s.cs));
    // -1 is neither TRUE nor FALSE, so a thread that did not store its result would show.
    std::atomic<int> otherGot{-1};
    // The try has to come from another thread, since the owner would succeed. Joining at once
    // makes sure that the result is there before it is compared.
    std::thread([&] { otherGot = TryEnterCriticalSection(&s.cs); }).join();
    EXPECT_EQ(otherGot, FALSE);
    LeaveCriticalSection(&s.cs);
    std::thread([&] { otherGot = TryEnterCriticalSection(&s.cs); }).join();
    EXPECT_EQ(otherGot, FALSE) << "still held once";
    LeaveCriticalSection(&s.cs);
    std::thread([&] {
        otherGot = TryEnterCriticalSection(&s.cs);
        // Only the thread that entered may leave, so this is done here and not after the join.
        if (otherGot)
            LeaveCriticalSection(&s.cs);
    }).join();
    EXPECT_EQ(otherGot, TRUE);
}

TEST(CriticalSection, SerialisesCounterUpdates)
{
    Section s;
    // Deliberately neither atomic nor volatile: only the critical section keeps the updates apart.
    // Four threads with 10000 rounds each must give 40000, and an update lost to overlap would
    // make it less.
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                EnterCriticalSection(&s.cs);
                ++counter;
                LeaveCriticalSection(&s.cs);
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(counter, 40000);
}

TEST(Event, AutoResetEventSatisfiesOneWaitThenResets)
{
    // The second argument chooses automatic reset, the third makes the event start signalled.
    HANDLE e = CreateEventW(nullptr, FALSE, TRUE, nullptr);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
    // A timeout of 0 only asks for the state. The wait before has taken the signal, so nothing is
    // left.
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(CloseHandle(e));
}

TEST(Event, ManualResetEventStaysSignalledUntilReset)
{
    HANDLE e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(SetEvent(e));
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
    // The second wait succeeds as well, because waiting does not reset an event made with manual
    // reset.
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ResetEvent(e));
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
    CloseHandle(e);
}

TEST(Event, TimedWaitLastsAtLeastItsTime)
{
    HANDLE e = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // Read before the wait begins, so that the measured span covers all of it.
    const ULONGLONG start = GetTickCount64();
    EXPECT_EQ(WaitForSingleObject(e, 100), WAIT_TIMEOUT);
    EXPECT_GE(GetTickCount64() - start, 100u);
    CloseHandle(e);
}

TEST(Event, SetFromAnotherThreadEndsAnUnlimitedWait)
{
    HANDLE e = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    std::thread setter([e] {
        // The pause lets the main thread reach its wait first. Should it come later, the event
        // stays signalled until a wait takes it, so the result is the same.
        Sleep(20);
        SetEvent(e);
    });
    EXPECT_EQ(WaitForSingleObject(e, INFINITE), WAIT_OBJECT_0);
    setter.join();
    CloseHandle(e);
}

TEST(Event, AutoResetSetReleasesExactlyOneOfTwoWaiters)
{
    HANDLE e = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    std::atomic<int> woken{0};
    auto waiter = [&] {
        // A limited wait, so that a lost signal ends in a failed check and not in a test that
        // hangs.
        if (WaitForSingleObject(e, 3000) == WAIT_OBJECT_0)
            ++woken;
    };
    std::thread a(waiter), b(waiter);
    // Gives both threads time to be waiting when the event is set.
    Sleep(50);
    SetEvent(e);
    // Ends as soon as one waiter has counted itself, and after 500 * 10 ms = 5 seconds at the
    // latest.
    for (int i = 0; i < 500 && woken == 0; ++i)
        Sleep(10);
    Sleep(100);  // time for a wrong second wake-up to show
    EXPECT_EQ(woken, 1);
    // The other waiter is still waiting and needs a signal of its own; without it the count would
    // stay at 1.
    SetEvent(e);
    a.join();
    b.join();
    EXPECT_EQ(woken, 2);
    CloseHandle(e);
}

TEST(Wait, WaitAnyGivesTheLowestSignalledIndex)
{
    // Manual reset keeps the events signalled after a successful wait, so e[2] is still set when
    // e[1] joins it.
    HANDLE e[3] = {CreateEventW(nullptr, TRUE, FALSE, nullptr), CreateEventW(nullptr, TRUE, FALSE, nullptr),
                   CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    EXPECT_EQ(WaitForMultipleObjects(3, e, FALSE, 0), WAIT_TIMEOUT);
    SetEvent(e[2]);
    EXPECT_EQ(WaitForMultipleObjects(3, e, FALSE, 0), WAIT_OBJECT_0 + 2);
    SetEvent(e[1]);
    // Both e[1] and e[2] are signalled now. The lower index is given, although e[2] was set first.
    EXPECT_EQ(WaitForMultipleObjects(3, e, FALSE, 0), WAIT_OBJECT_0 + 1);
    for (HANDLE h : e)
        CloseHandle(h);
}

TEST(Wait, WaitAllTakesAutoResetEventsOnlyWhenAllAreSignalled)
{
    HANDLE a = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE b = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE both[2] = {a, b};
    SetEvent(a);
    // Only a is signalled, so the wait for both runs out after 50 ms.
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 50), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_OBJECT_0) << "a must not be consumed by a failed wait-all";
    // The check above has itself taken the signal of a, so it must be set again before the next
    // wait for both.
    SetEvent(a);
    std::thread setter([b] {
        Sleep(20);
        SetEvent(b);
    });
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 5000), WAIT_OBJECT_0);
    setter.join();
    // The successful wait has reset both events together.
    EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_TIMEOUT);
    CloseHandle(a);
    CloseHandle(b);
}

TEST(Wait, InvalidHandlesAndCountsFail)
{
    // A number that no create call has given out.
    HANDLE bogus = reinterpret_cast<HANDLE>(0x12345);
    EXPECT_EQ(WaitForSingleObject(bogus, 0), WAIT_FAILED);
    // A count of zero is an error, not a wait that is fulfilled at once.
    EXPECT_EQ(WaitForMultipleObjects(0, nullptr, FALSE, 0), WAIT_FAILED);
    EXPECT_FALSE(CloseHandle(bogus));
    EXPECT_FALSE(SetEvent(bogus));
    HANDLE e = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    CloseHandle(e);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_FAILED) << "a closed handle is no longer valid";
}

TEST(Thread, HandleIsSignalledWhenTheThreadEndsAndKeepsItsExitCode)
{
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    unsigned id = 0;
    HANDLE t = Start(WaitForEventThenReturn7, go, &id);
    ASSERT_NE(t, nullptr);
    EXPECT_NE(id, 0u);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(t, &code));
    // While the thread runs, the call succeeds but gives STILL_ACTIVE. The procedure returns 7,
    // which cannot be mistaken for that value.
    EXPECT_EQ(code, STILL_ACTIVE);
    // The thread cannot end before go is set, so this wait has to run out.
    EXPECT_EQ(WaitForSingleObject(t, 20), WAIT_TIMEOUT);
    SetEvent(go);
    EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(code, 7u);
    EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_OBJECT_0) << "stays signalled";
    CloseHandle(t);
    CloseHandle(go);
}

TEST(Thread, WaitAllOnSeveralThreads)
{
    HANDLE t[3];
    // The numbers start at 1, so that each exit code differs from the 0 that code is preset to
    // below.
    for (int i = 0; i < 3; ++i)
        t[i] = Start(ReturnArgument, reinterpret_cast<void*>(static_cast<std::uintptr_t>(i + 1)));
    EXPECT_EQ(WaitForMultipleObjects(3, t, TRUE, INFINITE), WAIT_OBJECT_0);
    for (int i = 0; i < 3; ++i) {
        DWORD code = 0;
        GetExitCodeThread(t[i], &code);
        EXPECT_EQ(code, static_cast<DWORD>(i + 1));
        CloseHandle(t[i]);
    }
}

TEST(Thread, ClosingTheHandleLeavesTheThreadRunning)
{
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // The lambda captures nothing, so it converts to the plain function pointer that Start()
    // takes; the event goes in as the argument.
    HANDLE t = Start(
        [](void* argument) -> unsigned {
            Sleep(20);
            SetEvent(static_cast<HANDLE>(argument));
            return 0;
        },
        done);
    // Closed while the thread is most likely still in its Sleep(20). That the event is set
    // afterwards shows that closing does not end the thread.
    CloseHandle(t);
    EXPECT_EQ(WaitForSingleObject(done, 5000), WAIT_OBJECT_0);
    CloseHandle(done);
}

TEST(Thread, IdsDifferPerThreadAndStayForTheThread)
{
    const DWORD mine = GetCurrentThreadId();
    EXPECT_NE(mine, 0u);
    EXPECT_EQ(GetCurrentThreadId(), mine);
    DWORD other = 0;
    std::thread([&] { other = GetCurrentThreadId(); }).join();
    EXPECT_NE(other, 0u);
    // The calling thread is alive all the time, so its id cannot have been given to the new
    // thread.
    EXPECT_NE(other, mine);
}

TEST(Interlocked, OperationsGiveTheValuesOfThePlatform)
{
    volatile LONG value = 5;
    // Increment and decrement give the new value, whereas the exchange and add calls below give
    // the value from before.
    EXPECT_EQ(InterlockedIncrement(&value), 6);
    EXPECT_EQ(InterlockedDecrement(&value), 5);
    EXPECT_EQ(InterlockedExchange(&value, 9), 5);
    // The last argument is the value to compare with: 9 is not 8, so the 1 is not stored and the
    // current 9 comes back.
    EXPECT_EQ(InterlockedCompareExchange(&value, 1, 8), 9) << "no exchange";
    EXPECT_EQ(value, 9);
    EXPECT_EQ(InterlockedCompareExchange(&value, 1, 9), 9);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(InterlockedExchangeAdd(&value, 10), 1);
    EXPECT_EQ(value, 11);
}

TEST(Interlocked, ConcurrentIncrementsAreNotLost)
{
    volatile LONG value = 0;
    std::vector<std::thread> threads;
    // No lock is used here, unlike in the counter test above: the increment itself must be
    // indivisible for the sum to reach 40000.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i)
                InterlockedIncrement(&value);
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(value, 40000);
}

TEST(Clock, TickCountIsMonotonicAndSleepLastsAtLeastItsTime)
{
    const ULONGLONG a = GetTickCount64();
    Sleep(30);
    const ULONGLONG b = GetTickCount64();
    EXPECT_GE(b - a, 30u);
    // The 32-bit count is the low part of the 64-bit one; read later, it may be a little ahead.
    const DWORD low = static_cast<DWORD>(GetTickCount64());
    // The subtraction is unsigned, so the difference stays small even when the 32-bit count wraps
    // to 0 between the two reads.
    EXPECT_LT(GetTickCount() - low, 1000u);
}
