// Private to platform/win: the ids of the process's threads and the message
// queue of each live thread that has an id.
#pragma once

#include <memory>

#include "platform/win/WinTypes.h"

namespace zv7::win::detail {

class MessageQueue;

DWORD NewThreadId();
// Gives the calling thread the id chosen by its starter.
void AssignCurrentThreadId(DWORD id);
// The calling thread's id, assigned and registered on first use.
DWORD CurrentThreadId();
// The calling thread's queue, created on first use.
std::shared_ptr<MessageQueue> CurrentQueue();
// The queue of a live thread, null for an unknown or ended thread.
std::shared_ptr<MessageQueue> FindQueue(DWORD threadId);
// Unregisters the calling thread; its queue is closed. Later posts fail.
void EndCurrentThread();

}  // namespace zv7::win::detail
