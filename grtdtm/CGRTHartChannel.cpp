/*
 * Carries a child's HART requests down to the parent's channel and the answers back up. A request
 * enters the HART adapter and passes through the coder and the DP-V1 adapter into the connection
 * handler. An answer climbs the same parts as far as the coder, which gives it to an outside
 * receiver; that receiver calls this channel's answer methods, and these lead into the HART
 * adapter and so to the child.
 */
#include "grtdtm/CGRTHartChannel.h"

#include "dtmcore/CFDTMessageRouter.h"

// The coder gets the outside receiver, not m_adapter, so the receiver sees an answer before the
// child does.
CGRTHartChannel::CGRTHartChannel(const LONG* slot, LONG channel, CFDTMessageRouter* router, FDTXMLMsg* document,
                                 CConnectionManagement* management, IHartKommunikationEvent* receiver)
    : m_adapter(document, &m_coder),
      m_coder(&m_dpv1Adapter, receiver, slot, channel),
      m_dpv1Adapter(&m_coder, &m_handler, document),
      m_handler(router, router->GetConnectionPool(), &m_dpv1Adapter, management)
{
}

HRESULT CGRTHartChannel::ConnectRequest(IFdtCommunicationEvents* callback, BSTR invokeId, BSTR protocolId,
                                        BSTR request, VARIANT_BOOL* accepted)
{
    try {
        return m_adapter.ConnectRequest(callback, invokeId, protocolId, request, accepted);
    } catch (...) {
        return S_OK;
    }
}

// No callback is passed here, unlike in the connect. If the adapter throws, accepted stays as the
// adapter left it.
HRESULT CGRTHartChannel::DisconnectRequest(BSTR invokeId, BSTR request, VARIANT_BOOL* accepted)
{
    try {
        return m_adapter.DisconnectRequest(invokeId, request, accepted);
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT CGRTHartChannel::TransactionRequest(BSTR invokeId, BSTR request, VARIANT_BOOL* accepted)
{
    try {
        return m_adapter.TransactionRequest(invokeId, request, accepted);
    } catch (...) {
        return E_FAIL;
    }
}

// The pool calls this with an abort document for the connection's HART reference and does not look
// at the result, so E_FAIL does not keep the channel from being let go.
HRESULT CGRTHartChannel::Abort(BSTR request)
{
    try {
        return m_adapter.Abort(request);
    } catch (...) {
        return E_FAIL;
    }
}

bool CGRTHartChannel::OnConnectResponse(CGUID invokeId, LONG answerKind, CComBSTR tag, BYTE preambleCount,
                                        BYTE primaryMaster, CGUID communicationReference, BYTE shortAddress,
                                        T_HART_LONG_ADDRESS longAddress, LONG errorCode,
                                        CommunicationErrorElement error)
{
    return m_adapter.OnConnectResponse(invokeId, answerKind, tag, preambleCount, primaryMaster, communicationReference,
                                       shortAddress, longAddress, errorCode, error);
}

bool CGRTHartChannel::OnDisconnectResponse(CGUID invokeId, LONG answerKind, CGUID communicationReference,
                                           LONG errorCode, CommunicationErrorElement error)
{
    return m_adapter.OnDisconnectResponse(invokeId, answerKind, communicationReference, errorCode, error);
}

bool CGRTHartChannel::OnTransactionResponse(CGUID invokeId, LONG answerKind, CGUID communicationReference,
                                            LONG errorCode, BYTE command, BYTE responseCode, BYTE deviceStatus,
                                            CComBSTR data, CommunicationErrorElement error)
{
    return m_adapter.OnTransactionResponse(invokeId, answerKind, communicationReference, errorCode, command,
                                           responseCode, deviceStatus, data, error);
}

// The pool calls this before it lets the channel go, because the adapter must still be there to
// tell the child; the result becomes part of the pool's own.
bool CGRTHartChannel::OnAbort(CGUID communicationReference)
{
    return m_adapter.OnAbort(communicationReference);
}
