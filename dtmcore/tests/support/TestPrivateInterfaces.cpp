/*
 * Lets the DTM object answer for one more interface through a separate C++ object. QueryInterface,
 * AddRef and Release go to the DTM's controlling unknown, so a client sees a single COM identity
 * and reference count. m_dtm is a plain pointer used without a null test, so the DTM has to
 * outlive the calls made here.
 */
#include "TestPrivateInterfaces.h"

#include "dtmcore/CDtm.h"
#include "dtmcore/CDtmProperties.h"
#include "platform/com/CComPtr.h"
#include "platform/fdt/IFrameTopology.h"

namespace dtmcore_test {

HRESULT CTestPrivateInterfaces::QueryPrivateInterface(const IID& iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (iid != IID_IBRENK_PrivateOnlineAccess2)
        return E_NOINTERFACE;
    *object = static_cast<IBRENK_PrivateOnlineAccess2*>(this);
    // Counts on the DTM's controlling unknown; the caller gives the reference back through
    // Release, which goes there too.
    AddRef();
    return S_OK;
}

void CTestPrivateInterfaces::ReleaseParentDtm()
{
    CDtmProperties* properties = m_dtm->GetProperties();
    if (!properties)
        return;
    CComQIPtr<IFrameTopology> topology(properties->GetContainer().p);
    VARIANT_BOOL released = VARIANT_FALSE;
    if (topology)
        topology->ReleaseDtmForSystemTag(CComBSTR(L"PARENT"), &released);
}

HRESULT CTestPrivateInterfaces::QueryInterface(REFIID riid, void** ppv)
{
    return m_dtm->GetControllingUnknown()->QueryInterface(riid, ppv);
}

ULONG CTestPrivateInterfaces::AddRef()
{
    return m_dtm->GetControllingUnknown()->AddRef();
}

ULONG CTestPrivateInterfaces::Release()
{
    return m_dtm->GetControllingUnknown()->Release();
}

HRESULT CTestPrivateInterfaces::isOffline(VARIANT_BOOL* offline)
{
    if (!offline)
        return E_POINTER;
    auto guard = m_dtm->ShareReleaseGuard();
    // After the release the communication is gone: refused.
    if (!m_dtm->GetCommunication() || m_dtm->GetStateMachine()->GetState() == STATE_ONLINE)
        return E_FAIL;
    *offline = VARIANT_TRUE;
    return S_OK;
}

}  // namespace dtmcore_test
