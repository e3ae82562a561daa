// The DTM object as far as the parent's answers go: the parent's channel
// calls the DTM's FDT communication events, which hand them to the DTM's
// communication object (none: E_FAIL).
#pragma once

#include "common/helperclass/CCommunication.h"
#include "platform/com/ComObject.h"
#include "platform/fdt/IFdtCommunicationEvents.h"

#include <atomic>

namespace dtmcore_test {

class ForwardingDtm final
    : public zv7::com::ComObject<ForwardingDtm, zv7::com::DispatchImpl<IFdtCommunicationEvents>> {
public:
    std::atomic<CCommunication*> comm{nullptr};

    HRESULT OnAbort(BSTR reference) override
    {
        CCommunication* target = comm.load();
        return target ? target->OnAbort(reference) : E_FAIL;
    }
    HRESULT OnConnectResponse(BSTR id, BSTR response) override
    {
        CCommunication* target = comm.load();
        return target ? target->OnConnectResponse(id, response) : E_FAIL;
    }
    HRESULT OnDisconnectResponse(BSTR id, BSTR response) override
    {
        CCommunication* target = comm.load();
        return target ? target->OnDisconnectResponse(id, response) : E_FAIL;
    }
    HRESULT OnTransactionResponse(BSTR id, BSTR response) override
    {
        CCommunication* target = comm.load();
        return target ? target->OnTransactionResponse(id, response) : E_FAIL;
    }
};

}  // namespace dtmcore_test
