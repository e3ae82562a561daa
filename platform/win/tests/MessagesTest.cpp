// The per-thread message queue: posting, taking, dispatching, quitting,
// timers, waits that keep serving messages, and the pluggable pump.
// Timer tests check counts and order with generous time bounds, never an
// exact period.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/win/Messages.h"
#include "platform/win/Synch.h"
#include "platform/win/Threads.h"
#include "platform/win/Time.h"

namespace {

// Exercises the Win32-style message queue that belongs to each thread. Most tests post to their
// own thread, take the messages back with PeekMessageW or GetMessageW, and pass some on with
// DispatchMessageW. Window messages then reach RecordingProc, which fills the vector behind
// t_received, while messages without a window reach the installed thread handler. Tests in one
// thread share its queue, so those that use the main thread's queue for posting or timers start by
// emptying it. Recorders, handlers and pumps refer to locals of a test and must be taken out
// before those locals end.
struct Received {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// Points to a vector owned by the running test, or is null when nothing is to be recorded. A test
// must set it back to null before its vector ends, or a later window message would be written to
// dead storage.
thread_local std::vector<Received>* t_received = nullptr;

LRESULT CALLBACK RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (t_received != nullptr) {
        t_received->push_back({window, message, wParam, lParam});
    }
    // The result depends on the message, so a test can tell that DispatchMessageW passed on this
    // very value: WM_USER + 5 gives WM_USER + 1005.
    return static_cast<LRESULT>(message) + 1000;
}

// Takes messages out until none is left and drops them without dispatching, so leftovers of an
// earlier test reach neither a procedure nor a handler.
void DrainQueue()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
}

// A pump that records what the platform asks of it.
class RecordingPump : public zv7::win::IMessagePump {
public:
    void ProcessPending() override { ++processed; }
    // Returns when a wake is pending or the time is over. Because the wait tests a flag, a Wake
    // that came just before it ends it at once and is not lost.
    void WaitForWork(DWORD milliseconds) override
    {
        ++waits;
        std::unique_lock<std::mutex> lock(m_lock);
        auto woken = [this] { return m_woken; };
        // INFINITE is a plain number to wait_for and would mean a long but finite wait, so it
        // needs the wait without a time limit.
        if (milliseconds == INFINITE) {
            m_cv.wait(lock, woken);
        } else {
            m_cv.wait_for(lock, std::chrono::milliseconds(milliseconds), woken);
        }
        // Uses up the wake while the lock is still held. Several wakes before one wait therefore
        // count as one.
        m_woken = false;
    }
    void Wake() override
    {
        ++wakes;
        // The flag changes under the lock, so a waiter cannot miss the notification between
        // testing the flag and falling asleep.
        std::lock_guard<std::mutex> lock(m_lock);
        m_woken = true;
        m_cv.notify_all();
    }
    // The counters are atomic because the test thread reads them while the loop thread and the
    // posting thread raise them.
    std::atomic<int> processed{0};
    std::atomic<int> waits{0};
    std::atomic<int> wakes{0};

private:
    std::mutex m_lock;
    std::condition_variable m_cv;
    // Guarded by m_lock; stays true from a Wake until the next wait ends.
    bool m_woken = false;
};

}  // namespace

TEST(MessageQueue, PostedThreadMessagesArriveInOrderAndPeekCanLeaveThemInPlace)
{
    DrainQueue();
    ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), WM_APP + 1, 11, 12));
    // With a null window PostMessageW posts to the calling thread, so this message queues up
    // behind the first one.
    ASSERT_TRUE(PostMessageW(nullptr, WM_APP + 2, 21, 22));
    MSG msg{};
    // PM_NOREMOVE only copies the message, so the next peek must find WM_APP + 1 again.
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_APP + 1u);
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_APP + 1u);
    EXPECT_EQ(msg.wParam, 11u);
    EXPECT_EQ(msg.lParam, 12);
    EXPECT_EQ(msg.hwnd, nullptr);
    // GetMessageW blocks on an empty queue; it returns here because the second message is still
    // waiting.
    ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, WM_APP + 2u);
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST(MessageQueue, QuitComesAfterThePostedMessagesAndEndsGetMessage)
{
    DrainQueue();
    // Quitting comes first on purpose: it sets a flag instead of queueing a message, so the WM_APP
    // posted later is still delivered before WM_QUIT, which carries 42 in wParam.
    PostQuitMessage(42);
    PostThreadMessageW(GetCurrentThreadId(), WM_APP, 0, 0);
    MSG msg{};
    EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
    EXPECT_EQ(msg.message, WM_APP);
    EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), FALSE);
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 42u);
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) << "the quit flag is taken once";
}

