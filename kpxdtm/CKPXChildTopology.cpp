/*
 * Checks and records which child DTM sits in which slot. OnAddChild first has GiveBusAddress
 * rewrite the child's parameter document, and only then stores the tag, takes a change id and
 * writes the audit entry; OnRemoveChild clears the tag first and then does the same bookkeeping.
 * Fetching and releasing the children share one walk over the recorded tags. Exceptions inside the
 * add, remove and validate calls become false, while the walk swallows them.
 */
#include "kpxdtm/CKPXChildTopology.h"

#include "common/helperclass/CAuditTrail.h"
#include "common/xmlhelperclass/FDTXMLMsg.h"
#include "dtmcore/CDtmProperties.h"
#include "dtmcore/CFdtTopologyProxy.h"
#include "dtmcore/CMarshalledChannel.h"
#include "kpxdtm/CKPXParameter.h"
#include "platform/com/CComPtr.h"
#include "platform/fdt/IDtmParameter.h"

#include <cwchar>
#include <functional>
#include <iterator>
#include <memory>

namespace {

constexpr USHORT ChangeIdAsked = 0;
constexpr USHORT ChangeIdTaken = 0xFFFF;

// Slot of a slot channel; 0 for a channel the central module does not have.
ULONG SlotOf(LONG channel)
{
    // Channel 0 gives slot 1 and channel 15 slot 16; -1 and 16 both give 0, which the callers
    // treat as a refusal.
    return channel >= 0 && channel < CKPXChildTopology::SlotChannels ? static_cast<ULONG>(channel) + 1 : 0;
}

}  // namespace

CKPXChildTopology::CKPXChildTopology(FDTXMLMsg* document, CDTMFunctions* functions, CDtmProperties* properties,
                                     CKPXParameter* const* parameter)
    : CChildTopology(document, functions, properties), m_parameter(parameter)
{
}

CKPXParameter* CKPXChildTopology::DataSet() const
{
    // Null both when no place for the data set was given and when that place is still empty;
    // callers must test for it.
    return m_parameter ? *m_parameter : nullptr;
}

CMarshalledChannel* CKPXChildTopology::Record() const
{
    CKPXParameter* dataSet = DataSet();
    return dataSet ? dataSet->GetMarshalledChannel() : nullptr;
}

bool CKPXChildTopology::ValidateAddChild(CComBSTR, LONG channel)
{
    try {
        CMarshalledChannel* record = Record();
        const ULONG slot = SlotOf(channel);
        CComBSTR present;
        // Only whether a tag is found counts here; its text is not used.
        return record && slot != 0 && !record->GetChildSystemTag(slot, std::addressof(present));
    } catch (...) {
        return false;
    }
}

bool CKPXChildTopology::ValidateRemoveChild(CComBSTR, LONG channel)
{
    try {
        CMarshalledChannel* record = Record();
        const ULONG slot = SlotOf(channel);
        return record && slot != 0 && record->CanRemoveChild(slot);
    } catch (...) {
        return false;
    }
}

bool CKPXChildTopology::OnAddChild(CComBSTR childSystemTag, LONG channel)
{
    try {
        CMarshalledChannel* record = Record();
        const ULONG slot = SlotOf(channel);
        // A slot that already names a child stays with it; the newcomer
        // keeps the bus address it has.
        if (!record || slot == 0 || record->HoldsChildSystemTag(slot))
            return false;
        if (!GiveBusAddress(childSystemTag, slot))
            return false;
        if (!record->StoreChildSystemTag(slot, 1, childSystemTag))
            return false;
        AdvanceChangeId();
        return AddAuditEntry(L"AddChild Slot%i", slot);
    } catch (...) {
        return false;
    }
}

bool CKPXChildTopology::OnRemoveChild(CComBSTR, LONG channel)
{
    try {
        CKPXParameter* dataSet = DataSet();
        CMarshalledChannel* record = Record();
        const ULONG slot = SlotOf(channel);
        // Record() is non-null only by way of the data set, so passing this test also covers the
        // use of dataSet below.
        if (!record || slot == 0 || !record->RemoveChild(slot))
            return false;
        dataSet->OnChildRemoved(slot);
        if (!AdvanceChangeId())
            return false;
        return AddAuditEntry(L"RemoveChild Slot%i", slot);
    } catch (...) {
        return false;
    }
}

