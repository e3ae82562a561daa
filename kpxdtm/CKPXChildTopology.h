// Which I/O-module DTM sits in which slot of the central module. The frame
// places a child on slot channel n (slot n + 1) and asks first whether the
// slot is free, or whether the child may go; once placed, the child gets the
// slot as its bus address, the data set records its tag, the station's
// configuration gets a new change id and the audit trail an entry. A
// removal is recorded the same way. Around the building of the DTM's
// parameter document, the children are fetched from the frame and handed
// back.
//
// Keeps nothing of its own: the record lives in the data set, which is
// looked up at every call, so a data set made after this object is found.
#pragma once

#include "common/helperclass/CChildTopology.h"

#include <functional>

class CFdtTopologyProxy;
class CKPXParameter;
class CMarshalledChannel;

class CKPXChildTopology : public CChildTopology {
public:
    static constexpr LONG SlotChannels = 16;
    // The parameter documents a child is asked for and given back.
    static constexpr const wchar_t* ParameterPath = L"FDT";

    // parameter: where the factory keeps the data set; nothing is owned.
    CKPXChildTopology(FDTXMLMsg* document, CDTMFunctions* functions, CDtmProperties* properties,
                      CKPXParameter* const* parameter);

    // True while the slot has no child in the record nor in the frame.
    bool ValidateAddChild(CComBSTR childSystemTag, LONG channel) override;
    // False while a channel of the slot's child is protected by a channel
    // assignment (the user is told) or cannot be read.
    bool ValidateRemoveChild(CComBSTR childSystemTag, LONG channel) override;
    // Refused before the child is touched when the slot already has a tag,
    // and before anything is recorded when the child does not take its new
    // bus address. A change id that cannot be taken afterwards leaves the
    // slot recorded; the answer is the audit entry's.
    bool OnAddChild(CComBSTR childSystemTag, LONG channel) override;
    // False when the slot had no child; a change id that cannot be taken
    // leaves the removal recorded without an audit entry.
    bool OnRemoveChild(CComBSTR childSystemTag, LONG channel) override;
    void ForEachChildFetch() override;
    void ForEachChildNotify() override;

private:
    CKPXParameter* DataSet() const;
    CMarshalledChannel* Record() const;
    // Slots 1 to 16 in order, each child's tag with the frame's topology.
    void ForEachChild(const std::function<void(CFdtTopologyProxy&, const CComBSTR&)>& visit);
    // The slot's child takes the slot as its bus address.
    bool GiveBusAddress(const CComBSTR& childSystemTag, ULONG slot);
    // A new change id, committed; false when none was given.
    bool AdvanceChangeId();
    bool AddAuditEntry(const wchar_t* format, ULONG slot);

    CKPXParameter* const* m_parameter;
};
