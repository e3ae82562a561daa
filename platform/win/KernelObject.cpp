/*
 * Lets threads sleep until the objects behind handles change. WaitOnObjects tests its objects, and
 * if none ends the wait it adds its Waiter to each and sleeps on a condition variable or in a
 * message pump. A change, such as ExitObject::End, wakes the waiters, and each then tests
 * everything again. SyncLock covers the object state, the waiter lists and these tests.
 */
#include "platform/win/KernelObject.h"

#include <algorithm>

#include "platform/win/LastError.h"
#include "platform/win/MessagePump.h"
#include "platform/win/ObjectTable.h"
#include "platform/win/Synch.h"

namespace zv7::win::detail {

std::mutex& SyncLock()
{
    static std::mutex* lock = new std::mutex;  // never destroyed: threads may outlive statics
    return *lock;
}

void Waiter::Wake()
{
    if (pump != nullptr) {
        pump->Wake();
    } else {
        cv.notify_all();
    }
}

void WaitableObject::AddWaiter(Waiter* waiter)
{
    m_waiters.push_back(waiter);
}

void WaitableObject::RemoveWaiter(Waiter* waiter)
{
    auto it = std::find(m_waiters.begin(), m_waiters.end(), waiter);
    if (it != m_waiters.end()) {
        m_waiters.erase(it);
    }
}

// The waiters live on the stacks of waiting threads; the caller holds SyncLock, so none can leave
// its wait and vanish during the loop.
void WaitableObject::WakeWaiters()
{
    for (Waiter* waiter : m_waiters) {
        waiter->Wake();
    }
}

void ExitObject::End(DWORD exitCode)
{
    std::lock_guard<std::mutex> lock(SyncLock());
    m_exitCode = exitCode;
    m_ended = true;
    WakeWaiters();
}

namespace {

ObjectTable<WaitableObject>& Handles()
{
    static auto* table = new ObjectTable<WaitableObject>(0x100, 4);  // never destroyed: threads may outlive statics
    return *table;
}

// Removes the waiter from every object when the wait ends, also by an
// exception out of a pump.
class WaiterRegistration {
public:
    WaiterRegistration(std::unique_lock<std::mutex>& lock, Waiter& waiter, const std::vector<ObjectPtr>& objects)
        : m_lock(lock), m_waiter(waiter), m_objects(objects)
    {
    }
    WaiterRegistration(const WaiterRegistration&) = delete;
    WaiterRegistration& operator=(const WaiterRegistration&) = delete;
    ~WaiterRegistration()
    {
        if (!m_registered) {
            return;
        }
        // A pump runs without the lock, so an exception out of it arrives here unlocked.
        if (!m_lock.owns_lock()) {
            m_lock.lock();
        }
        for (const ObjectPtr& object : m_objects) {
            object->RemoveWaiter(&m_waiter);
        }
    }
    void Register()
    {
        if (m_registered) {
            return;
        }
        for (const ObjectPtr& object : m_objects) {
            object->AddWaiter(&m_waiter);
        }
        m_registered = true;
    }

private:
    std::unique_lock<std::mutex>& m_lock;
    Waiter& m_waiter;
    const std::vector<ObjectPtr>& m_objects;
    bool m_registered = false;
};

}  // namespace

DWORD MillisecondsUntil(Clock::time_point deadline, Clock::time_point now)
{
    if (deadline <= now) {
        return 0;
    }
    // Rounding up, such as 1.2 ms to 2, keeps a sleeper from waking just before the deadline and
    // spinning. The cap is INFINITE - 1 because INFINITE would mean a wait without end.
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
    return ms >= static_cast<long long>(INFINITE) ? INFINITE - 1 : static_cast<DWORD>(ms);
}

void SetInvalidHandleError()
{
    SetLastError(ERROR_INVALID_HANDLE);
}

bool LookupHandles(DWORD count, const HANDLE* handles, std::vector<ObjectPtr>* objects)
{
    objects->clear();
    objects->reserve(count);
    for (DWORD i = 0; i < count; ++i) {
        ObjectPtr object = LookupHandle(handles[i]);
        if (!object) {
            SetInvalidHandleError();
            return false;
        }
        objects->push_back(std::move(object));
    }
    return true;
}

HANDLE InsertHandle(ObjectPtr object)
{
    return reinterpret_cast<HANDLE>(Handles().Insert(std::move(object)));
}

ObjectPtr LookupHandle(HANDLE handle)
{
    return Handles().Find(reinterpret_cast<std::uintptr_t>(handle));
}

bool RemoveHandle(HANDLE handle)
{
    return Handles().Remove(reinterpret_cast<std::uintptr_t>(handle)) != nullptr;
}

DWORD WaitOnObjects(const std::vector<ObjectPtr>& waited, bool waitAll, DWORD milliseconds, IMessagePump* pump,
                    const ObjectPtr& extra)
{
    // The copies keep the objects alive even if their handles are removed during the wait. The
    // extra object comes last: beside three waited objects it has index 3.
    std::vector<ObjectPtr> objects = waited;
    if (extra) {
        objects.push_back(extra);
    }
    const std::size_t count = waited.size();
    const Clock::time_point start = Clock::now();
    std::optional<Clock::time_point> limit;
    if (milliseconds != INFINITE) {
        limit = start + std::chrono::milliseconds(milliseconds);
    }
    Waiter waiter;
    waiter.pump = pump;
    std::unique_lock<std::mutex> lock(SyncLock());
    // Declared after the lock, the waiter and the list, so that it is destroyed before them.
    WaiterRegistration registration(lock, waiter, objects);
    for (;;) {
        const Clock::time_point now = Clock::now();
        if (waitAll) {
            // Nothing is taken until all are signalled, so a wait that goes on consumes no
            // auto-reset event. With no objects, only extra or the time limit ends the wait.
            bool all = count > 0;
            for (std::size_t i = 0; i < count; ++i) {
                all = all && objects[i]->IsSignalled(now);
            }
            if (all) {
                for (std::size_t i = 0; i < count; ++i) {
                    objects[i]->Acquire();
                }
                return WAIT_OBJECT_0;
            }
            if (extra && extra->IsSignalled(now)) {
                extra->Acquire();
                return WAIT_OBJECT_0 + static_cast<DWORD>(count);
            }
        } else {
            for (std::size_t i = 0; i < objects.size(); ++i) {
                if (objects[i]->IsSignalled(now)) {
                    objects[i]->Acquire();
                    return WAIT_OBJECT_0 + static_cast<DWORD>(i);
                }
            }
        }
        // Tested after the objects, so a timeout of 0 still takes a signalled one.
        if (limit && now >= *limit) {
            return WAIT_TIMEOUT;
        }
        // Done while the lock is still held, so a change after the tests above finds the waiter.
        registration.Register();
        // The sleep lasts until the earliest moment: with the limit in 500 ms and an object's own
        // deadline in 200 ms it is 200 ms, after which the loop tests again.
        std::optional<Clock::time_point> deadline = limit;
        for (const ObjectPtr& object : objects) {
            std::optional<Clock::time_point> own = object->NextDeadline();
            if (own && (!deadline || *own < *deadline)) {
                deadline = own;
            }
        }
        if (pump != nullptr) {
            // The mutex is not recursive, and code run by the pump may need it, for instance to
            // end an object.
            lock.unlock();
            pump->ProcessPending();
            pump->WaitForWork(deadline ? MillisecondsUntil(*deadline, Clock::now()) : INFINITE);
            lock.lock();
        } else if (deadline) {
            waiter.cv.wait_until(lock, *deadline);
        } else {
            waiter.cv.wait(lock);
        }
    }
}

}  // namespace zv7::win::detail
