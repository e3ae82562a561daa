// One HART connection of a child device DTM below a channel of the I/O
// module, made of four parts: the adapter between the child's FDT HART
// documents and the coder, the coder that tunnels HART through DP-V1
// records, the DP-V1 adapter that writes those records as FDT PROFIBUS
// DP-V1 documents, and the connection handler that carries them as one
// client connection over the module's shared upstream connection to the
// parent central module.
//
// The coder's answers go to the channel communication, which hands them
// back to this channel. A channel is deleted only through the
// deferred-deletion list (or with its pool): its coder may still be on the
// stack when it is let go.
#pragma once

#include "common/helperclass/CConnectionHandler.h"
#include "grtdtm/CHARTAdapter.h"
#include "grtdtm/CHartCoder.h"
#include "grtdtm/IDisposableObject.h"
#include "servicebus/CDPV1FDTAdapter.h"

class CConnectionManagement;
class CFDTMessageRouter;
class FDTXMLMsg;

class CGRTHartChannel : public IHartKommunikationEvent, public IDisposableObject {
public:
    // Nothing is owned; all outlive the channel.
    CGRTHartChannel(const LONG* slot, LONG channel, CFDTMessageRouter* router, FDTXMLMsg* document,
                    CConnectionManagement* management, IHartKommunikationEvent* receiver);
    ~CGRTHartChannel() override = default;
    CGRTHartChannel(const CGRTHartChannel&) = delete;
    CGRTHartChannel& operator=(const CGRTHartChannel&) = delete;

    // The child's requests, passed to the adapter.
    HRESULT ConnectRequest(IFdtCommunicationEvents* callback, BSTR invokeId, BSTR protocolId, BSTR request,
                           VARIANT_BOOL* accepted);
    HRESULT DisconnectRequest(BSTR invokeId, BSTR request, VARIANT_BOOL* accepted);
    HRESULT TransactionRequest(BSTR invokeId, BSTR request, VARIANT_BOOL* accepted);
    HRESULT Abort(BSTR request);

    // The coder's answers, handed back by the channel communication, to the adapter.
    bool OnConnectResponse(CGUID invokeId, LONG answerKind, CComBSTR tag, BYTE preambleCount, BYTE primaryMaster,
                           CGUID communicationReference, BYTE shortAddress, T_HART_LONG_ADDRESS longAddress,
                           LONG errorCode, CommunicationErrorElement error) override;
    bool OnDisconnectResponse(CGUID invokeId, LONG answerKind, CGUID communicationReference, LONG errorCode,
                              CommunicationErrorElement error) override;
    bool OnTransactionResponse(CGUID invokeId, LONG answerKind, CGUID communicationReference, LONG errorCode,
                               BYTE command, BYTE responseCode, BYTE deviceStatus, CComBSTR data,
                               CommunicationErrorElement error) override;
    bool OnAbort(CGUID communicationReference) override;

private:
    // Built in this order, each only keeping the others' addresses.
    CHARTAdapter m_adapter;
    CHartCoder m_coder;
    CDPV1FDTAdapter m_dpv1Adapter;
    CConnectionHandler m_handler;
};
