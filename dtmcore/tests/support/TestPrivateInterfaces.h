// The test flavour's private part of the DTM object: one interface,
// IBRENK_PrivateOnlineAccess2, answered for the DTM object (whose
// identity and reference count it shares), and a parent it gives back.
#pragma once

#include "dtmcore/CDtmPrivateInterfaces.h"
#include "platform/com/Dispatch.h"
#include "platform/fdt/IBRENK_PrivateOnlineAccess2.h"

class CDtm;

namespace dtmcore_test {

class CTestPrivateInterfaces : public CDtmPrivateInterfaces,
                               public zv7::com::DispatchImpl<IBRENK_PrivateOnlineAccess2> {
public:
    explicit CTestPrivateInterfaces(CDtm* dtm) : m_dtm(dtm) { }

    HRESULT QueryPrivateInterface(const IID& iid, void** object) override;
    // Gives "PARENT" back through the frame's topology.
    void ReleaseParentDtm() override;

    // IUnknown of the DTM object.
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;
    // -1 while not online; E_FAIL online and once the communication is gone.
    HRESULT isOffline(VARIANT_BOOL* offline) override;

private:
    CDtm* m_dtm;
};

}  // namespace dtmcore_test
