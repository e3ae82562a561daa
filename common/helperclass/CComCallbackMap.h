// The FDT event interfaces of the child DTMs that talk through a channel,
// each under one or more GUID keys (invoke ids of their requests), so that
// an answer arriving on any thread reaches the right child. The interfaces
// sit in the global interface table; every record handed out holds a
// registration of its own, valid after the map has dropped its entry.
// Callers' threads must have COM initialised.
#pragma once

#include "common/helperclass/CCriticalSection.h"
#include "common/helperclass/CGUID.h"
#include "common/helperclass/ConnectionCallBack.h"
#include "common/helperclass/T_Pool.h"
#include "platform/com/Unknown.h"

class CComCallbackMap {
public:
    CComCallbackMap() = default;
    // Every registration the map holds is revoked.
    virtual ~CComCallbackMap();
    CComCallbackMap(const CComCallbackMap&) = delete;
    CComCallbackMap& operator=(const CComCallbackMap&) = delete;

    // A record with a new communication reference, replacing a present key.
    // A failed registration still stores the record (it then hands out no interface).
    bool Add(CGUID key, IUnknown* callback);
    // Stored under the reference too when key and reference differ.
    bool AddWithReference(CGUID key, CGUID communicationReference, IUnknown* callback);
    // A copy of the existing key's record under the new key; false when the existing key is absent.
    bool AddAlias(CGUID newKey, CGUID existingKey);
    bool Remove(CGUID key);
    // Every entry whose record carries the reference; true when one was removed.
    bool RemoveByReference(CGUID communicationReference);
    bool Get(CGUID key, ConnectionCallBack& record);
    // The first record, in insertion order, that carries the reference.
    bool FindByReference(CGUID communicationReference, ConnectionCallBack& record);

private:
    CCriticalSection m_lock;
    T_Pool<CGUID, ConnectionCallBack> m_entries;
};
