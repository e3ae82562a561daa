// The station's change id as an I/O module sees it: it lives only in the
// parent central-module DTM, so every operation goes to the parent's
// private online access, fetched from the global interface table for the
// calling thread. Also registers the module's system tag as an online
// client of the parent.
#pragma once

#include "common/helperclass/T_GITInterface.h"
#include "platform/com/Bstr.h"
#include "platform/fdt/IBRENK_PrivateOnlineAccess.h"
#include "servicebus/IChangeID.h"

class CChangeIDProxy : public IChangeID {
public:
    // The holder is the data set's, which revokes its entry.
    explicit CChangeIDProxy(const T_GITInterface<IBRENK_PrivateOnlineAccess>& parent);
    ~CChangeIDProxy() override = default;
    CChangeIDProxy(const CChangeIDProxy&) = delete;
    CChangeIDProxy& operator=(const CChangeIDProxy&) = delete;

    // The parent's HRESULTs; E_FAIL when the parent cannot be reached.
    HRESULT Commit(SHORT accept) override;
    HRESULT GetNewChangeId(SHORT force, USHORT* id) override;
    HRESULT IsChanged(SHORT* consistent, SHORT* reading) override;
    HRESULT RegisterOnlineClient(BSTR key);
    HRESULT UnregisterOnlineClient(BSTR key);

private:
    const T_GITInterface<IBRENK_PrivateOnlineAccess>& m_parent;
};
