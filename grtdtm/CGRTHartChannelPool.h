// The HART connections of the child device DTMs below one channel of the
// I/O module: each by the invoke id of its pending connect, disconnect or
// transaction, and by its HART communication reference while connected.
// The pool owns its channels; one it lets go goes to the deferred-deletion
// list of the module's message router, because the channel's own coder may
// be the caller; the router deletes it once its delivery has returned.
//
// Everything runs under the pool's lock, except the calls into channels,
// which are made after it is left.
#pragma once

#include "common/helperclass/CCriticalSection.h"
#include "common/helperclass/CGUID.h"
#include "common/helperclass/T_Pool.h"
#include "common/xmlhelperclass/FdtDataTypeElements.h"
#include "common/xmlhelperclass/HartCommunicationElements.h"
#include "platform/com/CComBSTR.h"

class CFDTMessageRouter;
class CGRTHartChannel;
class FDTXMLMsg;

class CGRTHartChannelPool {
public:
    // router: the message router that delivers the channels' answers (not
    // owned; it deletes the channels the pool lets go).
    CGRTHartChannelPool(FDTXMLMsg* document, const CFDTMessageRouter* router);
    // Deletes every channel still held.
    virtual ~CGRTHartChannelPool();
    CGRTHartChannelPool(const CGRTHartChannelPool&) = delete;
    CGRTHartChannelPool& operator=(const CGRTHartChannelPool&) = delete;

    // False when the invoke id is already pending: two requests under one
    // invoke id could not be told apart by their answers.
    bool AddRequest(const CGUID& invokeId, CGRTHartChannel* channel);
    bool FindRequest(const CGUID& invokeId, CGRTHartChannel** channel);
    bool RemoveRequest(const CGUID& invokeId);
    bool AddInvokeReference(const CGUID& invokeId, const CGUID& communicationReference);
    bool RemoveInvokeReference(const CGUID& invokeId);
    // Forgets a pending disconnect or transaction and gives its channel.
    bool CompleteRequest(const CGUID& invokeId, CGRTHartChannel** channel);
    bool TakeConnectedChannel(const CGUID& communicationReference, CGRTHartChannel* channel);
    bool FindChannel(const CGUID& communicationReference, CGRTHartChannel** channel);
    // Lets a connected channel go, with every request still pending on it;
    // the channel goes to the deferred-deletion list.
    bool RemoveChannel(const CGUID& communicationReference);
    // Lets a channel go that never connected, to the deferred-deletion list.
    void DisposeChannel(CGRTHartChannel* channel);
    // The child aborted: the channel's DP-V1 connection is aborted and the
    // channel let go; the child is not called. True also for no channel.
    bool Abort(const CGUID& communicationReference);
    // The connection under this reference is gone: its child is told and
    // the channel let go. False when no connected channel has it.
    bool OnAbort(const CGUID& communicationReference);
    ULONG GetConnectedCount();

    bool CreateAbortDocument(const CComBSTR& reference, CComBSTR& document);
    bool CreateDisconnectDocument(const CComBSTR& reference, CComBSTR& document);
    bool CreateTransactionDocument(const DataExchangeRequestElement& request, const CommunicationDataElement& data,
                                   CComBSTR& document);

private:
    T_Pool<CGUID, CGRTHartChannel*> m_connected;
    T_Pool<CGUID, CGRTHartChannel*> m_pending;
    T_Pool<CGUID, CGUID> m_invokeReferences;
    CCriticalSection m_lock;
    FDTXMLMsg* m_document;
    const CFDTMessageRouter* m_router;
};
