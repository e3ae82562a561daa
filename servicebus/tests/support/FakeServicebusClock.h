// A service-bus clock whose time only moves when a test advances it, or
// when the queue pauses (Sleep moves it by the pause): the queue's two-minute
// expiry and its close time-outs run in a moment. Event waits still end at
// once when an event is signalled.
#pragma once

#include "servicebus/IServicebusClock.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>

class FakeServicebusClock : public IServicebusClock {
public:
    explicit FakeServicebusClock(DWORD start = 1000) : m_now(start) { }

    DWORD GetTickCount() override;
    DWORD WaitForEvents(DWORD count, const HANDLE* events, DWORD milliseconds) override;
    void Sleep(DWORD milliseconds) override;

    void Advance(DWORD milliseconds);
    // Time that has passed since construction.
    std::uint64_t Elapsed();
    // Blocks until some thread waits in WaitForEvents with a time limit, so
    // that an Advance afterwards is sure to reach its deadline (false after
    // 10 s of real time).
    bool WaitForTimedWaiter();

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::uint64_t m_now;
    std::uint64_t m_start = m_now;
    int m_timedWaiters = 0;
};
