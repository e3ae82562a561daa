// The user-interface thread's two loops keeping each other alive: a
// platform wait runs Qt's events, and Qt's loop runs the platform's posted
// messages and timers. Every wait is bounded by a watchdog that ends it and
// fails the test.
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <thread>
#include <vector>

#include "common/helperclass/CThreadCounter.h"
#include "platform/ui/CQtMessagePump.h"
#include "platform/win/Messages.h"
#include "platform/win/Synch.h"
#include "platform/win/Threads.h"

using zv7::ui::CQtMessagePump;

namespace {

constexpr int WatchdogMs = 20000;

void DrainPlatformQueue()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
}

// Runs Qt's loop as the outer loop until quit or the watchdog; true when
// quit came first.
bool RunQtLoop(QEventLoop& loop)
{
    bool timedOut = false;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    watchdog.start(WatchdogMs);
    loop.exec();
    return !timedOut;
}

class MessagePump : public testing::Test {
protected:
    void SetUp() override
    {
        DrainPlatformQueue();
        m_pump.Install();
    }
    void TearDown() override
    {
        m_pump.Uninstall();
        zv7::win::SetThreadMessageHandler({});
        DrainPlatformQueue();
    }
    CQtMessagePump m_pump;
};

// CThreadCounter::WaitForZero with a watchdog thread that ends a wait that
// never ends by itself; false when the watchdog had to.
bool WaitForZeroBounded(CThreadCounter& counter)
{
    std::atomic<bool> released{false};
    std::atomic<bool> rescued{false};
    std::thread watchdog([&] {
        for (int i = 0; i < WatchdogMs / 10 && !released.load(); ++i) {
            Sleep(10);
        }
        if (!released.load()) {
            rescued = true;
            counter.Decrement();
        }
    });
    counter.WaitForZero();
    released = true;
    watchdog.join();
    return !rescued.load();
}

thread_local std::vector<UINT> t_timerIds;
void CALLBACK RecordTimer(HWND, UINT, UINT_PTR id, DWORD)
{
    t_timerIds.push_back(static_cast<UINT>(id));
}

}  // namespace

TEST_F(MessagePump, WaitForZeroOnTheUiThreadLetsAQTimerFire)
{
    CThreadCounter counter;
    counter.Increment();
    // The worker that never ends by itself: only the QTimer's slot, which
    // needs Qt's events to run during the wait, brings the count to zero.
    QTimer::singleShot(10, [&counter] { counter.Decrement(); });
    EXPECT_TRUE(WaitForZeroBounded(counter));
    EXPECT_EQ(counter.GetCount(), 0);
}

TEST_F(MessagePump, AWaitWithALimitRunsQtEventsAndEndsInTime)
{
    HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    bool fired = false;
    QTimer::singleShot(0, [&fired] { fired = true; });
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &never, FALSE, 50, QS_ALLINPUT), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_TRUE(fired);
    CloseHandle(never);
}

TEST_F(MessagePump, AnEventSetByAnotherThreadEndsTheWait)
{
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread setter([event] { SetEvent(event); });
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, WatchdogMs, QS_ALLINPUT), WAIT_OBJECT_0);
    setter.join();
    CloseHandle(event);
}

TEST_F(MessagePump, QtLoopDispatchesPostedMessagesFromOtherThreadsInOrder)
{
    QEventLoop loop;
    std::vector<WPARAM> received;
    constexpr WPARAM Count = 3 * CQtMessagePump::MessagesPerTurn;
    zv7::win::SetThreadMessageHandler([&](const MSG& msg) -> LRESULT {
        received.push_back(msg.wParam);
        if (received.size() == Count) {
            loop.quit();
        }
        return 0;
    });
    const DWORD ui = GetCurrentThreadId();
    std::thread poster([ui] {
        for (WPARAM i = 0; i < Count; ++i) {
            PostThreadMessageW(ui, WM_APP + 7, i, 0);
        }
    });
    const bool quit = RunQtLoop(loop);
    poster.join();
    ASSERT_TRUE(quit);
    ASSERT_EQ(received.size(), Count);
    for (WPARAM i = 0; i < Count; ++i) {
        EXPECT_EQ(received[i], i);
    }
}

TEST_F(MessagePump, PlatformTimerFiresUnderQtLoop)
{
    t_timerIds.clear();
    QEventLoop loop;
    const UINT_PTR id = SetTimer(nullptr, 0, 20, RecordTimer);
    ASSERT_NE(id, 0u);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (t_timerIds.size() >= 2) {
            loop.quit();
        }
    });
    poll.start(5);
    const bool quit = RunQtLoop(loop);
    KillTimer(nullptr, id);
    ASSERT_TRUE(quit);
    EXPECT_EQ(t_timerIds[0], id);
}

TEST_F(MessagePump, AQuitMessageStaysForThePlatformLoop)
{
    QEventLoop loop;
    bool after = false;
    zv7::win::SetThreadMessageHandler([&](const MSG&) -> LRESULT {
        after = true;
        loop.quit();
        return 0;
    });
    PostQuitMessage(3);
    // Posted messages come before the quit message, so the handler runs and
    // the quit stays.
    PostThreadMessageW(GetCurrentThreadId(), WM_APP + 1, 0, 0);
    ASSERT_TRUE(RunQtLoop(loop));
    EXPECT_TRUE(after);
    MSG msg{};
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 3u);
}

TEST_F(MessagePump, AHandlerThatWaitsInsideQtLoopKeepsBothLoopsAlive)
{
    // A platform message whose handler waits for a worker that is released
    // by a QTimer: the wait inside the dispatched message still runs Qt.
    QEventLoop loop;
    CThreadCounter counter;
    bool waited = false;
    zv7::win::SetThreadMessageHandler([&](const MSG&) -> LRESULT {
        counter.Increment();
        QTimer::singleShot(5, [&counter] { counter.Decrement(); });
        waited = WaitForZeroBounded(counter);
        loop.quit();
        return 0;
    });
    PostThreadMessageW(GetCurrentThreadId(), WM_APP + 2, 0, 0);
    ASSERT_TRUE(RunQtLoop(loop));
    EXPECT_TRUE(waited);
}