TEST(MessageQueue, MessageLoopOnAnotherThreadEndsOnPostedQuit)
{
    std::atomic<DWORD> loopThread{0};
    std::atomic<int> handled{0};
    std::atomic<int> exitCode{-1};
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread loop([&] {
        loopThread = GetCurrentThreadId();
        // The event is set after the thread id is stored, so the test thread never posts to id 0.
        SetEvent(ready);
        MSG msg;
        BOOL result;
        // GetMessageW gives 0 for WM_QUIT and -1 for an error; comparing with > 0 ends the loop in
        // both cases.
        while ((result = GetMessageW(&msg, nullptr, 0, 0)) > 0) {
            ++handled;
        }
        exitCode = static_cast<int>(msg.wParam);
    });
    ASSERT_EQ(WaitForSingleObject(ready, 5000), WAIT_OBJECT_0);
    EXPECT_TRUE(PostThreadMessageW(loopThread, WM_APP, 0, 0));
    EXPECT_TRUE(PostThreadMessageW(loopThread, WM_APP, 0, 0));
    // WM_QUIT is posted here as a message of its own, behind two WM_APP messages. The loop
    // therefore counts 2 before it ends, and wParam 5 becomes the exit code.
    EXPECT_TRUE(PostThreadMessageW(loopThread, WM_QUIT, 5, 0));
    loop.join();
    EXPECT_EQ(handled, 2);
    EXPECT_EQ(exitCode, 5);
    CloseHandle(ready);
}

TEST(MessageQueue, PostingToAnEndedOrUnknownThreadFails)
{
    DWORD ended = 0;
    // The join makes sure that the thread has ended before anything is posted to its id.
    std::thread([&] { ended = GetCurrentThreadId(); }).join();
    EXPECT_FALSE(PostThreadMessageW(ended, WM_APP, 0, 0));
    EXPECT_FALSE(PostThreadMessageW(0, WM_APP, 0, 0));
}

TEST(MessageQueue, DispatchHandsWindowMessagesToTheWindowProcedure)
{
    DrainQueue();
    std::vector<Received> received;
    t_received = &received;
    // The second argument, 77, is read back below as the window's user data.
    HWND window = zv7::win::CreateMessageWindow(RecordingProc, 77);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(IsWindow(window));
    EXPECT_EQ(GetWindowLongPtrW(window, GWLP_USERDATA), 77);
    EXPECT_EQ(GetWindowThreadProcessId(window, nullptr), GetCurrentThreadId());
    ASSERT_TRUE(PostMessageW(window, WM_USER + 5, 1, 2));
    MSG msg{};
    ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.hwnd, window);
    TranslateMessage(&msg);
    // Dispatching calls RecordingProc on this thread before it returns, so both the result and the
    // recorded entry can be checked right away.
    EXPECT_EQ(DispatchMessageW(&msg), static_cast<LRESULT>(WM_USER + 5 + 1000));
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].message, WM_USER + 5u);
    EXPECT_EQ(received[0].wParam, 1u);
    EXPECT_EQ(received[0].lParam, 2);
    // WM_DESTROY reaches the procedure during this call and not through the queue, so the second
    // entry is there without another dispatch.
    EXPECT_TRUE(DestroyWindow(window));
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[1].message, WM_DESTROY);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(PostMessageW(window, WM_USER, 0, 0));
    t_received = nullptr;
}

