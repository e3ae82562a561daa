// One client connection carried over the DTM's single upstream connection.
// Its client (a DP-V1-over-FDT adapter) talks FDT communication as if it had
// a channel of its own: connects and disconnects are queued with the
// connection management, transactions go straight to the message router,
// and every answer goes back to the client. While open, the handler is
// pooled under its communication reference, so that a lost upstream
// connection reaches it as an abort.
#pragma once

#include "common/helperclass/CCriticalSection.h"
#include "common/helperclass/CGUID.h"
#include "common/helperclass/IConnectionMgtEvents.h"
#include "common/helperclass/IFDTCommunication.h"
#include "common/helperclass/IMessageRouter.h"

class CConnectionManagement;
class CConnectionPool;

class CConnectionHandler : public IFDTCommunicationEvent, public IFDTCommunication, public IConnectionMgtEvents {
public:
    static constexpr LONG Closed = 0;
    static constexpr LONG Open = 1;

    // Nothing is owned; all four must outlive the handler.
    CConnectionHandler(IMessageRouter* upstream, CConnectionPool* pool, IFDTCommunicationEvent* client,
                       CConnectionManagement* management);
    // A handler that is still open leaves the pool and the router's pending
    // requests, so that neither calls it after it is gone.
    ~CConnectionHandler() override;
    CConnectionHandler(const CConnectionHandler&) = delete;
    CConnectionHandler& operator=(const CConnectionHandler&) = delete;

    // Requests of the client. The sink passed with them is not used: every
    // answer goes to the client given at construction.
    HRESULT Abort(BSTR abortRequest) override;
    HRESULT ConnectRequest(IFDTCommunicationEvent* sink, BSTR invokeId, BSTR protocolId, BSTR request,
                           VARIANT_BOOL* accepted) override;
    HRESULT DisconnectRequest(IFDTCommunicationEvent* sink, BSTR invokeId, BSTR request,
                              VARIANT_BOOL* accepted) override;
    HRESULT TransactionRequest(IFDTCommunicationEvent* sink, BSTR invokeId, BSTR request,
                               VARIANT_BOOL* accepted) override;

    // Answers from the router and aborts from the pool.
    HRESULT OnConnectResponse(BSTR invokeId, BSTR response) override;
    HRESULT OnDisconnectResponse(BSTR invokeId, BSTR response) override;
    HRESULT OnTransactionResponse(BSTR invokeId, BSTR response) override;
    HRESULT OnAbort(BSTR communicationReference) override;

    // Results of the queued work.
    HRESULT OnConnected(BSTR invokeId, BSTR response, bool success, CGUID reference) override;
    HRESULT OnDisconnected(BSTR invokeId, BSTR response, bool success) override;

    // Closed, optionally out of the pool, under a fresh reference.
    void Disconnected(bool removeFromPool);
    LONG GetState();
    void SetState(LONG state);
    CGUID GetReference();

private:
    IFDTCommunicationEvent* AsEvents() { return static_cast<IFDTCommunicationEvent*>(this); }

    CConnectionManagement* m_management;
    IFDTCommunicationEvent* m_client;
    IMessageRouter* m_upstream;
    CConnectionPool* m_pool;
    CGUID m_reference;
    CCriticalSection m_lock;
    LONG m_state = Closed;
};
