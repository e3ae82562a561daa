/*
 * Keeps a 64-bit millisecond count behind one mutex; Advance and Sleep move it, and timed waits
 * measure their limit against it while polling the real events. A test calls WaitForTimedWaiter
 * before Advance, so the waiter's deadline is already fixed by then.
 */
#include "servicebus/tests/support/FakeServicebusClock.h"

#include <chrono>
#include <optional>
#include <thread>

DWORD FakeServicebusClock::GetTickCount()
{
    std::lock_guard lock(m_mutex);
    return static_cast<DWORD>(m_now);
}

DWORD FakeServicebusClock::WaitForEvents(DWORD count, const HANDLE* events, DWORD milliseconds)
{
    std::unique_lock lock(m_mutex);
    std::optional<std::uint64_t> deadline;
    if (milliseconds != INFINITE) {
        // Fixed in 64 bits, under the same lock that counts the waiter: at 1000, a wait of 500
        // gets 1500 and ends once Advance(500) has run. A signalled event is checked first in the
        // loop, so it wins over a reached deadline.
        deadline = m_now + milliseconds;
        ++m_timedWaiters;
        m_changed.notify_all();
    }
    DWORD result = WAIT_TIMEOUT;
    for (;;) {
        lock.unlock();
        // A short real wait on the events, then a look at this clock's time.
        result = ::WaitForMultipleObjects(count, events, FALSE, 2);
        lock.lock();
        if (result != WAIT_TIMEOUT)
            break;
        if (deadline && m_now >= *deadline)
            break;
    }
    if (deadline)
        --m_timedWaiters;
    return result;
}

void FakeServicebusClock::Sleep(DWORD milliseconds)
{
    Advance(milliseconds);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
}

void FakeServicebusClock::Advance(DWORD milliseconds)
{
    std::lock_guard lock(m_mutex);
    m_now += milliseconds;
    m_changed.notify_all();
}

std::uint64_t FakeServicebusClock::Elapsed()
{
    std::lock_guard lock(m_mutex);
    return m_now - m_start;
}

bool FakeServicebusClock::WaitForTimedWaiter()
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::seconds(10), [this] { return m_timedWaiters > 0; });
}
