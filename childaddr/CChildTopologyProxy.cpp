/*
 * Passes the child list's questions on to the frame's topology. A DTM obtained by system tag is
 * borrowed: the caller drops its own references and then gives it back under the same tag.
 */
#include "childaddr/CChildTopologyProxy.h"

#include "platform/fdt/IFrameTopology.h"

namespace wendal {

CChildTopologyProxy::CChildTopologyProxy(IUnknown* container) : m_topology(IID_IFrameTopology)
{
    if (container == nullptr)
        throw HRESULT(E_POINTER);
    CComPtr<IFrameTopology> topology;
    const HRESULT hr = container->QueryInterface(&topology);
    // A query that succeeds but yields null is turned into E_NOINTERFACE, so a success code is
    // never thrown.
    if (FAILED(hr) || !topology)
        throw HRESULT(FAILED(hr) ? hr : E_NOINTERFACE);
    if (!m_topology.Register(topology))
        throw HRESULT(E_FAIL);
}

HRESULT CChildTopologyProxy::GetChildNodes(const CComBSTR& systemTag, const CComBSTR& channelPath, CComBSTR& document)
{
    CComPtr<IFrameTopology> topology = m_topology.Get<IFrameTopology>();
    if (!topology)
        return E_FAIL;
    document.Empty();
    return topology->GetChildNodes(systemTag.m_str, channelPath.m_str, &document);
}

HRESULT CChildTopologyProxy::GetDtmForSystemTag(const CComBSTR& systemTag, CComPtr<IUnknown>& dtm)
{
    // Released before anything can fail, so the caller never finds the previous child in dtm after
    // an error.
    dtm.Release();
    try {
        CComPtr<IFrameTopology> topology = m_topology.Get<IFrameTopology>();
        if (!topology)
            return E_FAIL;
        IUnknown* object = nullptr;
        const HRESULT hr = topology->GetDtmForSystemTag(systemTag.m_str, &object);
        // Attach takes over the reference that the frame's call returned; an assignment would add
        // a second one and leak it.
        dtm.Attach(object);
        return hr;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT CChildTopologyProxy::ReleaseDtmForSystemTag(const CComBSTR& systemTag, VARIANT_BOOL& result)
{
    result = VARIANT_FALSE;
    CComPtr<IFrameTopology> topology = m_topology.Get<IFrameTopology>();
    if (!topology)
        return E_FAIL;
    return topology->ReleaseDtmForSystemTag(systemTag.m_str, &result);
}

}  // namespace wendal
