// The frame application's project topology as a DTM sees it: the parents
// and children of a node by system tag, and the DTM object of a node, lent
// out and handed back.
#pragma once

#include "platform/com/Dispatch.h"

struct IFrameTopology : IDispatch {
    ZV7_INTERFACE(IFrameTopology, IDispatch, "036D147A-387B-11D4-86E1-00E0987270B9")
    // A DTMSystemTagList document: the parent as DtmPrimaryParentSystemTag
    // and DtmSystemTag; empty for a node at the top of the project.
    virtual HRESULT GetParentNodes(BSTR systemTag, BSTR* systemTagList) = 0;
    // A DTMSystemTagList document of the nodes below one channel of the
    // node ("TAG/channel"), in the order they were placed.
    virtual HRESULT GetChildNodes(BSTR systemTag, BSTR channelPath, BSTR* systemTagList) = 0;
    // Slots 3 and 4 are not called by any DTM of this system; frames answer E_NOTIMPL.
    virtual HRESULT Reserved3() = 0;
    virtual HRESULT Reserved4() = 0;
    // The node's DTM object with a reference added, handed back later
    // through ReleaseDtmForSystemTag.
    virtual HRESULT GetDtmForSystemTag(BSTR systemTag, IUnknown** dtm) = 0;
    // Slots 6 and 7 are not called by any DTM of this system; frames answer E_NOTIMPL.
    virtual HRESULT Reserved6() = 0;
    virtual HRESULT Reserved7() = 0;
    // -1 in result when a DTM lent out for that tag was handed back.
    virtual HRESULT ReleaseDtmForSystemTag(BSTR systemTag, VARIANT_BOOL* result) = 0;
};
constexpr IID IID_IFrameTopology = IFrameTopology::iid;
