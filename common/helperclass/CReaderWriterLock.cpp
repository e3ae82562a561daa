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
    WaitForSingleObject(m_noReaders, INFINITE);
}

void CReaderWriterLock::ReleaseWrite()
{
    m_entry.Unlock();
}

bool CReaderWriterLock::TryAcquireRead()
{
    if (!m_entry.TryLock())
        return false;
    bool acquired = false;
    if (m_counter.TryLock()) {
        CountReaderIn();
        m_counter.Unlock();
        acquired = true;
    }
    m_entry.Unlock();
    return acquired;
}

bool CReaderWriterLock::TryAcquireWrite()
{
    if (!m_entry.TryLock())
        return false;
    WaitForSingleObject(m_noReaders, INFINITE);
    return true;
}