TEST(MessageQueue, ThreadMessagesGoToTheThreadHandler)
{
    DrainQueue();
    std::vector<UINT> seen;
    // The handler writes to a local vector by reference, so it is removed again below before that
    // vector ends.
    zv7::win::SetThreadMessageHandler([&](const MSG& m) -> LRESULT {
        seen.push_back(m.message);
        return 1;
    });
    PostThreadMessageW(GetCurrentThreadId(), WM_APP + 9, 0, 0);
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    // The message has no window, so it goes to the handler, whose return value 1 comes back as the
    // result of the dispatch.
    EXPECT_EQ(DispatchMessageW(&msg), 1);
    zv7::win::SetThreadMessageHandler(nullptr);
    EXPECT_EQ(seen, std::vector<UINT>{WM_APP + 9});
}

TEST(MessageQueue, FilterByRangeLeavesOtherMessagesInPlace)
{
    DrainQueue();
    // The abort wait of the HART channel communication drains its queue and
    // drops keyboard and mouse input: here the filter picks input by range.
    PostThreadMessageW(GetCurrentThreadId(), WM_KEYDOWN, 0, 0);
    PostThreadMessageW(GetCurrentThreadId(), WM_APP, 0, 0);
    PostThreadMessageW(GetCurrentThreadId(), WM_LBUTTONDOWN, 0, 0);
    MSG msg;
    // The mouse message was posted last but is taken first, since the range skips the two others
    // without removing them.
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_LBUTTONDOWN);
    // Equal bounds pick exactly one message number; the pair 0, 0 further down means no filter.
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_APP, WM_APP, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_APP);
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_KEYDOWN);
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST(MessageQueue, FilterByWindowSeparatesWindowAndThreadMessages)
{
    DrainQueue();
    HWND window = zv7::win::CreateMessageWindow(RecordingProc);
    // Both messages are WM_APP, so wParam tells them apart: 1 for the thread, 2 for the window.
    PostThreadMessageW(GetCurrentThreadId(), WM_APP, 1, 0);
    PostMessageW(window, WM_APP, 2, 0);
    MSG msg;
    // The thread message was posted earlier, yet the window filter passes over it.
    ASSERT_TRUE(PeekMessageW(&msg, window, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 2u);
    // HWND_THREAD_ONLY as the filter accepts a message that has no window.
    ASSERT_TRUE(PeekMessageW(&msg, HWND_THREAD_ONLY, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 1u);
    DestroyWindow(window);
}

TEST(Timer, WindowTimerProducesRepeatedTimerMessagesUntilKilled)
{
    DrainQueue();
    std::vector<Received> received;
    t_received = &received;
    HWND window = zv7::win::CreateMessageWindow(RecordingProc);
    EXPECT_EQ(SetTimer(window, 1, 20, nullptr), 1u);
    const ULONGLONG start = GetTickCount64();
    MSG msg;
    int timers = 0;
    while (timers < 3 && GetMessageW(&msg, nullptr, 0, 0)) {
        DispatchMessageW(&msg);
        if (msg.message == WM_TIMER) {
            EXPECT_EQ(msg.hwnd, window);
            EXPECT_EQ(msg.wParam, 1u);
            ++timers;
        }
    }
    // Three periods of 20 ms less 5 ms of tolerance: at least 55 ms must have passed.
    EXPECT_GE(GetTickCount64() - start, 3u * 20u - 5u) << "each timer message comes after its period";
    EXPECT_TRUE(KillTimer(window, 1));
    // The first call removed the timer, so a second one finds nothing to remove.
    EXPECT_FALSE(KillTimer(window, 1));
    // Waits for three more periods, in which a timer still running would have come due.
    Sleep(60);
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) << "no timer message after KillTimer";
    // Counted before DestroyWindow, which would add a WM_DESTROY entry to the three timer
    // messages.
    EXPECT_EQ(received.size(), 3u);
    DestroyWindow(window);
    t_received = nullptr;
}

namespace {
std::atomic<int> g_timerProcCalls{0};
// Holds the id that SetTimer returned. The procedure compares with it, so it must be set before
// the first timer message is dispatched.
UINT_PTR g_timerProcId = 0;
void CALLBACK CountingTimerProc(HWND window, UINT message, UINT_PTR id, DWORD)
{
    EXPECT_EQ(window, nullptr);
    EXPECT_EQ(message, WM_TIMER);
    EXPECT_EQ(id, g_timerProcId);
    ++g_timerProcCalls;
}
}  // namespace

TEST(Timer, ThreadTimerWithProcedureGetsANewIdAndIsDispatchedToTheProcedure)
{
    DrainQueue();
    g_timerProcCalls = 0;
    // Without a window the id passed in is not used; the returned one is needed to recognise and
    // to kill the timer.
    g_timerProcId = SetTimer(nullptr, 0, 10, CountingTimerProc);
    ASSERT_NE(g_timerProcId, 0u);
    MSG msg;
    // The count rises only inside DispatchMessageW on this thread, so the loop stops at exactly 2.
    while (g_timerProcCalls < 2 && GetMessageW(&msg, nullptr, 0, 0)) {
        DispatchMessageW(&msg);
    }
    EXPECT_TRUE(KillTimer(nullptr, g_timerProcId));
    EXPECT_EQ(g_timerProcCalls, 2);
}

TEST(Timer, PostedMessagesComeBeforeDueTimers)
{
    DrainQueue();
    // A long period, so that a slow machine never lets the next one end
    // between the two last looks into the queue.
    UINT_PTR id = SetTimer(nullptr, 0, 500, nullptr);
    // With no handles to wait for, input has index 0, so WAIT_OBJECT_0 means that the first tick
    // is due.
    ASSERT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 10000, QS_ALLINPUT), WAIT_OBJECT_0);
    Sleep(1100);  // two more periods pass unserved
    // Posted long after the timer came due, and still the first message to be taken.
    PostThreadMessageW(GetCurrentThreadId(), WM_APP, 0, 0);
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_APP);
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_TIMER);
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        << "one timer message per period, not one per missed tick";
    KillTimer(nullptr, id);
}

