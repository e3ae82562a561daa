#include "common/helperclass/CReaderWriterLock.h"

#include "common/helperclass/CCriticalSectionLock.h"

CReaderWriterLock::CReaderWriterLock() : m_noReaders(CreateEventW(nullptr, TRUE, TRUE, nullptr)) { }

CReaderWriterLock::~CReaderWriterLock()
{
    if (m_noReaders) {
        WaitForSingleObject(m_noReaders, INFINITE);
        // The last reader sets the event while it still holds the counter
        // section: let it leave before the section goes away.
        m_counter.Lock();
        m_counter.Unlock();
        CloseHandle(m_noReaders);
    }
}

void CReaderWriterLock::CountReaderIn()
{
    if (++m_readers == 1)
        ResetEvent(m_noReaders);
}

void CReaderWriterLock::AcquireRead()
{
    CCriticalSectionLock entry(&m_entry);
    CCriticalSectionLock counter(&m_counter);
    CountReaderIn();
}

void CReaderWriterLock::ReleaseRead()
{
    CCriticalSectionLock counter(&m_counter);
    if (--m_readers == 0)
        SetEvent(m_noReaders);
}

void CReaderWriterLock::AcquireWrite()
{
    m_entry.Lock();
    ++m_writers;
    WaitForSingleObject(m_noReaders, INFINITE);
}

void CReaderWriterLock::ReleaseWrite()
{
    --m_writers;
    m_entry.Unlock();
}

bool CReaderWriterLock::TryAcquireRead()
{
    // Other readers pass the entry section and the counter in a moment, as
    // does a writer's release; only a writer stays. A reader that meets one
    // passing must not be turned away as if it met a writer.
    while (!m_entry.TryLock()) {
        if (m_writers.load() > 0)
            return false;
        Sleep(0);
    }
    {
        CCriticalSectionLock counter(&m_counter);
        CountReaderIn();
    }
    m_entry.Unlock();
    return true;
}

bool CReaderWriterLock::TryAcquireWrite()
{
    if (!m_entry.TryLock())
        return false;
    ++m_writers;
    WaitForSingleObject(m_noReaders, INFINITE);
    return true;
}
