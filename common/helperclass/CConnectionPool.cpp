/*
 * Runs every pool operation under the pool's own lock, so a single call is atomic but a sequence
 * of calls is not. A walk with GetNext gives up the lock between its steps, while TakeAll copies
 * and empties the pool within one locked step. OnAbortToAll works from such a copy and calls the
 * handlers outside the lock.
 */
#include "common/helperclass/CConnectionPool.h"

#include "common/helperclass/CCriticalSectionLock.h"
#include "common/helperclass/CDebugLogger.h"

CConnectionPool::~CConnectionPool()
{
    CCriticalSectionLock lock(&m_lock);
    m_connections.RemoveAll();
}

bool CConnectionPool::Add(const CGUID& reference, IFDTCommunicationEvent* events)
{
    CCriticalSectionLock lock(&m_lock);
    return m_connections.Add(reference, events);
}

bool CConnectionPool::Remove(const CGUID& reference)
{
    CCriticalSectionLock lock(&m_lock);
    return m_connections.Remove(reference);
}

void CConnectionPool::RemoveAll()
{
    CCriticalSectionLock lock(&m_lock);
    m_connections.RemoveAll();
}

bool CConnectionPool::Get(const CGUID& reference, IFDTCommunicationEvent** events)
{
    CCriticalSectionLock lock(&m_lock);
    return m_connections.Get(reference, events);
}

ULONG CConnectionPool::GetCount()
{
    CCriticalSectionLock lock(&m_lock);
    return m_connections.GetCount();
}

bool CConnectionPool::GetNext(bool next, CGUID* reference, IFDTCommunicationEvent** events)
{
    CCriticalSectionLock lock(&m_lock);
    return m_connections.GetNext(next, reference, events);
}

void CConnectionPool::TakeAll(ItemList& items)
{
    CCriticalSectionLock lock(&m_lock);
    CGUID reference;
    IFDTCommunicationEvent* events = nullptr;
    // False starts the walk and true continues it. Entries are appended, so whatever the list held
    // before stays in front.
    for (bool next = false; m_connections.GetNext(next, &reference, &events); next = true) {
        auto item = std::make_shared<_Item>();
        item->events = events;
        item->reference = reference;
        items.push_back(item);
    }
    // The lock from above is still held, so a connection added by another thread is either in the
    // copy or stays pooled.
    m_connections.RemoveAll();
}

HRESULT CConnectionPool::OnAbortToAll()
{
    GetModuleLogger().Log(L"[DTM CORE][CConnectionPool::OnAbortToAll] Called");
    ItemList items;
    try {
        TakeAll(items);
        for (const auto& item : items)
            item->events->OnAbort(item->reference.GetString());
    } catch (...) {
        GetModuleLogger().Log(L"[DTM CORE][CConnectionPool::OnAbortToAll] Exception");
    }
    return S_OK;
}
