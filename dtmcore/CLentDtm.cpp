/*
 * Borrows the DTM object behind one system tag from the frame's topology and returns it, with
 * m_lent recording whether a hand-back is owed. Lend, the use of Object and HandBack form one
 * cycle, and a new one can start after the hand-back.
 */
#include "dtmcore/CLentDtm.h"

#include "dtmcore/CDtmProperties.h"

CLentDtm::CLentDtm(IFrameTopology* topology, CComBSTR systemTag) : m_topology(topology), m_systemTag(systemTag) { }

CLentDtm::~CLentDtm()
{
    try {
        HandBack();
    } catch (...) {
    }
}

bool CLentDtm::Lend()
{
    if (m_lent || !m_topology)
        return false;
    CComPtr<IUnknown> object;
    const HRESULT hr = m_topology->GetDtmForSystemTag(m_systemTag, &object);
    // A frame that answers S_OK has counted a hand-out, object or not.
    m_lent = hr == S_OK;
    m_object = object;
    return m_lent && m_object;
}

bool CLentDtm::HandBack()
{
    // Our own reference goes first, so the frame is not told of a hand-back while the object is
    // still held here.
    m_object.Release();
    if (!m_lent)
        return true;
    // Cleared before the call: if the frame's call throws, the destructor does not hand back a
    // second time.
    m_lent = false;
    VARIANT_BOOL released = VARIANT_FALSE;
    m_topology->ReleaseDtmForSystemTag(m_systemTag, &released);
    return released == VARIANT_TRUE;
}

CComPtr<IFrameTopology> CLentDtm::TopologyOf(CDtmProperties* properties)
{
    CComPtr<IFrameTopology> topology;
    if (!properties)
        return topology;
    CComPtr<IFrameContainer> container = properties->GetContainer();
    if (container)
        container->QueryInterface(IID_IFrameTopology, reinterpret_cast<void**>(&topology));
    return topology;
}
