/*
 * Lends out the frame's topology one call at a time: the constructor registers it, each request
 * fetches a pointer fit for the calling thread and drops it afterwards, and the destructor revokes
 * the registration.
 */
#include "dtmcore/CFdtTopologyProxy.h"

#include "platform/com/CComError.h"
#include "platform/com/CComPtr.h"

CFdtTopologyProxy::CFdtTopologyProxy(IUnknown* container)
{
    if (!container)
        throw static_cast<LONG>(E_POINTER);
    CComPtr<IFrameTopology> topology;
    // A query that succeeds but yields null counts as a failure too, so no null topology is
    // registered.
    if (FAILED(container->QueryInterface(IID_IFrameTopology, reinterpret_cast<void**>(&topology))) || !topology)
        throw CComError(E_FAIL);
    m_topology.Register(topology);
}

CFdtTopologyProxy::~CFdtTopologyProxy()
{
    m_topology.Revoke();
}

HRESULT CFdtTopologyProxy::GetChildDtm(CComBSTR systemTag, IUnknown** dtm)
{
    try {
        CComPtr<IFrameTopology> topology = m_topology.Get();
        if (!topology)
            return E_FAIL;
        return topology->GetDtmForSystemTag(systemTag, dtm);
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT CFdtTopologyProxy::ReleaseChildDtm(CComBSTR systemTag, VARIANT_BOOL* released)
{
    try {
        CComPtr<IFrameTopology> topology = m_topology.Get();
        if (!topology)
            return E_FAIL;
        return topology->ReleaseDtmForSystemTag(systemTag, released);
    } catch (...) {
        return E_FAIL;
    }
}
