// The frame application's topology as the child list uses it: the
// container's IFrameTopology, parked in the global interface table and
// fetched for each call. Each call answers the frame's HRESULT (E_FAIL when
// the interface cannot be fetched).
#pragma once

#include "childaddr/CGlobalInterface.h"
#include "platform/com/CComBSTR.h"
#include "platform/com/Variant.h"
#include "platform/win/WinTypes.h"

namespace wendal {

class CChildTopologyProxy {
public:
    // Throws the HRESULT: E_POINTER for a null container, the query's
    // answer when the container has no topology, E_FAIL when the interface
    // cannot be parked.
    explicit CChildTopologyProxy(IUnknown* container);
    CChildTopologyProxy(const CChildTopologyProxy&) = delete;
    CChildTopologyProxy& operator=(const CChildTopologyProxy&) = delete;

    HRESULT GetChildNodes(const CComBSTR& systemTag, const CComBSTR& channelPath, CComBSTR& document);
    HRESULT GetDtmForSystemTag(const CComBSTR& systemTag, CComPtr<IUnknown>& dtm);
    HRESULT ReleaseDtmForSystemTag(const CComBSTR& systemTag, VARIANT_BOOL& result);

private:
    CGlobalInterface m_topology;
};

}  // namespace wendal
