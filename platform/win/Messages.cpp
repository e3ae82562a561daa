/*
 * Implements the message calls on top of one MessageQueue per thread and a process-wide table of
 * windows. A post finds the target's queue through QueueOf or FindQueue and adds to it under
 * SyncLock(); the owning thread takes the message with GetMessageW or PeekMessageW and passes it
 * to DispatchMessageW, which picks the procedure or handler. Pumps, window procedures and handlers
 * run with SyncLock() released, because they may call back into these functions and the mutex is
 * not recursive.
 */
#include "platform/win/Messages.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "platform/win/LastError.h"
#include "platform/win/MessageQueue.h"
#include "platform/win/ObjectTable.h"
#include "platform/win/Synch.h"
#include "platform/win/Time.h"
#include "platform/win/ThreadRegistry.h"
#include "platform/win/Threads.h"

using zv7::win::detail::Clock;
using zv7::win::detail::CurrentQueue;
using zv7::win::detail::MessageQueue;
using zv7::win::detail::ObjectPtr;
using zv7::win::detail::SyncLock;

namespace {

// A window as other threads see it. The weak queue pointer lets a window outlive its thread
// without keeping that thread's queue alive, and the user data is atomic because it is read and
// written without SyncLock().
struct WindowObject {
    DWORD threadId;
    WNDPROC proc;
    std::atomic<LONG_PTR> userData;
    std::weak_ptr<MessageQueue> queue;
};

zv7::win::detail::ObjectTable<WindowObject>& Windows()
{
    // Leaving the table allocated lets threads that still run during process exit look up windows.
    static auto* table = new zv7::win::detail::ObjectTable<WindowObject>(0x10000, 0x10);  // never destroyed
    return *table;
}

// The returned pointer keeps the object alive while the caller uses it, even if another thread
// destroys the window meanwhile.
std::shared_ptr<WindowObject> FindWindow(HWND window)
{
    return Windows().Find(reinterpret_cast<std::uintptr_t>(window));
}

bool ValidFilter(HWND window)
{
    if (window == nullptr || window == HWND_THREAD_ONLY || FindWindow(window)) {
        return true;
    }
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
}

// The queue of the window's thread, or the calling thread's for no window;
// null (ERROR_INVALID_WINDOW_HANDLE) for an unknown window or ended thread.
std::shared_ptr<MessageQueue> QueueOf(HWND window)
{
    if (window == nullptr) {
        return CurrentQueue();
    }
    std::shared_ptr<WindowObject> target = FindWindow(window);
    // The lock gives null once the window's thread has ended and its queue is gone, which is then
    // reported like an unknown window.
    std::shared_ptr<MessageQueue> queue = target ? target->queue.lock() : nullptr;
    if (!queue) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    }
    return queue;
}

