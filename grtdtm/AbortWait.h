// How an abort of a child's HART connection waits for the channel's lock
// while another abort holds it: on the frame's user-interface thread, so it
// keeps that thread's messages moving (timers, paints, calls posted to it)
// but throws away keyboard and mouse input, on which nothing may act
// while the channel is being torn down.
#pragma once

#include "common/helperclass/CReaderWriterLock.h"
#include "platform/win/WinTypes.h"

// Pause between two tries for the lock.
constexpr DWORD AbortWaitStepMilliseconds = 100;

// Removes every waiting message of the calling thread: keyboard (0x100 to
// 0x109) and mouse (0x200 to 0x20E) messages are dropped, the others
// dispatched.
void PumpAbortWaitMessages();
// Takes the write lock. While another writer holds its entry section, sleeps
// a step and pumps; once the entry section is taken, waits for the readers
// inside without pumping.
void AcquireWriteWhilePumping(CReaderWriterLock& lock, DWORD stepMilliseconds = AbortWaitStepMilliseconds);
