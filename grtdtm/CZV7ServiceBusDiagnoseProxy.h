// The station state as an I/O module sees it: the central module's state,
// the slots' fault flag and whether the central module is offline, asked
// of the parent central-module DTM at each call.
#pragma once

#include "common/helperclass/T_GITInterface.h"
#include "platform/fdt/IBRENK_PrivateOnlineAccess.h"
#include "platform/win/WinTypes.h"
#include "servicebus/IZV7ServiceBusDiagnose.h"

// Unlike the central module's own diagnosis, the parent's failures are
// passed through: a caller tells an unreachable parent from a "false".
class CZV7ServiceBusDiagnoseProxy : public IZV7ServiceBusDiagnose {
public:
    explicit CZV7ServiceBusDiagnoseProxy(const T_GITInterface<IBRENK_PrivateOnlineAccess>& parent);
    virtual ~CZV7ServiceBusDiagnoseProxy() = default;
    CZV7ServiceBusDiagnoseProxy(const CZV7ServiceBusDiagnoseProxy&) = delete;
    CZV7ServiceBusDiagnoseProxy& operator=(const CZV7ServiceBusDiagnoseProxy&) = delete;

    // kind -1 asks whether a download is allowed.
    HRESULT TestCentralModuleState(SHORT kind, VARIANT_BOOL* allowed) override;
    HRESULT TestSlotStates(VARIANT_BOOL* fault) override;
    HRESULT TestCentralModuleFault(VARIANT_BOOL* fault) override;
    // An I/O module has no such flag: S_OK and false, without the parent.
    HRESULT TestCentralModuleFlag(VARIANT_BOOL* flag) override;
    // -1 only while the central module is not connected; the parent answers
    // E_FAIL while it is.
    HRESULT GetParentState(VARIANT_BOOL* offline);

private:
    const T_GITInterface<IBRENK_PrivateOnlineAccess>& m_parent;
};
