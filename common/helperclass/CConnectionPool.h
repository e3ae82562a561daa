// The open client connections of one gateway DTM, each under its
// communication reference. The connection management counts them to tell
// the last disconnect; when the upstream connection is lost or released,
// every one of them is aborted at once. The pool does not own the handlers.
#pragma once

#include "common/helperclass/CCriticalSection.h"
#include "common/helperclass/CGUID.h"
#include "common/helperclass/IFDTCommunicationEvent.h"
#include "common/helperclass/T_Pool.h"

#include <memory>
#include <vector>

class CConnectionPool {
public:
    // One connection of the abort snapshot.
    struct _Item {
        IFDTCommunicationEvent* events = nullptr;
        CGUID reference;
    };
    using ItemList = std::vector<std::shared_ptr<_Item>>;

    CConnectionPool() = default;
    virtual ~CConnectionPool();
    CConnectionPool(const CConnectionPool&) = delete;
    CConnectionPool& operator=(const CConnectionPool&) = delete;

    bool Add(const CGUID& reference, IFDTCommunicationEvent* events);
    bool Remove(const CGUID& reference);
    void RemoveAll();
    // The pointer stays as it was when the reference is not pooled.
    bool Get(const CGUID& reference, IFDTCommunicationEvent** events);
    ULONG GetCount();
    bool GetNext(bool next, CGUID* reference, IFDTCommunicationEvent** events);
    // Every connection in the order it entered the pool; the pool is empty afterwards.
    void TakeAll(ItemList& items);
    // Empties the pool first, then tells every connection it is gone, with no
    // lock held, so that a handler may call back into the pool.
    HRESULT OnAbortToAll();

private:
    CCriticalSection m_lock;
    T_Pool<CGUID, IFDTCommunicationEvent*> m_connections;
};
