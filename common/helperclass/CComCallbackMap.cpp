/*
 * Keeps callback records in one pool under GUID keys; each operation holds m_lock throughout, and
 * those that return bool turn an exception into false. Adding registers the interface in a fresh
 * record and files that record under its keys, while lookups copy a record out for use after the
 * lock is released. Several keys can carry the same communication reference, so the methods that
 * search by reference scan the records instead of the keys.
 */
#include "common/helperclass/CComCallbackMap.h"

#include "common/helperclass/CCriticalSectionLock.h"

CComCallbackMap::~CComCallbackMap()
{
    CCriticalSectionLock lock(&m_lock);
    m_entries.RemoveAll();
}

bool CComCallbackMap::Add(CGUID key, IUnknown* callback)
{
    try {
        CCriticalSectionLock lock(&m_lock);
        ConnectionCallBack record;
        record.callback.Register(callback);
        return m_entries.Add(key, record);
    } catch (...) {
        return false;
    }
}

bool CComCallbackMap::AddWithReference(CGUID key, CGUID communicationReference, IUnknown* callback)
{
    try {
        CCriticalSectionLock lock(&m_lock);
        ConnectionCallBack record;
        record.communicationReference = communicationReference;
        record.key = key;
        record.callback.Register(callback);
        // With key A and a different reference R the record is stored twice, so Get finds it under
        // either GUID and RemoveByReference(R) takes out both entries. The return value reports
        // the entry under key.
        if (key != communicationReference)
            m_entries.Add(communicationReference, record);
        return m_entries.Add(key, record);
    } catch (...) {
        return false;
    }
}

bool CComCallbackMap::AddAlias(CGUID newKey, CGUID existingKey)
{
    try {
        CCriticalSectionLock lock(&m_lock);
        ConnectionCallBack record;
        // The alias keeps the original's communication reference: RemoveByReference drops both
        // entries, while Remove on one key leaves the other in place.
        if (!m_entries.Get(existingKey, record))
            return false;
        return m_entries.Add(newKey, record);
    } catch (...) {
        return false;
    }
}

bool CComCallbackMap::Remove(CGUID key)
{
    try {
        CCriticalSectionLock lock(&m_lock);
        return m_entries.Remove(key);
    } catch (...) {
        return false;
    }
}

bool CComCallbackMap::RemoveByReference(CGUID communicationReference)
{
    try {
        CCriticalSectionLock lock(&m_lock);
        bool removed = false;
        CGUID key;
        ConnectionCallBack record;
        // Starting over after each removal keeps the pool's cursor from skipping entries.
        bool next = false;
        while (m_entries.GetNext(next, key, record)) {
            if (record.communicationReference == communicationReference) {
                m_entries.Remove(key);
                removed = true;
                next = false;
            } else {
                next = true;
            }
        }
        return removed;
    } catch (...) {
        return false;
    }
}

bool CComCallbackMap::Get(CGUID key, ConnectionCallBack& record)
{
    try {
        CCriticalSectionLock lock(&m_lock);
        return m_entries.Get(key, record);
    } catch (...) {
        return false;
    }
}

bool CComCallbackMap::FindByReference(CGUID communicationReference, ConnectionCallBack& record)
{
    try {
        CCriticalSectionLock lock(&m_lock);
        CGUID key;
        ConnectionCallBack candidate;
        for (bool next = false; m_entries.GetNext(next, key, candidate); next = true) {
            if (candidate.communicationReference == communicationReference) {
                // Written only on a match, so a search that finds nothing leaves the caller's
                // record as it was.
                record = candidate;
                return true;
            }
        }
        return false;
    } catch (...) {
        return false;
    }
}
