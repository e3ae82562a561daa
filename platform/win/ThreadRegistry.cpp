#include "platform/win/ThreadRegistry.h"

#include <atomic>
#include <mutex>
#include <unordered_map>

#include "platform/win/MessageQueue.h"

namespace zv7::win::detail {

namespace {

struct Registry {
    std::mutex lock;
    std::unordered_map<DWORD, std::shared_ptr<MessageQueue>> queues;
};

Registry& Threads()
{
    static Registry* registry = new Registry;  // never destroyed: threads may outlive statics
    return *registry;
}

std::atomic<DWORD> g_nextId{100};

// Trivially destructible, so it stays readable while thread-local
// destructors run.
thread_local DWORD t_id = 0;
thread_local bool t_ended = false;

// Unregisters the thread when it ends without EndCurrentThread (threads
// not started through this layer).
struct ThreadExit {
    bool registered = false;
    ~ThreadExit()
    {
        if (registered) {
            EndCurrentThread();
        }
    }
};
thread_local ThreadExit t_exit;

void Register(DWORD id)
{
    auto queue = std::make_shared<MessageQueue>(id);
    {
        Registry& registry = Threads();
        std::lock_guard<std::mutex> lock(registry.lock);
        registry.queues[id] = queue;
    }
    if (!t_ended) {
        t_exit.registered = true;
    }
}

}  // namespace

DWORD NewThreadId()
{
    return g_nextId.fetch_add(1);
}

void AssignCurrentThreadId(DWORD id)
{
    t_id = id;
    Register(id);
}

DWORD CurrentThreadId()
{
    if (t_id == 0) {
        t_id = NewThreadId();
        if (!t_ended) {
            Register(t_id);
        }
    }
    return t_id;
}

std::shared_ptr<MessageQueue> CurrentQueue()
{
    std::shared_ptr<MessageQueue> queue = FindQueue(CurrentThreadId());
    if (!queue) {
        // The thread ended its registration but still runs code (thread-local
        // destructors): a private queue nobody can post to.
        queue = std::make_shared<MessageQueue>(t_id);
    }
    return queue;
}

std::shared_ptr<MessageQueue> FindQueue(DWORD threadId)
{
    Registry& registry = Threads();
    std::lock_guard<std::mutex> lock(registry.lock);
    auto it = registry.queues.find(threadId);
    return it == registry.queues.end() ? nullptr : it->second;
}

void EndCurrentThread()
{
    if (t_ended) {
        return;
    }
    t_ended = true;
    std::shared_ptr<MessageQueue> queue;
    {
        Registry& registry = Threads();
        std::lock_guard<std::mutex> lock(registry.lock);
        auto it = registry.queues.find(t_id);
        if (it != registry.queues.end()) {
            queue = std::move(it->second);
            registry.queues.erase(it);
        }
    }
    if (queue) {
        std::lock_guard<std::mutex> lock(SyncLock());
        queue->Close();
    }
}

}  // namespace zv7::win::detail