TEST(MsgWait, EndsForAnObjectForInputOrForTheTime)
{
    DrainQueue();
    HANDLE e = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    const ULONGLONG start = GetTickCount64();
    // With one handle there are three results: WAIT_OBJECT_0 for the event, WAIT_OBJECT_0 + 1 for
    // input and WAIT_TIMEOUT for neither.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &e, FALSE, 50, QS_ALLINPUT), WAIT_TIMEOUT);
    EXPECT_GE(GetTickCount64() - start, 50u);
    SetEvent(e);
    // A time of 0 only tests the event. The event resets itself when this wait succeeds, so the
    // wait further down can end only through the posted message.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &e, FALSE, 0, QS_ALLINPUT), WAIT_OBJECT_0);
    const DWORD me = GetCurrentThreadId();
    std::thread poster([me] {
        Sleep(20);
        PostThreadMessageW(me, WM_APP, 0, 0);
    });
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &e, FALSE, 10000, QS_ALLINPUT), WAIT_OBJECT_0 + 1);
    poster.join();
    DrainQueue();
    UINT_PTR id = SetTimer(nullptr, 0, 20, nullptr);
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 10000, QS_ALLINPUT), WAIT_OBJECT_0)
        << "a due timer is input";
    KillTimer(nullptr, id);
    DrainQueue();
    CloseHandle(e);
}

namespace {
// What the worker needs: the thread to ask and the event that thread sets as its answer. It is
// passed by pointer and must outlive the worker thread.
struct Worker {
    DWORD owner;
    HANDLE answered;
};
// Posts its request with the event's handle in lParam and blocks until it is answered. The result
// becomes the thread's exit code: 0 when answered, 1 when 10 seconds pass first.
unsigned AskOwnerThroughItsQueue(void* argument)
{
    auto* worker = static_cast<Worker*>(argument);
    PostThreadMessageW(worker->owner, WM_APP + 3, 0, reinterpret_cast<LPARAM>(worker->answered));
    return WaitForSingleObject(worker->answered, 10000) == WAIT_OBJECT_0 ? 0 : 1;
}
}  // namespace

