#include "platform/win/KernelObject.h"

#include <algorithm>
#include <unordered_map>

#include "platform/win/MessagePump.h"
#include "platform/win/Synch.h"

namespace zv7::win::detail {

std::mutex& SyncLock() {
  static std::mutex* lock = new std::mutex;  // never destroyed: threads may outlive statics
  return *lock;
}

void Waiter::Wake() {
  if (pump != nullptr) {
    pump->Wake();
  } else {
    cv.notify_all();
  }
}

void WaitableObject::AddWaiter(Waiter* waiter) { m_waiters.push_back(waiter); }

void WaitableObject::RemoveWaiter(Waiter* waiter) {
  auto it = std::find(m_waiters.begin(), m_waiters.end(), waiter);
  if (it != m_waiters.end()) {
    m_waiters.erase(it);
  }
}

void WaitableObject::WakeWaiters() {
  for (Waiter* waiter : m_waiters) {
    waiter->Wake();
  }
}

void ExitObject::End(DWORD exitCode) {
  std::lock_guard<std::mutex> lock(SyncLock());
  m_exitCode = exitCode;
  m_ended = true;
  WakeWaiters();
}

namespace {

struct HandleTable {
  std::mutex lock;
  std::unordered_map<std::uintptr_t, ObjectPtr> objects;
  std::uintptr_t next = 0x100;
};

HandleTable& Handles() {
  static HandleTable* table = new HandleTable;  // never destroyed: threads may outlive statics
  return *table;
}

// Removes the waiter from every object when the wait ends, also by an
// exception out of a pump.
class WaiterRegistration {
 public:
  WaiterRegistration(std::unique_lock<std::mutex>& lock, Waiter& waiter, const std::vector<ObjectPtr>& objects)
      : m_lock(lock), m_waiter(waiter), m_objects(objects) {}
  WaiterRegistration(const WaiterRegistration&) = delete;
  WaiterRegistration& operator=(const WaiterRegistration&) = delete;
  ~WaiterRegistration() {
    if (!m_registered) {
      return;
    }
    if (!m_lock.owns_lock()) {
      m_lock.lock();
    }
    for (const ObjectPtr& object : m_objects) {
      object->RemoveWaiter(&m_waiter);
    }
  }
  void Register() {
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

DWORD MillisecondsUntil(Clock::time_point deadline, Clock::time_point now) {
  if (deadline <= now) {
    return 0;
  }
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
  return ms >= static_cast<long long>(INFINITE) ? INFINITE - 1 : static_cast<DWORD>(ms);
}

}  // namespace

HANDLE InsertHandle(ObjectPtr object) {
  HandleTable& table = Handles();
  std::lock_guard<std::mutex> lock(table.lock);
  std::uintptr_t value = table.next;
  table.next += 4;
  table.objects.emplace(value, std::move(object));
  return reinterpret_cast<HANDLE>(value);
}

ObjectPtr LookupHandle(HANDLE handle) {
  HandleTable& table = Handles();
  std::lock_guard<std::mutex> lock(table.lock);
  auto it = table.objects.find(reinterpret_cast<std::uintptr_t>(handle));
  return it == table.objects.end() ? nullptr : it->second;
}

bool RemoveHandle(HANDLE handle) {
  ObjectPtr removed;  // destroyed outside the table lock
  HandleTable& table = Handles();
  std::lock_guard<std::mutex> lock(table.lock);
  auto it = table.objects.find(reinterpret_cast<std::uintptr_t>(handle));
  if (it == table.objects.end()) {
    return false;
  }
  removed = std::move(it->second);
  table.objects.erase(it);
  return true;
}

DWORD WaitOnObjects(const std::vector<ObjectPtr>& waited, bool waitAll, DWORD milliseconds,
                    IMessagePump* pump, const ObjectPtr& extra) {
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
  WaiterRegistration registration(lock, waiter, objects);
  for (;;) {
    const Clock::time_point now = Clock::now();
    if (waitAll) {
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
    if (limit && now >= *limit) {
      return WAIT_TIMEOUT;
    }
    registration.Register();
    std::optional<Clock::time_point> deadline = limit;
    for (const ObjectPtr& object : objects) {
      std::optional<Clock::time_point> own = object->NextDeadline();
      if (own && (!deadline || *own < *deadline)) {
        deadline = own;
      }
    }
    if (pump != nullptr) {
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
