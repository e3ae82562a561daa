// Private to platform/win: one thread's queue of posted messages, its quit
// flag and its timers.
#pragma once

#include <deque>
#include <vector>

#include "platform/win/KernelObject.h"
#include "platform/win/Messages.h"

namespace zv7::win::detail {

class MessageQueue : public WaitableObject {
public:
    explicit MessageQueue(DWORD threadId) : m_threadId(threadId) { }

    // Everything below runs under SyncLock().
    // Signalled while the queue holds input: a posted message, the quit flag
    // or a due timer.
    bool IsSignalled(Clock::time_point now) const override;
    std::optional<Clock::time_point> NextDeadline() const override;

    DWORD ThreadId() const { return m_threadId; }
    bool Post(const MSG& message);
    void PostQuit(int exitCode);
    // Takes (or, without remove, copies) the first message that passes the
    // filter: posted messages first, then the quit message, then the earliest
    // due timer.
    bool Take(MSG* message, HWND window, UINT first, UINT last, bool remove, Clock::time_point now);
    UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC proc);
    bool KillTimer(HWND window, UINT_PTR id);
    void RemoveWindowTimers(HWND window);
    void SetPump(IMessagePump* pump) { m_pump = pump; }
    IMessagePump* Pump() const { return m_pump; }
    void Close();

private:
    struct Timer {
        HWND window;
        UINT_PTR id;
        UINT elapse;
        TIMERPROC proc;
        Clock::time_point due;
    };
    void Changed();

    DWORD m_threadId;
    bool m_closed = false;
    std::deque<MSG> m_posted;
    bool m_quit = false;
    int m_quitCode = 0;
    std::vector<Timer> m_timers;
    UINT_PTR m_nextThreadTimerId = 0x7F00;
    IMessagePump* m_pump = nullptr;
};

}  // namespace zv7::win::detail
