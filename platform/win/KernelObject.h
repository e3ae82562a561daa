// Private to platform/win: the waitable objects behind handles (events,
// threads, processes) and the machinery that waits on them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/win/WinTypes.h"

namespace zv7::win {
class IMessagePump;
}

namespace zv7::win::detail {

using Clock = std::chrono::steady_clock;

// The one lock over the state of every waitable object and message queue.
// One lock lets a wait on several objects test and take them in one step
// (wait-all, auto-reset) without lock ordering between objects.
std::mutex& SyncLock();

// A thread inside a wait; woken whenever one of the objects it waits on
// changes. A waiter with a pump is woken through the pump.
struct Waiter {
    std::condition_variable cv;
    IMessagePump* pump = nullptr;
    void Wake();
};

class WaitableObject {
public:
    WaitableObject() = default;
    WaitableObject(const WaitableObject&) = delete;
    WaitableObject& operator=(const WaitableObject&) = delete;
    virtual ~WaitableObject() = default;

    // Everything below runs under SyncLock().
    virtual bool IsSignalled(Clock::time_point now) const = 0;
    // Called when a wait is satisfied by this object (auto-reset events reset).
    virtual void Acquire() { }
    // The moment the object becomes signalled by itself (a message-queue timer).
    virtual std::optional<Clock::time_point> NextDeadline() const { return std::nullopt; }

    void AddWaiter(Waiter* waiter);
    void RemoveWaiter(Waiter* waiter);

protected:
    void WakeWaiters();

private:
    std::vector<Waiter*> m_waiters;
};

using ObjectPtr = std::shared_ptr<WaitableObject>;

// Handle table: handles are small numbers, so a stale or foreign handle is
// refused instead of being followed.
HANDLE InsertHandle(ObjectPtr object);
ObjectPtr LookupHandle(HANDLE handle);
bool RemoveHandle(HANDLE handle);
// The objects of the handles; false (last error ERROR_INVALID_HANDLE) when
// one handle is not valid.
bool LookupHandles(DWORD count, const HANDLE* handles, std::vector<ObjectPtr>* objects);
// The object of a handle when it is of type T; null (last error
// ERROR_INVALID_HANDLE) otherwise.
void SetInvalidHandleError();
template <typename T>
std::shared_ptr<T> LookupObject(HANDLE handle)
{
    auto object = std::dynamic_pointer_cast<T>(LookupHandle(handle));
    if (!object) {
        SetInvalidHandleError();
    }
    return object;
}

// The exit code of a thread or process handle (T its object type).
template <typename T>
BOOL GetExitCodeOf(HANDLE handle, LPDWORD exitCode)
{
    auto object = LookupObject<T>(handle);
    if (!object || exitCode == nullptr) {
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(SyncLock());
    *exitCode = object->ExitCode();
    return TRUE;
}

// Whole milliseconds from now until the deadline, rounded up; 0 when it has
// passed.
DWORD MillisecondsUntil(Clock::time_point deadline, Clock::time_point now);

// Waits until one (or, with waitAll, every) object is signalled, the extra
// object (a message queue, may be null) is signalled, or the time runs out.
// Gives the index of the object that ended the wait (0 for wait-all,
// objects.size() for the extra object) or WAIT_TIMEOUT. With a pump, the
// pump runs while the thread waits.
DWORD WaitOnObjects(const std::vector<ObjectPtr>& objects, bool waitAll, DWORD milliseconds, IMessagePump* pump,
                    const ObjectPtr& extra = nullptr);

// Objects signalled when their thread or process ends, with an exit code.
class ExitObject : public WaitableObject {
public:
    bool IsSignalled(Clock::time_point) const override { return m_ended; }
    // Under SyncLock().
    DWORD ExitCode() const { return m_ended ? m_exitCode : 259 /* STILL_ACTIVE */; }
    // Takes SyncLock() itself.
    void End(DWORD exitCode);

private:
    bool m_ended = false;
    DWORD m_exitCode = 0;
};

}  // namespace zv7::win::detail