// The user data of a window; 0 for an unknown window or another index.
template <typename Access>
LONG_PTR AccessUserData(HWND window, int index, Access access)
{
    std::shared_ptr<WindowObject> target = FindWindow(window);
    if (!target || index != GWLP_USERDATA) {
        // A window that exists means the index was at fault; otherwise the handle was.
        SetLastError(target ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return access(target->userData);
}

// Points at the handler kept inside SetThreadMessageHandler; null until that function first runs
// on this thread.
thread_local zv7::win::ThreadMessageHandler* t_handler = nullptr;

bool PostTo(const std::shared_ptr<MessageQueue>& queue, HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // A null queue is the lookup's failure passed through, so callers can nest the lookup in the
    // call and test one result.
    if (!queue) {
        return false;
    }
    std::lock_guard<std::mutex> lock(SyncLock());
    // The time stamp is that of posting, not of taking. Post itself refuses when the queue was
    // closed after the lookup.
    return queue->Post(MSG{window, message, wParam, lParam, GetTickCount(), POINT{0, 0}});
}

}  // namespace

BOOL GetMessageW(LPMSG message, HWND window, UINT first, UINT last)
{
    if (message == nullptr || !ValidFilter(window)) {
        // This is nonzero like TRUE, so a loop that tests only for truth does not end on it.
        return -1;
    }
    std::shared_ptr<MessageQueue> queue = CurrentQueue();
    for (;;) {
        zv7::win::IMessagePump* pump;
        bool waiting;
        {
            std::lock_guard<std::mutex> lock(SyncLock());
            // Taking the message and reading the pump and signal state share one lock, so they
            // describe the same moment.
            if (queue->Take(message, window, first, last, true, Clock::now())) {
                // The test is on the message number, so a WM_QUIT that was posted as a plain
                // message also gives FALSE.
                return message->message == WM_QUIT ? FALSE : TRUE;
            }
            pump = queue->Pump();
            waiting = queue->IsSignalled(Clock::now());
        }
        // A wait for input would end at once here, since the queue stays signalled by the refused
        // message, and the loop would spin. Looking again every 10 ms avoids that.
        if (waiting) {
            // Input is there but the filter refuses it: look again shortly.
            if (pump != nullptr) {
                pump->ProcessPending();
                pump->WaitForWork(10);
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        } else {
            // The result is not needed: whatever ended the wait, the loop tries Take again.
            zv7::win::detail::WaitOnObjects({}, false, INFINITE, pump, queue);
        }
    }
}

BOOL PeekMessageW(LPMSG message, HWND window, UINT first, UINT last, UINT removeFlags)
{
    if (message == nullptr || !ValidFilter(window)) {
        return FALSE;
    }
    std::shared_ptr<MessageQueue> queue = CurrentQueue();
    zv7::win::IMessagePump* pump;
    {
        std::lock_guard<std::mutex> lock(SyncLock());
        pump = queue->Pump();
    }
    if (pump != nullptr) {
        // Runs before Take so that messages posted by the pump's events are seen by this same
        // call. The lock is taken twice because the pump must run without it.
        pump->ProcessPending();
    }
    std::lock_guard<std::mutex> lock(SyncLock());
    // Only the PM_REMOVE bit counts; PM_NOYIELD changes nothing.
    return queue->Take(message, window, first, last, (removeFlags & PM_REMOVE) != 0, Clock::now()) ? TRUE : FALSE;
}

BOOL TranslateMessage(const MSG*)
{
    return FALSE;
}

LRESULT DispatchMessageW(const MSG* message)
{
    if (message == nullptr) {
        return 0;
    }
    // Tested before the window, because a thread timer has no window and would otherwise go to the
    // thread's handler.
    if (message->message == WM_TIMER && message->lParam != 0) {
        auto proc = reinterpret_cast<TIMERPROC>(message->lParam);
        proc(message->hwnd, WM_TIMER, static_cast<UINT_PTR>(message->wParam), GetTickCount());
        return 0;
    }
    if (message->hwnd == nullptr) {
        // The pointer can be set while the function is empty, after a handler was removed, and
        // calling an empty std::function throws.
        if (t_handler != nullptr && *t_handler) {
            zv7::win::ThreadMessageHandler handler = *t_handler;  // may replace itself
            return handler(*message);
        }
        return 0;
    }
    std::shared_ptr<WindowObject> target = FindWindow(message->hwnd);
    // A window may be destroyed between posting and dispatch; its leftover messages are dropped
    // here with result 0.
    if (!target || target->proc == nullptr) {
        return 0;
    }
    return target->proc(message->hwnd, message->message, message->wParam, message->lParam);
}

BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!PostTo(QueueOf(window), window, message, wParam, lParam)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return TRUE;
}

BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!PostTo(zv7::win::detail::FindQueue(threadId), nullptr, message, wParam, lParam)) {
        // Covers both a thread id without a queue and a queue that was closed before the post.
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    return TRUE;
}

void PostQuitMessage(int exitCode)
{
    std::shared_ptr<MessageQueue> queue = CurrentQueue();
    std::lock_guard<std::mutex> lock(SyncLock());
    queue->PostQuit(exitCode);
}

BOOL WaitMessage()
{
    std::shared_ptr<MessageQueue> queue = CurrentQueue();
    zv7::win::IMessagePump* pump;
    {
        std::lock_guard<std::mutex> lock(SyncLock());
        pump = queue->Pump();
    }
    // With no objects and no time limit, the queue is the only thing left to wait for.
    zv7::win::detail::WaitOnObjects({}, false, INFINITE, pump, queue);
    return TRUE;
}

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC proc)
{
    // For a window of another thread the timer lands in that thread's queue, and WM_TIMER appears
    // there and not on the caller's thread.
    std::shared_ptr<MessageQueue> queue = QueueOf(window);
    if (!queue) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(SyncLock());
    return queue->SetTimer(window, id, elapse, proc);
}

