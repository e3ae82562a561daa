#include "platform/win/Messages.h"

#include <chrono>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "platform/win/LastError.h"
#include "platform/win/MessageQueue.h"
#include "platform/win/Synch.h"
#include "platform/win/ThreadRegistry.h"
#include "platform/win/Threads.h"

using zv7::win::detail::Clock;
using zv7::win::detail::CurrentQueue;
using zv7::win::detail::MessageQueue;
using zv7::win::detail::ObjectPtr;
using zv7::win::detail::SyncLock;

namespace {

struct WindowObject {
  DWORD threadId;
  WNDPROC proc;
  LONG_PTR userData;
  std::weak_ptr<MessageQueue> queue;
};

struct WindowTable {
  std::mutex lock;
  std::unordered_map<std::uintptr_t, std::shared_ptr<WindowObject>> windows;
  std::uintptr_t next = 0x10000;
};

WindowTable& Windows() {
  static WindowTable* table = new WindowTable;  // never destroyed: threads may outlive statics
  return *table;
}

std::shared_ptr<WindowObject> FindWindow(HWND window) {
  WindowTable& table = Windows();
  std::lock_guard<std::mutex> lock(table.lock);
  auto it = table.windows.find(reinterpret_cast<std::uintptr_t>(window));
  return it == table.windows.end() ? nullptr : it->second;
}

bool ValidFilter(HWND window) {
  if (window == nullptr || window == HWND_THREAD_ONLY || FindWindow(window)) {
    return true;
  }
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return false;
}

thread_local zv7::win::ThreadMessageHandler* t_handler = nullptr;

DWORD TickCount() {
  return static_cast<DWORD>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count());
}

bool PostTo(const std::shared_ptr<MessageQueue>& queue, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!queue) {
    return false;
  }
  std::lock_guard<std::mutex> lock(SyncLock());
  return queue->Post(MSG{window, message, wParam, lParam, TickCount(), POINT{0, 0}});
}

}  // namespace

BOOL GetMessageW(LPMSG message, HWND window, UINT first, UINT last) {
  if (message == nullptr || !ValidFilter(window)) {
    return -1;
  }
  std::shared_ptr<MessageQueue> queue = CurrentQueue();
  for (;;) {
    zv7::win::IMessagePump* pump;
    bool waiting;
    {
      std::lock_guard<std::mutex> lock(SyncLock());
      if (queue->Take(message, window, first, last, true, Clock::now())) {
        return message->message == WM_QUIT ? FALSE : TRUE;
      }
      pump = queue->Pump();
      waiting = queue->IsSignalled(Clock::now());
    }
    if (waiting) {
      // Input is there but the filter refuses it: look again shortly.
      if (pump != nullptr) {
        pump->ProcessPending();
        pump->WaitForWork(10);
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    } else {
      zv7::win::detail::WaitOnObjects({}, false, INFINITE, pump, queue);
    }
  }
}

BOOL PeekMessageW(LPMSG message, HWND window, UINT first, UINT last, UINT removeFlags) {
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
    pump->ProcessPending();
  }
  std::lock_guard<std::mutex> lock(SyncLock());
  return queue->Take(message, window, first, last, (removeFlags & PM_REMOVE) != 0, Clock::now()) ? TRUE : FALSE;
}

BOOL TranslateMessage(const MSG*) { return FALSE; }

LRESULT DispatchMessageW(const MSG* message) {
  if (message == nullptr) {
    return 0;
  }
  if (message->message == WM_TIMER && message->lParam != 0) {
    auto proc = reinterpret_cast<TIMERPROC>(message->lParam);
    proc(message->hwnd, WM_TIMER, static_cast<UINT_PTR>(message->wParam), TickCount());
    return 0;
  }
  if (message->hwnd == nullptr) {
    if (t_handler != nullptr && *t_handler) {
      zv7::win::ThreadMessageHandler handler = *t_handler;  // may replace itself
      return handler(*message);
    }
    return 0;
  }
  std::shared_ptr<WindowObject> target = FindWindow(message->hwnd);
  if (!target || target->proc == nullptr) {
    return 0;
  }
  return target->proc(message->hwnd, message->message, message->wParam, message->lParam);
}

BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<MessageQueue> queue;
  if (window == nullptr) {
    queue = CurrentQueue();
  } else {
    std::shared_ptr<WindowObject> target = FindWindow(window);
    if (!target) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    queue = target->queue.lock();
  }
  if (!PostTo(queue, window, message, wParam, lParam)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return TRUE;
}

BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!PostTo(zv7::win::detail::FindQueue(threadId), nullptr, message, wParam, lParam)) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  return TRUE;
}

void PostQuitMessage(int exitCode) {
  std::shared_ptr<MessageQueue> queue = CurrentQueue();
  std::lock_guard<std::mutex> lock(SyncLock());
  queue->PostQuit(exitCode);
}

BOOL WaitMessage() {
  std::shared_ptr<MessageQueue> queue = CurrentQueue();
  zv7::win::IMessagePump* pump;
  {
    std::lock_guard<std::mutex> lock(SyncLock());
    pump = queue->Pump();
  }
  zv7::win::detail::WaitOnObjects({}, false, INFINITE, pump, queue);
  return TRUE;
}

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  std::shared_ptr<MessageQueue> queue;
  if (window == nullptr) {
    queue = CurrentQueue();
  } else {
    std::shared_ptr<WindowObject> target = FindWindow(window);
    queue = target ? target->queue.lock() : nullptr;
    if (!queue) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
  }
  std::lock_guard<std::mutex> lock(SyncLock());
  return queue->SetTimer(window, id, elapse, proc);
}

