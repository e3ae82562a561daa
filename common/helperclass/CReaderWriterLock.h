// Readers-writer lock on which the message router runs its operations:
// transaction answers share the lock, connects, disconnects and aborts own it.
//
// A writer takes the entry section and keeps it while it waits for the
// readers inside to leave, so readers and writers that arrive after it queue
// at the entry section: a waiting writer is never overtaken by later readers.
// The entry section is re-entrant: a thread that holds the write lock may
// take the write or the read lock again. A thread that holds the read lock
// and asks for the write lock waits for ever.
#pragma once

#include "common/helperclass/CCriticalSection.h"
#include "common/helperclass/Delegate.h"
#include "platform/win/Synch.h"

#include <atomic>
#include <type_traits>

class CReaderWriterLock {
public:
    CReaderWriterLock();
    // Waits until no reader holds the lock.
    virtual ~CReaderWriterLock();
    CReaderWriterLock(const CReaderWriterLock&) = delete;
    CReaderWriterLock& operator=(const CReaderWriterLock&) = delete;

    void AcquireRead();
    void ReleaseRead();
    void AcquireWrite();
    void ReleaseWrite();
    // Never wait for a writer: TryAcquireRead is false exactly when a writer
    // holds or waits for the lock (readers that pass the entry section at the
    // same moment are waited out); TryAcquireWrite is false whenever another
    // thread is in the entry section, and waits for readers already inside.
    bool TryAcquireRead();
    bool TryAcquireWrite();

    // Run the delegate (not cloned) under the lock. Whatever the delegate
    // throws is dropped: the router's answers must never leave the lock held.
    template <class R>
    void ReadLocked(Corvel::DelegateBase0<R>& delegate)
    {
        RunLocked<ReadGuard>([&] { delegate.Invoke(); });
    }
    template <class R, class A1>
    void ReadLocked(Corvel::DelegateBase1<R, A1>& delegate, std::type_identity_t<A1> a1)
    {
        RunLocked<ReadGuard>([&] { delegate.Invoke(a1); });
    }
    template <class R, class A1, class A2>
    void ReadLocked(Corvel::DelegateBase2<R, A1, A2>& delegate, std::type_identity_t<A1> a1,
                    std::type_identity_t<A2> a2)
    {
        RunLocked<ReadGuard>([&] { delegate.Invoke(a1, a2); });
    }
    template <class R>
    void WriteLocked(Corvel::DelegateBase0<R>& delegate)
    {
        RunLocked<WriteGuard>([&] { delegate.Invoke(); });
    }
    template <class R, class A1>
    void WriteLocked(Corvel::DelegateBase1<R, A1>& delegate, std::type_identity_t<A1> a1)
    {
        RunLocked<WriteGuard>([&] { delegate.Invoke(a1); });
    }
    template <class R, class A1, class A2>
    void WriteLocked(Corvel::DelegateBase2<R, A1, A2>& delegate, std::type_identity_t<A1> a1,
                     std::type_identity_t<A2> a2)
    {
        RunLocked<WriteGuard>([&] { delegate.Invoke(a1, a2); });
    }

private:
    struct ReadGuard {
        explicit ReadGuard(CReaderWriterLock& lock) : m_lock(lock) { m_lock.AcquireRead(); }
        ~ReadGuard() { m_lock.ReleaseRead(); }
        CReaderWriterLock& m_lock;
    };
    struct WriteGuard {
        explicit WriteGuard(CReaderWriterLock& lock) : m_lock(lock) { m_lock.AcquireWrite(); }
        ~WriteGuard() { m_lock.ReleaseWrite(); }
        CReaderWriterLock& m_lock;
    };

    template <class Guard, class Call>
    void RunLocked(Call call)
    {
        Guard guard(*this);
        try {
            call();
        } catch (...) {
        }
    }

    void CountReaderIn();

    CCriticalSection m_entry;
    CCriticalSection m_counter;
    LONG m_readers = 0;
    // Writers inside the entry section (re-entrant: one thread may count twice).
    std::atomic<int> m_writers{0};
    // Manual-reset; signalled exactly while no reader holds the lock.
    HANDLE m_noReaders;
};
