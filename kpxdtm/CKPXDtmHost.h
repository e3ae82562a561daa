// The central module's private part's view of its DTM object: the object's
// own members and operations, read where the part asks.
#pragma once

#include "kpxdtm/IKPXDtmHost.h"

class CDtm;

class CKPXDtmHost final : public IKPXDtmHost {
public:
    // Not owned; the DTM object owns the private part that owns this view.
    explicit CKPXDtmHost(CDtm* dtm) : m_dtm(dtm) { }

    IUnknown* GetControllingUnknown() override;
    CKPXParameter* GetParameter() override;
    bool GetSystemTag(CComBSTR* systemTag) override;
    VARIANT_BOOL GetPrivateDialogEnabled() override;
    bool IsReleased() override;
    bool IsAllowed(LONG operation) override;
    void Transition(LONG operation) override;
    bool HasGUIObserver() override;
    bool IsAnyGUIOpen() override;

private:
    CDtm* m_dtm;
};
