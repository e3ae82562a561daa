/*
 * Forwards each question and transition of the private part to the DTM object and keeps no copies,
 * so an answer is as current as the object behind it. The DTM object must outlive this view, and
 * its state machine must exist before IsAllowed or Transition is called.
 */
#include "kpxdtm/CKPXDtmHost.h"

#include "dtmcore/CDtm.h"
#include "dtmcore/CDtmProperties.h"
#include "dtmcore/CStatemachine.h"
#include "kpxdtm/CKPXParameter.h"

IUnknown* CKPXDtmHost::GetControllingUnknown()
{
    return m_dtm->GetControllingUnknown();
}

CKPXParameter* CKPXDtmHost::GetParameter()
{
    // The central module's factory made the data set.
    return static_cast<CKPXParameter*>(m_dtm->GetParameter());
}

bool CKPXDtmHost::GetSystemTag(CComBSTR* systemTag)
{
    CDtmProperties* properties = m_dtm->GetProperties();
    // False leaves the caller's tag untouched.
    if (!properties || !systemTag)
        return false;
    *systemTag = properties->GetSystemTag();
    return true;
}

VARIANT_BOOL CKPXDtmHost::GetPrivateDialogEnabled()
{
    // Automation's true is -1, so the bool is mapped and not cast.
    return m_dtm->ArePrivateDialogsEnabled() ? VARIANT_TRUE : VARIANT_FALSE;
}

bool CKPXDtmHost::IsReleased()
{
    return m_dtm->IsReleased();
}

bool CKPXDtmHost::IsAllowed(LONG operation)
{
    return m_dtm->GetStateMachine()->IsAllowed(operation);
}

void CKPXDtmHost::Transition(LONG operation)
{
    m_dtm->GetStateMachine()->Transition(operation);
}

bool CKPXDtmHost::HasGUIObserver()
{
    return m_dtm->GetObserver() != nullptr;
}

bool CKPXDtmHost::IsAnyGUIOpen()
{
    return m_dtm->IsAnyUserInterfaceOpen();
}
