// The seam through which a thread's own event loop (Qt's, on the
// user-interface thread) keeps running while the platform's message
// functions wait on that thread. Without a pump a waiting thread simply
// blocks.
#pragma once

#include "platform/win/WinTypes.h"

namespace zv7::win {

class IMessagePump {
public:
    virtual ~IMessagePump() = default;
    // Runs the events that wait for the thread's own loop, without blocking.
    // Called by PeekMessage, GetMessage, WaitMessage and
    // MsgWaitForMultipleObjects on the pump's thread.
    virtual void ProcessPending() = 0;
    // Blocks until Wake was called (a Wake since the last return counts), the
    // loop's own events arrive, or the milliseconds (INFINITE: no limit) run
    // out. Called on the pump's thread, without any platform lock held.
    virtual void WaitForWork(DWORD milliseconds) = 0;
    // Called from any thread, under the platform's lock: a message was posted
    // to the pump's thread, a timer was set there, or an object that the
    // thread waits on changed. Must not block nor call the platform.
    virtual void Wake() = 0;
};

// Installs the calling thread's pump (nullptr removes it) and gives the
// previous one. The pump is not owned and must outlive its installation.
IMessagePump* SetThreadMessagePump(IMessagePump* pump);
IMessagePump* GetThreadMessagePump();

}  // namespace zv7::win
