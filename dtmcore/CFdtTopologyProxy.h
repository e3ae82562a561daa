// The frame's topology for the length of one operation of the central
// module's child handling, which may run on any thread: the topology is
// parked in the global interface table and fetched anew for every call.
#pragma once

#include "common/helperclass/T_GITInterface.h"
#include "platform/com/CComBSTR.h"
#include "platform/fdt/IFrameTopology.h"

class CFdtTopologyProxy {
public:
    // Throws E_POINTER (as a LONG) for a null container and CComError(E_FAIL)
    // for a container without the topology.
    explicit CFdtTopologyProxy(IUnknown* container);
    virtual ~CFdtTopologyProxy();
    CFdtTopologyProxy(const CFdtTopologyProxy&) = delete;
    CFdtTopologyProxy& operator=(const CFdtTopologyProxy&) = delete;

    // The frame's answer unchanged; E_FAIL when the topology cannot be
    // fetched or the call throws.
    HRESULT GetChildDtm(CComBSTR systemTag, IUnknown** dtm);
    HRESULT ReleaseChildDtm(CComBSTR systemTag, VARIANT_BOOL* released);

private:
    T_GITInterface<IFrameTopology> m_topology;
};
