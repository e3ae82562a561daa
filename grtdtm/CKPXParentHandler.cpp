/*
 * Puts questions about the station to the parent through its COM interfaces, each as a lambda
 * handed to CallParent. The device info and compare answers land in local structures, are copied
 * into the caller's record and then have their strings freed here. A result other than S_OK is
 * reported as false.
 */
#include "grtdtm/CKPXParentHandler.h"

#include "dtmcore/CZV7InterfaceConverter.h"
#include "grtdtm/ParentCall.h"

CKPXParentHandler::CKPXParentHandler(const T_GITInterface<IBRENK_PrivateOnlineAccess>& onlineAccess,
                                     const T_GITInterface<IBRENK_Properties>& properties, const LONG* slot)
    : m_onlineAccess(onlineAccess), m_properties(properties), m_slot(slot)
{
}

bool CKPXParentHandler::GetParentDeviceName(T_DEVICE_INFO* info)
{
    if (!info)
        return false;
    const HRESULT hr = CallParent(m_properties, [&](IBRENK_Properties* p) {
        T_IF_DEVICE_INFO answer{};
        const HRESULT result = p->getDeviceInfo(&answer);
        bool copied = false;
        if (result == S_OK)
            copied = CZV7InterfaceConverter().Convert(answer, info);
        // The strings are freed only after Convert has read them, and on failure too: fields the
        // parent left unset are null from the zeroed structure, which SysFreeString ignores.
        SysFreeString(answer.moduleType);
        SysFreeString(answer.moduleName);
        SysFreeString(answer.variant);
        return result == S_OK && copied ? S_OK : E_FAIL;
    });
    return hr == S_OK;
}

bool CKPXParentHandler::GetOnlineCompareText(T_COMPARE_TEXT* compare)
{
    if (!compare)
        return false;
    const HRESULT hr = CallParent(m_onlineAccess, [&](IBRENK_PrivateOnlineAccess* p) {
        T_IF_COMPARE_TEXT answer{};
        const HRESULT result = p->getSlotCompareText(*m_slot, &answer);
        if (result == S_OK) {
            compare->bEqual = answer.bEqual;
            // Copied into a CComBSTR before the answer's string is freed; a null message becomes
            // an empty text.
            compare->message = CComBSTR(answer.message ? answer.message : L"");
        }
        SysFreeString(answer.message);
        return result;
    });
    return hr == S_OK;
}

bool CKPXParentHandler::IsParentEthernet(VARIANT_BOOL* ethernet)
{
    return CallParent(m_properties, [&](IBRENK_Properties* p) { return p->isEthernet(ethernet); }) == S_OK;
}
