/*
 * Builds critical sections, events, waits and sleep on the C++ standard library and the handle
 * functions of KernelObject.h. A critical section is a recursive mutex on the heap, held through
 * the caller's struct, so it must be initialised first and deleted last. An event is an object
 * behind a handle: SetEvent and ResetEvent find it and change it under SyncLock. Waits turn the
 * handles into objects first and leave the waiting to WaitOnObjects.
 */
#include "platform/win/Synch.h"

#include <mutex>
#include <thread>

#include "platform/win/KernelObject.h"
#include "platform/win/LastError.h"

namespace {

using zv7::win::detail::Clock;
using zv7::win::detail::ObjectPtr;
using zv7::win::detail::SyncLock;

// Has no lock of its own: m_signalled is a plain bool, and ChangeEvent holds SyncLock around Set
// and Reset.
class EventObject : public zv7::win::detail::WaitableObject {
public:
    EventObject(bool manualReset, bool signalled) : m_manualReset(manualReset), m_signalled(signalled) { }
    bool IsSignalled(Clock::time_point) const override { return m_signalled; }
    void Acquire() override
    {
        // Taking an auto-reset event uses it up, so the next wait needs another Set; a
        // manual-reset event stays signalled until Reset.
        if (!m_manualReset) {
            m_signalled = false;
        }
    }
    void Set()
    {
        m_signalled = true;
        WakeWaiters();
    }
    void Reset() { m_signalled = false; }

private:
    bool m_manualReset;
    bool m_signalled;
};

// The pointer is null before InitializeCriticalSection and after DeleteCriticalSection, so locking
// is allowed only between the two.
std::recursive_mutex* SectionMutex(LPCRITICAL_SECTION section)
{
    return static_cast<std::recursive_mutex*>(section->impl);
}

// Runs the change on the event under the lock; FALSE for a handle that is
// no event.
template <typename Change>
BOOL ChangeEvent(HANDLE handle, Change change)
{
    auto event = zv7::win::detail::LookupObject<EventObject>(handle);
    if (!event) {
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(SyncLock());
    change(*event);
    return TRUE;
}

}  // namespace

void InitializeCriticalSection(LPCRITICAL_SECTION section)
{
    // The section owns this mutex until DeleteCriticalSection, so the two calls must be paired.
    section->impl = new std::recursive_mutex;
}

BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION section, DWORD)
{
    // The spin count is ignored; the mutex decides how it waits.
    InitializeCriticalSection(section);
    return TRUE;
}

void EnterCriticalSection(LPCRITICAL_SECTION section)
{
    SectionMutex(section)->lock();
}

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section)
{
    return SectionMutex(section)->try_lock() ? TRUE : FALSE;
}

void LeaveCriticalSection(LPCRITICAL_SECTION section)
{
    // Must run on the owning thread, once for every successful enter; the mutex is free after the
    // last one.
    SectionMutex(section)->unlock();
}

void DeleteCriticalSection(LPCRITICAL_SECTION section)
{
    delete SectionMutex(section);
    // With the pointer null, a second delete does nothing.
    section->impl = nullptr;
}

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR)
{
    // Any nonzero BOOL counts as true, so 2 works like TRUE.
    return zv7::win::detail::InsertHandle(std::make_shared<EventObject>(manualReset != FALSE, initialState != FALSE));
}

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCSTR)
{
    // The name needs no conversion, because CreateEventW ignores it.
    return CreateEventW(attributes, manualReset, initialState, nullptr);
}

BOOL SetEvent(HANDLE event)
{
    return ChangeEvent(event, [](EventObject& e) { e.Set(); });
}

BOOL ResetEvent(HANDLE event)
{
    return ChangeEvent(event, [](EventObject& e) { e.Reset(); });
}

BOOL CloseHandle(HANDLE object)
{
    if (!zv7::win::detail::RemoveHandle(object)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds)
{
    return WaitForMultipleObjects(1, &object, FALSE, milliseconds);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL waitAll, DWORD milliseconds)
{
    // Checked before the lookup, so a null array is not read.
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || objects == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    std::vector<ObjectPtr> waited;
    if (!zv7::win::detail::LookupHandles(count, objects, &waited)) {
        return WAIT_FAILED;
    }
    return zv7::win::detail::WaitOnObjects(waited, waitAll != FALSE, milliseconds, nullptr);
}

void Sleep(DWORD milliseconds)
{
    if (milliseconds == 0) {
        std::this_thread::yield();
        return;
    }
    if (milliseconds == INFINITE) {
        // INFINITE taken as a number of milliseconds would end after about 49.7 days, hence the
        // endless loop.
        for (;;) {
            std::this_thread::sleep_for(std::chrono::hours(24));
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
