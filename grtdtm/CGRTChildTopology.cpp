/*
 * Turns each placing or removing of a child into one line of the audit trail, both through
 * AddEntry.
 */
#include "grtdtm/CGRTChildTopology.h"

#include "common/helperclass/CAuditTrail.h"

#include <cwchar>

CGRTChildTopology::CGRTChildTopology(FDTXMLMsg* document, CDTMFunctions* functions, CDtmProperties* properties,
                                     CAuditTrail* audit, const LONG* slot)
    : CChildTopology(document, functions, properties), m_audit(audit), m_slot(slot)
{
}

bool CGRTChildTopology::OnAddChild(CComBSTR, LONG channel)
{
    // AddEntry supplies two ints, slot first and channel second, so a format must hold exactly
    // these two in that order.
    return AddEntry(L"AddChild Slot%i\\Channel%i", channel);
}

bool CGRTChildTopology::OnRemoveChild(CComBSTR, LONG channel)
{
    return AddEntry(L"RemoveChild Slot%i\\Channel%i", channel);
}

bool CGRTChildTopology::AddEntry(const wchar_t* format, LONG channel)
{
    try {
        if (!m_audit)
            return false;
        wchar_t text[260];
        // The slot is read through the pointer at this moment, so a changed slot shows in later
        // entries. Slot 3 and channel 0 give "AddChild Slot3\Channel0".
        std::swprintf(text, 260, format, static_cast<int>(*m_slot), static_cast<int>(channel));
        return m_audit->AddEntry(CComBSTR(text));
    } catch (...) {
        return false;
    }
}
