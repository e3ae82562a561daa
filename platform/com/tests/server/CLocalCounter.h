// The served counter object of the local-server tests (used in the server
// program and, for tests that serve from the test process, in the test).
#pragma once

#include "platform/com/tests/server/LocalCounter.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <unistd.h>

// Atomic because objects may be made and released on different threads. As an inline variable it
// is one counter for the whole program.
inline std::atomic<LONG> g_liveLocalCounters{0};
// Stays true after the object is gone, so a count of zero can be told apart as "none yet" or "all
// released".
inline std::atomic<bool> g_localCounterMade{false};

class CLocalCounter final : public zv7::com::ComObject<CLocalCounter, ILocalCounter> {
public:
    CLocalCounter()
    {
        // Counted before the flag is set, so whoever sees the flag will not read a zero that
        // merely precedes this object.
        ++g_liveLocalCounters;
        g_localCounterMade = true;
    }
    ~CLocalCounter() override { --g_liveLocalCounters; }

    HRESULT Next(LONG* value) override
    {
        *value = m_count++;
        return S_OK;
    }
    // The copy uses the stored length and so keeps embedded zeros. VariantCopy clears its target
    // first, so valueOut must arrive initialised.
    HRESULT Echo(BSTR text, VARIANT value, BSTR* textOut, VARIANT* valueOut) override
    {
        *textOut = text ? SysAllocStringLen(text, SysStringLen(text)) : nullptr;
        return VariantCopy(valueOut, &value);
    }
    // With two parties, the first call raises the count to 1 and waits; the second reaches 2,
    // resets it to 0, starts a new generation and wakes the first.
    HRESULT Meet(LONG parties) override
    {
        std::mutex& mutex = MeetMutex();
        static std::condition_variable met;
        LONG& inside = MeetInside();
        static LONG generation = 0;
        std::unique_lock lock(mutex);
        // The count cannot tell a waiter that its round is complete, as it is reset and may
        // already be rising for the next one. A changed generation can, and it also rules out
        // spurious wake-ups.
        const LONG mine = generation;
        if (++inside >= parties) {
            inside = 0;
            ++generation;
            met.notify_all();
            return S_OK;
        }
        if (met.wait_for(lock, std::chrono::seconds(30), [&] { return generation != mine; }))
            return S_OK;
        // The lock is held again here. A call that gives up must take itself out, or the next
        // round would count it as present.
        --inside;
        return E_FAIL;
    }
    HRESULT ProcessId(LONG* pid) override
    {
        *pid = static_cast<LONG>(::getpid());
        return S_OK;
    }
    HRESULT LiveObjects(LONG* count) override
    {
        *count = g_liveLocalCounters.load();
        return S_OK;
    }
    HRESULT WaitingToMeet(LONG* count) override
    {
        std::lock_guard lock(MeetMutex());
        *count = MeetInside();
        return S_OK;
    }

private:
    static std::mutex& MeetMutex()
    {
        static std::mutex mutex;
        return mutex;
    }
    // Shared by all objects of the process, like the mutex, so calls on different counters can
    // meet. Read or change it only with that mutex held.
    static LONG& MeetInside()
    {
        static LONG inside = 0;
        return inside;
    }

    std::atomic<LONG> m_count{0};
};