TEST(MsgWait, OwnerThatDispatchesWhileWaitingServesItsWorkerWithoutDeadlock)
{
    DrainQueue();
    Worker worker{GetCurrentThreadId(), CreateEventW(nullptr, FALSE, FALSE, nullptr)};
    zv7::win::SetThreadMessageHandler([](const MSG& m) -> LRESULT {
        if (m.message == WM_APP + 3)
            SetEvent(reinterpret_cast<HANDLE>(m.lParam));
        return 0;
    });
    HANDLE thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, AskOwnerThroughItsQueue, &worker, 0, nullptr));
    for (;;) {
        // The thread handle is signalled when the worker ends, which leaves the loop;
        // WAIT_OBJECT_0 + 1 means messages to serve.
        const DWORD result = MsgWaitForMultipleObjects(1, &thread, FALSE, 10000, QS_ALLINPUT);
        if (result == WAIT_OBJECT_0)
            break;
        ASSERT_EQ(result, WAIT_OBJECT_0 + 1);
        MSG msg;
        // Dispatching runs the handler that sets the worker's event. A wait for the thread alone
        // would leave the request in the queue until the worker gave up and returned 1.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
    }
    // Starts at a value the worker never returns, so a failed query cannot pass for success.
    DWORD code = 99;
    GetExitCodeThread(thread, &code);
    EXPECT_EQ(code, 0u);
    zv7::win::SetThreadMessageHandler(nullptr);
    CloseHandle(thread);
    CloseHandle(worker.answered);
}

TEST(Pump, PeekRunsThePumpAndAWaitingGetMessageIsWokenThroughIt)
{
    std::atomic<DWORD> loopThread{0};
    RecordingPump pump;
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<int> peekRan{0};
    std::atomic<UINT> got{0};
    std::thread loop([&] {
        zv7::win::SetThreadMessagePump(&pump);
        MSG msg;
        // One peek must call ProcessPending once. The count is copied before GetMessageW, which
        // may call it again.
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
        peekRan = pump.processed.load();
        loopThread = GetCurrentThreadId();
        SetEvent(ready);
        if (GetMessageW(&msg, nullptr, 0, 0))
            got = msg.message;
        // Setting a pump returns the one installed before, so this also shows that the pump stayed
        // in place throughout.
        EXPECT_EQ(zv7::win::SetThreadMessagePump(nullptr), &pump);
    });
    ASSERT_EQ(WaitForSingleObject(ready, 5000), WAIT_OBJECT_0);
    // Posts only once GetMessage waits in the pump, however slow the machine.
    for (int i = 0; i < 1000 && pump.waits.load() == 0; ++i)
        Sleep(10);
    PostThreadMessageW(loopThread, WM_APP + 4, 0, 0);
    loop.join();
    EXPECT_EQ(peekRan, 1);
    EXPECT_EQ(got, WM_APP + 4u);
    EXPECT_GE(pump.waits.load(), 1) << "the waiting thread waited in the pump";
    EXPECT_GE(pump.wakes.load(), 1) << "the post woke the pump";
    CloseHandle(ready);
}

TEST(Pump, QueueTimeoutTellsThePumpWhenTheNextTimerIsDue)
{
    DrainQueue();
    // No timer is running, so there is no time at which the pump would have to return by itself.
    EXPECT_EQ(zv7::win::GetMessageQueueTimeout(), INFINITE);
    UINT_PTR id = SetTimer(nullptr, 0, 5000, nullptr);
    const DWORD left = zv7::win::GetMessageQueueTimeout();
    // The timer was set just now, so what is left lies above 0 and at most at its full 5000 ms.
    EXPECT_GT(left, 0u);
    EXPECT_LE(left, 5000u);
    KillTimer(nullptr, id);
}
