// The HART device DTMs below the I/O module's channels: placing or removing
// one is written to the frame's audit trail with the module's slot and the
// channel's number.
#pragma once

#include "common/helperclass/CChildTopology.h"

class CAuditTrail;

class CGRTChildTopology : public CChildTopology {
public:
    // audit: the data set's audit trail; slot: the data set's slot field.
    // Neither is owned.
    CGRTChildTopology(FDTXMLMsg* document, CDTMFunctions* functions, CDtmProperties* properties, CAuditTrail* audit,
                      const LONG* slot);

    bool OnAddChild(CComBSTR childSystemTag, LONG channel) override;
    bool OnRemoveChild(CComBSTR childSystemTag, LONG channel) override;

private:
    bool AddEntry(const wchar_t* format, LONG channel);

    CAuditTrail* m_audit;
    const LONG* m_slot;
};
