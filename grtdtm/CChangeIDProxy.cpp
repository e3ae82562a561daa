/*
 * Each operation gives CallParent a lambda that makes one call on the parent's interface and
 * converts between its types and those of IChangeID.
 */
#include "grtdtm/CChangeIDProxy.h"

#include "grtdtm/ParentCall.h"

CChangeIDProxy::CChangeIDProxy(const T_GITInterface<IBRENK_PrivateOnlineAccess>& parent) : m_parent(parent) { }

HRESULT CChangeIDProxy::Commit(SHORT accept)
{
    return CallParent(m_parent,
                      [&](IBRENK_PrivateOnlineAccess* p) { return p->commitChangeID(static_cast<USHORT>(accept)); });
}

HRESULT CChangeIDProxy::GetNewChangeId(SHORT force, USHORT* id)
{
    return CallParent(m_parent, [&](IBRENK_PrivateOnlineAccess* p) {
        LONG changeId = 0;
        const HRESULT hr = p->getNewChangeID(static_cast<USHORT>(force), &changeId);
        // Keeps the low 16 bits of the parent's LONG, so 65537 becomes 1. It is written even when
        // the call fails: the caller then gets 0 unless the parent filled the local.
        if (id)
            *id = static_cast<USHORT>(changeId);
        return hr;
    });
}

HRESULT CChangeIDProxy::IsChanged(SHORT* consistent, SHORT* reading)
{
    return CallParent(m_parent, [&](IBRENK_PrivateOnlineAccess* p) {
        USHORT changed = 0;
        USHORT busy = 0;
        const HRESULT hr = p->isChangeIDChanged(&changed, &busy);
        if (consistent)
            *consistent = static_cast<SHORT>(changed);
        if (reading)
            *reading = static_cast<SHORT>(busy);
        return hr;
    });
}

HRESULT CChangeIDProxy::RegisterOnlineClient(BSTR key)
{
    // The parent takes a pointer to the BSTR. It gets the address of this method's parameter, so
    // the caller's own variable stays as it was.
    return CallParent(m_parent, [&](IBRENK_PrivateOnlineAccess* p) { return p->addClient(&key); });
}

HRESULT CChangeIDProxy::UnregisterOnlineClient(BSTR key)
{
    return CallParent(m_parent, [&](IBRENK_PrivateOnlineAccess* p) { return p->removeClient(&key); });
}
