// The wait of a child's abort for the channel's lock, on a thread with
// messages: user input is dropped, everything else dispatched.
#include "grtdtm/AbortWait.h"

#include "platform/win/Messages.h"
#include "platform/win/Synch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

std::atomic<int> g_timerCalls{0};

void CountTimer(HWND, UINT, UINT_PTR, DWORD)
{
    ++g_timerCalls;
}

TEST(AbortWaitTest, WaitDropsUserInputAndDispatchesTheRest)
{
    CReaderWriterLock lock;
    std::atomic<bool> held{false};
    std::thread otherAbort([&] {
        lock.AcquireWrite();
        held = true;
        Sleep(350);
        lock.ReleaseWrite();
    });
    // Without this wait the test could take the lock first, and nothing would be pumped.
    while (!held)
        Sleep(1);

    PostMessageW(nullptr, WM_KEYDOWN, 0x41, 0);
    PostMessageW(nullptr, WM_MOUSEMOVE, 0, 0);
    PostMessageW(nullptr, 0x020E, 0, 0);  // the last mouse message
    // With no window, a WM_TIMER message that carries a callback reaches CountTimer when it is
    // dispatched.
    PostMessageW(nullptr, WM_TIMER, 1, reinterpret_cast<LPARAM>(&CountTimer));
    // Resetting after the post is fine, since the callback cannot run before this thread
    // dispatches.
    g_timerCalls = 0;

    AcquireWriteWhilePumping(lock, 20);
    lock.ReleaseWrite();
    otherAbort.join();

    EXPECT_EQ(g_timerCalls.load(), 1);
    MSG left{};
    EXPECT_FALSE(PeekMessageW(&left, nullptr, 0, 0, PM_REMOVE)) << "message " << left.message << " was kept";
}

TEST(AbortWaitTest, FreeLockIsTakenWithoutTouchingTheQueue)
{
    CReaderWriterLock lock;
    PostMessageW(nullptr, WM_KEYDOWN, 0x41, 0);
    // The lock is free, so the acquire must return without looking at messages; the key press
    // posted before it has to be still there.
    AcquireWriteWhilePumping(lock, 20);
    lock.ReleaseWrite();
    MSG left{};
    ASSERT_TRUE(PeekMessageW(&left, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(left.message, WM_KEYDOWN);
}

}  // namespace
