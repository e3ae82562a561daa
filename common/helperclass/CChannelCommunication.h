// What a channel of the DTM does with the communication of its child DTMs:
// the central module and the I/O module each derive their own. The channel
// object checks the arguments (present, protocol of the channel) first.
#pragma once

#include "common/helperclass/CGUID.h"
#include "platform/com/Variant.h"
#include "platform/fdt/IFdtCommunicationEvents.h"
#include "platform/win/WinTypes.h"

class CChannelCommunication {
public:
    virtual ~CChannelCommunication() = default;
    // Called on a worker thread of the channel object.
    virtual HRESULT Abort(BSTR communicationReference) = 0;
    virtual HRESULT ConnectRequest(IFdtCommunicationEvents* callback, BSTR invokeId, BSTR protocolId, BSTR request,
                                   VARIANT_BOOL* result) = 0;
    virtual HRESULT DisconnectRequest(BSTR invokeId, BSTR request, VARIANT_BOOL* result) = 0;
    virtual HRESULT TransactionRequest(BSTR invokeId, BSTR request, VARIANT_BOOL* result) = 0;
    // S_OK lets the channel perform its scan transition.
    virtual HRESULT ScanRequest(BSTR invokeId, BSTR scanArgument, ULONG channel, VARIANT_BOOL* result) = 0;
    virtual bool StartScan(CGUID invokeId) = 0;
    virtual HRESULT CancelScan(BSTR invokeId, VARIANT_BOOL* result) = 0;
};
