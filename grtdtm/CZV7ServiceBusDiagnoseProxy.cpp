/*
 * Forwards the state questions to the parent's online interface and returns the HRESULT of
 * CallParent, with the answer in the caller's variable. TestCentralModuleFlag alone answers
 * without the parent. The parent holder is kept by reference, so it must outlive this object.
 */
#include "grtdtm/CZV7ServiceBusDiagnoseProxy.h"

#include "grtdtm/ParentCall.h"
#include "platform/fdt/IBRENK_PrivateOnlineAccess2.h"

CZV7ServiceBusDiagnoseProxy::CZV7ServiceBusDiagnoseProxy(const T_GITInterface<IBRENK_PrivateOnlineAccess>& parent)
    : m_parent(parent)
{
}

HRESULT CZV7ServiceBusDiagnoseProxy::TestCentralModuleState(SHORT kind, VARIANT_BOOL* allowed)
{
    return CallParent(m_parent, [&](IBRENK_PrivateOnlineAccess* p) { return p->isWriteAllowed(kind, allowed); });
}

HRESULT CZV7ServiceBusDiagnoseProxy::TestSlotStates(VARIANT_BOOL* fault)
{
    return CallParent(m_parent, [&](IBRENK_PrivateOnlineAccess* p) { return p->getModulErrorFlag(fault); });
}

HRESULT CZV7ServiceBusDiagnoseProxy::TestCentralModuleFault(VARIANT_BOOL* fault)
{
    return CallParent(m_parent, [&](IBRENK_PrivateOnlineAccess* p) { return p->getKPXStateFlag(fault); });
}

HRESULT CZV7ServiceBusDiagnoseProxy::TestCentralModuleFlag(VARIANT_BOOL* flag)
{
    if (flag)
        *flag = 0;
    return S_OK;
}

HRESULT CZV7ServiceBusDiagnoseProxy::GetParentState(VARIANT_BOOL* offline)
{
    return CallParent(m_parent, [&](IBRENK_PrivateOnlineAccess* p) {
        // isOffline belongs to a second interface, which is queried at each call; a parent without
        // it gives E_FAIL and offline stays unwritten.
        CComQIPtr<IBRENK_PrivateOnlineAccess2> second(p);
        if (!second)
            return E_FAIL;
        return second->isOffline(offline);
    });
}