void CKPXChildTopology::ForEachChildFetch()
{
    ForEachChild([](CFdtTopologyProxy& topology, const CComBSTR& tag) {
        CComPtr<IUnknown> child;
        // The local pointer drops its COM reference when the lambda ends, but the frame's loan
        // stays open until ForEachChildNotify releases it, so the two walks belong together.
        topology.GetChildDtm(tag, &child);
    });
}

void CKPXChildTopology::ForEachChildNotify()
{
    ForEachChild([](CFdtTopologyProxy& topology, const CComBSTR& tag) {
        VARIANT_BOOL released = VARIANT_FALSE;
        topology.ReleaseChildDtm(tag, &released);
    });
}

// One try block surrounds the whole loop: an exception at slot 3 ends the walk and leaves slots 4
// to 16 unvisited.
void CKPXChildTopology::ForEachChild(const std::function<void(CFdtTopologyProxy&, const CComBSTR&)>& visit)
{
    try {
        CMarshalledChannel* record = Record();
        if (!record || !m_properties)
            return;
        // The frame is asked only once a slot has a child.
        std::unique_ptr<CFdtTopologyProxy> topology;
        for (ULONG slot = 1; slot <= CMarshalledChannel::Slots; ++slot) {
            CComBSTR tag;
            if (!record->GetChildSystemTag(slot, std::addressof(tag)))
                continue;
            if (!topology)
                topology = std::make_unique<CFdtTopologyProxy>(m_properties->GetContainer());
            visit(*topology, tag);
        }
    } catch (...) {
    }
}

bool CKPXChildTopology::GiveBusAddress(const CComBSTR& childSystemTag, ULONG slot)
{
    if (!m_properties || !m_document)
        return false;
    CFdtTopologyProxy topology(m_properties->GetContainer());
    CComPtr<IUnknown> child;
    // Tested before the hand-back guard exists, so a child that was not obtained is not released.
    if (topology.GetChildDtm(childSystemTag, &child) != S_OK || !child)
        return false;
    // The frame counts what it lends: whatever follows, the child goes back.
    struct HandBack {
        CFdtTopologyProxy& topology;
        const CComBSTR& tag;
        ~HandBack()
        {
            VARIANT_BOOL released = VARIANT_FALSE;
            topology.ReleaseChildDtm(tag, &released);
        }
    } handBack{topology, childSystemTag};

    // Declared after handBack, so this interface is released before the child goes back to the
    // frame; the child pointer, declared earlier, is released last.
    CComPtr<IDtmParameter> parameter;
    if (FAILED(child->QueryInterface(IID_IDtmParameter, reinterpret_cast<void**>(&parameter))) || !parameter)
        return false;
    const CComBSTR path(ParameterPath);
    BSTR text = nullptr;
    if (parameter->GetParameters(path, &text) != S_OK)
        return false;
    CComBSTR document;
    // Attach takes over the returned string without copying it, and document frees it on every
    // path out.
    document.Attach(text);
    // Changes the document in place, and the same text is then given back to the child. The cast
    // loses nothing, since slots run from 1 to 16.
    if (!m_document->SetBusAddress(static_cast<BYTE>(slot), document))
        return false;
    VARIANT_BOOL taken = VARIANT_FALSE;
    // Both answers must agree: S_OK with taken still VARIANT_FALSE counts as a refusal.
    return parameter->SetParameters(path, document, &taken) == S_OK && taken == VARIANT_TRUE;
}

bool CKPXChildTopology::AdvanceChangeId()
{
    CKPXParameter* dataSet = DataSet();
    LONG changeId = 0;
    // Any result other than S_OK, even another success code, counts as no id given, and then
    // nothing is committed.
    if (!dataSet || dataSet->GetNewChangeID(ChangeIdAsked, &changeId) != S_OK)
        return false;
    dataSet->CommitChangeID(ChangeIdTaken);
    return true;
}

// The format must hold exactly one %i, which the cast to int matches: "AddChild Slot%i" with slot
// 3 gives "AddChild Slot3". Without a data set or audit trail the answer is false, though the
// caller's change to the record stands.
bool CKPXChildTopology::AddAuditEntry(const wchar_t* format, ULONG slot)
{
    CKPXParameter* dataSet = DataSet();
    CAuditTrail* audit = dataSet ? dataSet->GetAuditTrail() : nullptr;
    if (!audit)
        return false;
    wchar_t text[64] = {};
    std::swprintf(text, std::size(text), format, static_cast<int>(slot));
    return audit->AddEntry(CComBSTR(text));
}
