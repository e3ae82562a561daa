// Between the senders inside a gateway DTM's communication object (the
// connection management, the client connections, the station-traffic
// senders) and the one upstream communication that really carries their
// requests. Every connect, disconnect and transaction request that passes
// is recorded under its invoke id with the sink of its sender and forwarded
// with the router as sink; the answer goes back to the recorded sink and the
// entry is forgotten. The router also keeps the pool of open client
// connections, through which an abort from upstream reaches them.
//
// Transaction answers are delivered under the shared side of the delivery
// lock, so several run at once; connect, disconnect and abort answers and
// AbortAll own it. A sink called from a transaction answer must therefore
// not lead, on its own thread, to AbortAll or another owning answer of the
// same router: it would wait for itself.
#pragma once

#include <thread>
#include <utility>
#include <vector>

#include "common/helperclass/CConnectionPool.h"
#include "common/helperclass/CCriticalSection.h"
#include "common/helperclass/CGUID.h"
#include "common/helperclass/CReaderWriterLock.h"
#include "common/helperclass/IFDTCommunicationEvent.h"
#include "common/helperclass/IMessageRouter.h"
#include "common/helperclass/T_Pool.h"

class CConnectionManagement;

class CFDTMessageRouter : public IMessageRouter, public IFDTCommunicationEvent {
public:
    // No more requests wait for their answers at once; a further one is
    // refused until one of them has gone.
    static constexpr ULONG MaxPendingRequests = 1000;

    // parent: the upstream communication; management: the owner's connection
    // management, told to cancel its waits during AbortAll. Neither is owned.
    // resetOnAbort: AbortAll also makes the management forget the upstream
    // connection (the I/O module's way; the central module keeps it).
    CFDTMessageRouter(IFDTCommunication* parent, CConnectionManagement* management, bool resetOnAbort);
    // Forgets the pending requests without telling their senders, waits for
    // running deliveries and sends no abort.
    ~CFDTMessageRouter() override;
    CFDTMessageRouter(const CFDTMessageRouter&) = delete;
    CFDTMessageRouter& operator=(const CFDTMessageRouter&) = delete;

    // The pool of open client connections: the owner's connection layer adds
    // and removes them; the router only looks them up and aborts them.
    CConnectionPool* GetConnectionPool() { return &m_connectionPool; }

    // Requests of the senders. E_FAIL without reaching the upstream side when
    // the invoke id is no GUID text or MaxPendingRequests are pending;
    // E_POINTER for a missing sink or accepted flag. Otherwise the upstream
    // result and accepted flag, unchanged; a request the upstream side fails
    // or refuses is forgotten at once, as no answer will come for it.
    HRESULT Abort(BSTR abortRequest) override;
    HRESULT ConnectRequest(IFDTCommunicationEvent* sink, BSTR invokeId, BSTR protocolId, BSTR request,
                           VARIANT_BOOL* accepted) override;
    HRESULT DisconnectRequest(IFDTCommunicationEvent* sink, BSTR invokeId, BSTR request,
                              VARIANT_BOOL* accepted) override;
    HRESULT TransactionRequest(IFDTCommunicationEvent* sink, BSTR invokeId, BSTR request,
                               VARIANT_BOOL* accepted) override;

    // Answers from upstream, each handed to the sink recorded under its
    // invoke id (letter case and braces do not matter) on the calling
    // thread; an answer nobody waits for is dropped. Always S_OK.
    HRESULT OnConnectResponse(BSTR invokeId, BSTR response) override;
    HRESULT OnDisconnectResponse(BSTR invokeId, BSTR response) override;
    HRESULT OnTransactionResponse(BSTR invokeId, BSTR response) override;
    // The pooled connection under this reference is told; the pool keeps it.
    HRESULT OnAbort(BSTR communicationReference) override;

    // The upstream link is lost or released: every open connection is
    // aborted and every pending request forgotten, its sender untold. Runs at
    // once on the calling thread, after the running deliveries. Always S_OK.
    HRESULT AbortAll();
    // Forgets every pending request whose answer would go to the sink.
    void RemoveSink(IFDTCommunicationEvent* sink) override;

private:
    // Which of the three request operations to forward.
    enum class RequestKind { Connect, Disconnect, Transaction };

    HRESULT Forward(RequestKind kind, IFDTCommunicationEvent* sink, BSTR invokeId, BSTR protocolId, BSTR request,
                    VARIANT_BOOL* accepted);
    bool RegisterRequest(const CGUID& invokeId, IFDTCommunicationEvent* sink);
    // Forgets the entry only while it still goes to this sink.
    void ForgetRequest(const CGUID& invokeId, IFDTCommunicationEvent* sink);
    // Takes the sink of an answer out of the table and marks it as being
    // delivered to on this thread, until DeliveryDone (a DeliveryMark
    // calls it when the delivering call is left, however it is left).
    bool TakeSink(const CGUID& invokeId, IFDTCommunicationEvent** sink);
    void DeliveryDone(IFDTCommunicationEvent* sink);
    class DeliveryMark;

    // The bodies that run under the delivery lock.
    void DeliverConnectResponse(BSTR invokeId, BSTR response);
    void DeliverDisconnectResponse(BSTR invokeId, BSTR response);
    void DeliverTransactionResponse(BSTR invokeId, BSTR response);
    void DeliverAbort(BSTR communicationReference);
    void AbortAllLocked();

    CConnectionPool m_connectionPool;
    IFDTCommunication* const m_parent;
    T_Pool<CGUID, IFDTCommunicationEvent*> m_requests;
    CConnectionManagement* const m_management;
    const bool m_resetOnAbort;
    CCriticalSection m_tableLock;
    // Answers on their way into a sink, with the thread that delivers each
    // (under the table lock): RemoveSink waits for those of other threads.
    std::vector<std::pair<IFDTCommunicationEvent*, std::thread::id>> m_delivering;
    CReaderWriterLock m_deliveryLock;
};
