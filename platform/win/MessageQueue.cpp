/*
 * Keeps one thread's input and hands it out in a fixed order. Posted messages sit in a deque, quit
 * is a flag, and timer ticks are never stored: Take builds a WM_TIMER when it meets a due timer.
 * Post, PostQuit and SetTimer change the state and then call Changed to wake whoever waits, while
 * a waiter judges the queue through IsSignalled and NextDeadline. The caller must hold SyncLock()
 * around these calls, since nothing here locks.
 */
#include "platform/win/MessageQueue.h"

#include <algorithm>

#include "platform/win/Synch.h"
#include "platform/win/Time.h"

namespace zv7::win::detail {

namespace {

bool PassesFilter(HWND target, UINT message, HWND window, UINT first, UINT last)
{
    // The marker is not a real window, so it has to be tested before the plain comparison, which
    // would refuse every message.
    if (window == HWND_THREAD_ONLY) {
        if (target != nullptr) {
            return false;
        }
    } else if (window != nullptr && target != window) {
        return false;
    }
    if (first == 0 && last == 0) {
        return true;
    }
    // A last of 0 with a nonzero first is an ordinary bound that nothing meets: 5 to 0 refuses all
    // messages.
    return message >= first && message <= last;
}

}  // namespace

bool MessageQueue::IsSignalled(Clock::time_point now) const
{
    if (!m_posted.empty() || m_quit) {
        return true;
    }
    return std::any_of(m_timers.begin(), m_timers.end(), [now](const Timer& t) { return t.due <= now; });
}

std::optional<Clock::time_point> MessageQueue::NextDeadline() const
{
    std::optional<Clock::time_point> next;
    for (const Timer& timer : m_timers) {
        if (!next || timer.due < *next) {
            next = timer.due;
        }
    }
    return next;
}

void MessageQueue::Changed()
{
    // Both wakes are needed: a thread with a pump may be blocked in the pump's WaitForWork, which
    // only the pump's own Wake ends.
    WakeWaiters();
    if (m_pump != nullptr) {
        m_pump->Wake();
    }
}

bool MessageQueue::Post(const MSG& message)
{
    if (m_closed) {
        return false;
    }
    m_posted.push_back(message);
    Changed();
    return true;
}

void MessageQueue::PostQuit(int exitCode)
{
    // Quit is a flag and not a queued message, so a second call before it is taken only replaces
    // the exit code.
    m_quit = true;
    m_quitCode = exitCode;
    Changed();
}

bool MessageQueue::Take(MSG* message, HWND window, UINT first, UINT last, bool remove, Clock::time_point now)
{
    // Messages the filter refuses stay where they are, so their order is kept for a later call.
    for (auto it = m_posted.begin(); it != m_posted.end(); ++it) {
        if (PassesFilter(it->hwnd, it->message, window, first, last)) {
            *message = *it;
            if (remove) {
                m_posted.erase(it);
            }
            return true;
        }
    }
    // Quit counts as a thread message: a filter for one window, or a range such as 0x0100 to
    // 0x0109, leaves the flag set.
    if (m_quit && PassesFilter(nullptr, WM_QUIT, window, first, last)) {
        *message = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(m_quitCode), 0, GetTickCount(), POINT{0, 0}};
        if (remove) {
            m_quit = false;
        }
        return true;
    }
    Timer* earliest = nullptr;
    for (Timer& timer : m_timers) {
        if (timer.due <= now && PassesFilter(timer.window, WM_TIMER, window, first, last) &&
            (earliest == nullptr || timer.due < earliest->due)) {
            earliest = &timer;
        }
    }
    if (earliest == nullptr) {
        return false;
    }
    *message =
        MSG{earliest->window, WM_TIMER,   static_cast<WPARAM>(earliest->id), reinterpret_cast<LPARAM>(earliest->proc),
            GetTickCount(),   POINT{0, 0}};
    if (remove) {
        // The next tick counts from now and not from the missed due time, so late ticks are not
        // made up: a 100 ms timer due at 1000 and taken at 1350 is next due at 1450.
        earliest->due = now + std::chrono::milliseconds(earliest->elapse);
    }
    return true;
}

UINT_PTR MessageQueue::SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC proc)
{
    elapse = std::clamp(elapse, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
    auto existing = std::find_if(m_timers.begin(), m_timers.end(), [&](const Timer& t) {
        // Without a window, id 0 matches no timer and so asks for a new one.
        return t.window == window && t.id == id && (window != nullptr || id != 0);
    });
    const Clock::time_point due = Clock::now() + std::chrono::milliseconds(elapse);
    if (existing != m_timers.end()) {
        existing->elapse = elapse;
        existing->proc = proc;
        existing->due = due;
    } else {
        if (window == nullptr) {
            do {
                // The caller's id is dropped here. The counter skips ids in use by thread timers,
                // and 0, which callers of the global SetTimer read as failure.
                id = m_nextThreadTimerId++;
            } while (id == 0 || std::any_of(m_timers.begin(), m_timers.end(),
                                            [id](const Timer& t) { return t.window == nullptr && t.id == id; }));
        }
        m_timers.push_back(Timer{window, id, elapse, proc, due});
    }
    // The new due time may be earlier than the one a waiter is sleeping towards.
    Changed();
    return id;
}

bool MessageQueue::KillTimer(HWND window, UINT_PTR id)
{
    auto it = std::find_if(m_timers.begin(), m_timers.end(),
                           [&](const Timer& t) { return t.window == window && t.id == id; });
    if (it == m_timers.end()) {
        return false;
    }
    // No wake is needed, because removing a timer cannot give the queue input.
    m_timers.erase(it);
    return true;
}

void MessageQueue::RemoveWindowTimers(HWND window)
{
    m_timers.erase(
        std::remove_if(m_timers.begin(), m_timers.end(), [window](const Timer& t) { return t.window == window; }),
        m_timers.end());
}

void MessageQueue::Close()
{
    // The flag is not cleared again, so a poster that still holds the queue gets false from Post.
    m_closed = true;
    m_posted.clear();
    m_timers.clear();
    m_quit = false;
    m_pump = nullptr;
}

}  // namespace zv7::win::detail