BOOL KillTimer(HWND window, UINT_PTR id) {
  std::shared_ptr<MessageQueue> queue;
  if (window == nullptr) {
    queue = CurrentQueue();
  } else {
    std::shared_ptr<WindowObject> target = FindWindow(window);
    queue = target ? target->queue.lock() : nullptr;
  }
  if (!queue) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(SyncLock());
  return queue->KillTimer(window, id) ? TRUE : FALSE;
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds, DWORD wakeMask) {
  return MsgWaitForMultipleObjectsEx(count, handles, milliseconds, wakeMask, waitAll ? MWMO_WAITALL : 0);
}

DWORD MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, DWORD milliseconds, DWORD, DWORD flags) {
  if (count > MAXIMUM_WAIT_OBJECTS - 1 || (count > 0 && handles == nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  std::vector<ObjectPtr> objects;
  for (DWORD i = 0; i < count; ++i) {
    ObjectPtr object = zv7::win::detail::LookupHandle(handles[i]);
    if (!object) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    objects.push_back(std::move(object));
  }
  std::shared_ptr<MessageQueue> queue = CurrentQueue();
  zv7::win::IMessagePump* pump;
  {
    std::lock_guard<std::mutex> lock(SyncLock());
    pump = queue->Pump();
  }
  return zv7::win::detail::WaitOnObjects(objects, (flags & MWMO_WAITALL) != 0, milliseconds, pump, queue);
}

BOOL DestroyWindow(HWND window) {
  std::shared_ptr<WindowObject> target;
  {
    WindowTable& table = Windows();
    std::lock_guard<std::mutex> lock(table.lock);
    auto it = table.windows.find(reinterpret_cast<std::uintptr_t>(window));
    if (it == table.windows.end()) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    target = it->second;
  }
  if (target->proc != nullptr) {
    target->proc(window, WM_DESTROY, 0, 0);
  }
  {
    WindowTable& table = Windows();
    std::lock_guard<std::mutex> lock(table.lock);
    table.windows.erase(reinterpret_cast<std::uintptr_t>(window));
  }
  if (std::shared_ptr<MessageQueue> queue = target->queue.lock()) {
    std::lock_guard<std::mutex> lock(SyncLock());
    queue->RemoveWindowTimers(window);
  }
  return TRUE;
}

BOOL IsWindow(HWND window) { return FindWindow(window) ? TRUE : FALSE; }

LONG_PTR GetWindowLongPtrW(HWND window, int index) {
  std::shared_ptr<WindowObject> target = FindWindow(window);
  if (!target || index != GWLP_USERDATA) {
    SetLastError(target ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  WindowTable& table = Windows();
  std::lock_guard<std::mutex> lock(table.lock);
  return target->userData;
}

LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value) {
  std::shared_ptr<WindowObject> target = FindWindow(window);
  if (!target || index != GWLP_USERDATA) {
    SetLastError(target ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  WindowTable& table = Windows();
  std::lock_guard<std::mutex> lock(table.lock);
  LONG_PTR previous = target->userData;
  target->userData = value;
  return previous;
}

DWORD GetWindowThreadProcessId(HWND window, LPDWORD processId) {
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

HWND CreateMessageWindow(WNDPROC proc, LONG_PTR userData) {
  auto window = std::make_shared<WindowObject>();
  window->threadId = GetCurrentThreadId();
  window->proc = proc;
  window->userData = userData;
  window->queue = CurrentQueue();
  WindowTable& table = Windows();
  std::lock_guard<std::mutex> lock(table.lock);
  std::uintptr_t value = table.next;
  table.next += 0x10;
  table.windows.emplace(value, std::move(window));
  return reinterpret_cast<HWND>(value);
}

ThreadMessageHandler SetThreadMessageHandler(ThreadMessageHandler handler) {
  static thread_local ThreadMessageHandler current;
  ThreadMessageHandler previous = std::move(current);
  current = std::move(handler);
  t_handler = &current;
  return previous;
}

IMessagePump* SetThreadMessagePump(IMessagePump* pump) {
  std::shared_ptr<MessageQueue> queue = CurrentQueue();
  std::lock_guard<std::mutex> lock(SyncLock());
  IMessagePump* previous = queue->Pump();
  queue->SetPump(pump);
  return previous;
}

IMessagePump* GetThreadMessagePump() {
  std::shared_ptr<MessageQueue> queue = CurrentQueue();
  std::lock_guard<std::mutex> lock(SyncLock());
  return queue->Pump();
}

DWORD GetMessageQueueTimeout() {
  std::shared_ptr<MessageQueue> queue = CurrentQueue();
  std::lock_guard<std::mutex> lock(SyncLock());
  std::optional<Clock::time_point> next = queue->NextDeadline();
  if (!next) {
    return INFINITE;
  }
  const Clock::time_point now = Clock::now();
  if (*next <= now) {
    return 0;
  }
  return static_cast<DWORD>(std::chrono::ceil<std::chrono::milliseconds>(*next - now).count());
}

}  // namespace zv7::win