BOOL KillTimer(HWND window, UINT_PTR id)
{
    std::shared_ptr<MessageQueue> queue = QueueOf(window);
    if (!queue) {
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(SyncLock());
    return queue->KillTimer(window, id) ? TRUE : FALSE;
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds, DWORD wakeMask)
{
    return MsgWaitForMultipleObjectsEx(count, handles, milliseconds, wakeMask, waitAll ? MWMO_WAITALL : 0);
}

DWORD MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, DWORD milliseconds, DWORD, DWORD flags)
{
    // One place is kept free for the queue, whose result is WAIT_OBJECT_0 + count: with 2 handles,
    // WAIT_OBJECT_0 + 2 means input. A null array is accepted only with count 0.
    if (count > MAXIMUM_WAIT_OBJECTS - 1 || (count > 0 && handles == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    std::vector<ObjectPtr> objects;
    if (!zv7::win::detail::LookupHandles(count, handles, &objects)) {
        return WAIT_FAILED;
    }
    std::shared_ptr<MessageQueue> queue = CurrentQueue();
    zv7::win::IMessagePump* pump;
    {
        std::lock_guard<std::mutex> lock(SyncLock());
        pump = queue->Pump();
    }
    // Of the flags only MWMO_WAITALL is examined.
    return zv7::win::detail::WaitOnObjects(objects, (flags & MWMO_WAITALL) != 0, milliseconds, pump, queue);
}

BOOL DestroyWindow(HWND window)
{
    std::shared_ptr<WindowObject> target = FindWindow(window);
    if (!target) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (target->proc != nullptr) {
        // The procedure is called directly and while the window is still in the table, so it can
        // still read its user data through the handle.
        target->proc(window, WM_DESTROY, 0, 0);
    }
    Windows().Remove(reinterpret_cast<std::uintptr_t>(window));
    if (std::shared_ptr<MessageQueue> queue = target->queue.lock()) {
        std::lock_guard<std::mutex> lock(SyncLock());
        // Comes after WM_DESTROY so that a timer set by the procedure during that call goes too.
        // Messages already posted to the window stay in the queue.
        queue->RemoveWindowTimers(window);
    }
    return TRUE;
}

BOOL IsWindow(HWND window)
{
    return FindWindow(window) ? TRUE : FALSE;
}

LONG_PTR GetWindowLongPtrW(HWND window, int index)
{
    return AccessUserData(window, index, [](std::atomic<LONG_PTR>& data) { return data.load(); });
}

LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value)
{
    // The exchange swaps and gives the old value in one step, so two threads setting at once each
    // get a distinct predecessor.
    return AccessUserData(window, index, [value](std::atomic<LONG_PTR>& data) { return data.exchange(value); });
}

DWORD GetWindowThreadProcessId(HWND window, LPDWORD processId)
{
    std::shared_ptr<WindowObject> target = FindWindow(window);
    if (!target) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (processId != nullptr) {
        *processId = GetCurrentProcessId();
    }
    return target->threadId;
}

namespace zv7::win {

HWND CreateMessageWindow(WNDPROC proc, LONG_PTR userData)
{
    auto window = std::make_shared<WindowObject>();
    window->threadId = GetCurrentThreadId();
    window->proc = proc;
    window->userData = userData;
    window->queue = CurrentQueue();
    // Inserted last, because other threads can find the window as soon as it is in the table.
    return reinterpret_cast<HWND>(Windows().Insert(std::move(window)));
}

ThreadMessageHandler SetThreadMessageHandler(ThreadMessageHandler handler)
{
    static thread_local ThreadMessageHandler current;
    ThreadMessageHandler previous = std::move(current);
    current = std::move(handler);
    // Both variables belong to the same thread, so the pointer stays valid across later
    // replacements.
    t_handler = &current;
    return previous;
}

IMessagePump* SetThreadMessagePump(IMessagePump* pump)
{
    std::shared_ptr<MessageQueue> queue = CurrentQueue();
    // Other threads read the pump pointer under this lock when they post, so it must not change
    // without it.
    std::lock_guard<std::mutex> lock(SyncLock());
    IMessagePump* previous = queue->Pump();
    queue->SetPump(pump);
    return previous;
}

IMessagePump* GetThreadMessagePump()
{
    std::shared_ptr<MessageQueue> queue = CurrentQueue();
    std::lock_guard<std::mutex> lock(SyncLock());
    return queue->Pump();
}

DWORD GetMessageQueueTimeout()
{
    std::shared_ptr<MessageQueue> queue = CurrentQueue();
    std::lock_guard<std::mutex> lock(SyncLock());
    std::optional<Clock::time_point> next = queue->NextDeadline();
    return next ? zv7::win::detail::MillisecondsUntil(*next, Clock::now()) : INFINITE;
}

}  // namespace zv7::win
