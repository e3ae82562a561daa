// A DTM object lent by the frame's topology for the length of one
// operation of the central module on its children. The frame counts what it
// lends, so the object is handed back exactly once, also when the operation
// ends in an exception, and the caller learns whether the frame confirmed
// the hand-back.
#pragma once

#include "platform/com/CComBSTR.h"
#include "platform/com/CComPtr.h"
#include "platform/fdt/IFrameTopology.h"

class CDtmProperties;

class CLentDtm {
public:
    // Nothing is lent yet.
    CLentDtm(IFrameTopology* topology, CComBSTR systemTag);
    // Hands back what is still lent; the answer is lost.
    ~CLentDtm();
    CLentDtm(const CLentDtm&) = delete;
    CLentDtm& operator=(const CLentDtm&) = delete;

    // True when the frame answered S_OK with an object.
    bool Lend();
    // The lent object; null before Lend and after HandBack.
    IUnknown* Object() const { return m_object; }
    // True when nothing was lent, or the frame reported -1 for the hand-back.
    bool HandBack();

    // The frame's topology as the DTM's container offers it on the calling
    // thread; null without properties, container or topology.
    static CComPtr<IFrameTopology> TopologyOf(CDtmProperties* properties);

private:
    CComPtr<IFrameTopology> m_topology;
    CComBSTR m_systemTag;
    CComPtr<IUnknown> m_object;
    bool m_lent = false;
};
