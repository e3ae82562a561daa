/*
 * Alternates tries for the write lock with a sleep and an emptying of the calling thread's message
 * queue.
 */
#include "grtdtm/AbortWait.h"

#include "platform/win/Messages.h"
#include "platform/win/Synch.h"

namespace {

constexpr UINT FirstKeyMessage = 0x0100;
constexpr UINT LastKeyMessage = 0x0109;
constexpr UINT FirstMouseMessage = 0x0200;
constexpr UINT LastMouseMessage = 0x020E;

bool IsUserInput(UINT message)
{
    return (message >= FirstKeyMessage && message <= LastKeyMessage) ||
           (message >= FirstMouseMessage && message <= LastMouseMessage);
}

}  // namespace

void PumpAbortWaitMessages()
{
    MSG message{};
    // Runs until the queue is empty, so messages that a dispatched handler posts are taken in the
    // same pass.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (IsUserInput(message.message))
            continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

void AcquireWriteWhilePumping(CReaderWriterLock& lock, DWORD stepMilliseconds)
{
    while (!lock.TryAcquireWrite()) {
        // The sleep bounds the delay: messages wait about one step before they are served.
        Sleep(stepMilliseconds);
        PumpAbortWaitMessages();
    }
}
