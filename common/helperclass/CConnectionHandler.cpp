/*
 * Carries one client's requests over shared upstream objects and lets each through only when
 * m_state fits: a connect needs Closed, the others need Open. Asking for a connect or disconnect
 * does not change the state; that happens later, when the management reports a positive result
 * through OnConnected or OnDisconnected. A transaction skips that queue, goes to the router with
 * this object as its sink, and its answer is passed on unchanged. Abort is the client giving up
 * its connection, OnAbort the loss of it from upstream. m_lock guards m_state and m_reference
 * across these threads.
 */
#include "common/helperclass/CConnectionHandler.h"

#include "common/helperclass/CConnectionManagement.h"
#include "common/helperclass/CConnectionPool.h"
#include "common/helperclass/CCriticalSectionLock.h"

CConnectionHandler::CConnectionHandler(IMessageRouter* upstream, CConnectionPool* pool, IFDTCommunicationEvent* client,
                                       CConnectionManagement* management)
    : m_management(management), m_client(client), m_upstream(upstream), m_pool(pool)
{
}

CConnectionHandler::~CConnectionHandler()
{
    // An exception leaving a destructor would end the program, so it stops here.
    try {
        if (GetState() == Open) {
            Disconnected(true);
            m_upstream->RemoveSink(AsEvents());
        }
    } catch (...) {
    }
    m_client = nullptr;
}

// ---- requests of the client ---------------------------------------------

HRESULT CConnectionHandler::ConnectRequest(IFDTCommunicationEvent*, BSTR invokeId, BSTR protocolId, BSTR request,
                                           VARIANT_BOOL* accepted)
{
    try {
        CCriticalSectionLock lock(&m_lock);
        // A refusal still returns S_OK; the caller learns of it from accepted, which may be null.
        if (m_state != Closed) {
            if (accepted)
                *accepted = VARIANT_FALSE;
            return S_OK;
        }
        // The management takes its own lock inside this one to queue the request. That order works
        // because it releases its lock before it calls a client back.
        return m_management->ConnectRequest(this, invokeId, protocolId, request, accepted);
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT CConnectionHandler::DisconnectRequest(IFDTCommunicationEvent*, BSTR invokeId, BSTR request,
                                              VARIANT_BOOL* accepted)
{
    try {
        CCriticalSectionLock lock(&m_lock);
        if (m_state != Open) {
            if (accepted)
                *accepted = VARIANT_FALSE;
            return S_OK;
        }
        return m_management->DisconnectRequest(this, invokeId, request, accepted);
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT CConnectionHandler::TransactionRequest(IFDTCommunicationEvent*, BSTR invokeId, BSTR request,
                                               VARIANT_BOOL* accepted)
{
    try {
        bool allowed = false;
        {
            CCriticalSectionLock lock(&m_lock);
            // Both levels must be up: this client's connection and the shared upstream one. The
            // result is a snapshot, as the lock is released before the router is called.
            allowed = m_state == Open && m_management->IsConnected();
        }
        if (!allowed) {
            if (accepted)
                *accepted = VARIANT_FALSE;
            return S_OK;
        }
        return m_upstream->TransactionRequest(AsEvents(), invokeId, request, accepted);
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT CConnectionHandler::Abort(BSTR)
{
    try {
        {
            CCriticalSectionLock lock(&m_lock);
            if (m_state != Open)
                return S_OK;
            // Disconnected takes m_lock again on this thread, so the lock has to be re-entrant.
            Disconnected(true);
        }
        // The router is called without the handler's lock: its abort of all
        // connections holds the router's lock while it calls into the handlers.
        m_upstream->RemoveSink(AsEvents());
        // The queued abort ends the upstream connection only if the pool is empty by then, so this
        // handler must have left the pool first. With two clients open, processing the first one's
        // abort finds one entry and does nothing; after the second the count is 0.
        return m_management->Abort();
    } catch (...) {
        return S_OK;
    }
}

// ---- answers ----------------------------------------------------------------

HRESULT CConnectionHandler::OnConnectResponse(BSTR, BSTR)
{
    // Connect and disconnect answers come through the connection management.
    return E_FAIL;
}

HRESULT CConnectionHandler::OnDisconnectResponse(BSTR, BSTR)
{
    return E_FAIL;
}

HRESULT CConnectionHandler::OnTransactionResponse(BSTR invokeId, BSTR response)
{
    try {
        return m_client->OnTransactionResponse(invokeId, response);
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT CConnectionHandler::OnAbort(BSTR communicationReference)
{
    try {
        if (GetState() == Closed)
            return S_OK;
        const CGUID aborted(static_cast<const wchar_t*>(communicationReference));
        if (aborted != GetReference())
            return S_OK;
        // The pool's abort of all connections has taken the entry already.
        Disconnected(false);
        // Starts as the incoming reference, which the client receives if reading the upstream one
        // throws.
        CComBSTR upstreamReference(communicationReference);
        try {
            upstreamReference = m_management->GetUpstreamReference().GetString();
        } catch (...) {
            // Without an upstream reference the client still learns that its
            // connection is gone, and the queued work is still answered.
        }
        // Answers the connects and disconnects still queued, those of other handlers included,
        // before this client hears of the abort.
        m_management->OnAbort(communicationReference);
        return m_client->OnAbort(upstreamReference);
    } catch (...) {
        return S_OK;
    }
}

// ---- results of the queued work ------------------------------------------

HRESULT CConnectionHandler::OnConnected(BSTR invokeId, BSTR response, bool success, CGUID reference)
{
    try {
        // State, pool entry and reference are set before the client is told, so a transaction sent
        // from inside its callback finds the handler open. A negative result changes nothing here
        // and is only passed on.
        if (success) {
            CCriticalSectionLock lock(&m_lock);
            m_state = Open;
            m_pool->Add(reference, AsEvents());
            m_reference = reference;
        }
        return m_client->OnConnectResponse(invokeId, response);
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT CConnectionHandler::OnDisconnected(BSTR invokeId, BSTR response, bool success)
{
    // The pool entry has to last until this point, because the management recognises the last
    // client by a pool count of 1 and only then disconnects upstream. Closing before the callback
    // lets the client ask for a new connect from within it.
    if (success)
        Disconnected(true);
    try {
        m_client->OnDisconnectResponse(invokeId, response);
    } catch (...) {
    }
    return S_OK;
}

// ---- state ------------------------------------------------------------------

void CConnectionHandler::Disconnected(bool removeFromPool)
{
    try {
        CCriticalSectionLock lock(&m_lock);
        m_state = Closed;
        // Removal needs the old reference, so it comes before m_reference is replaced.
        if (removeFromPool)
            m_pool->Remove(m_reference);
        // A late abort for the old reference must find nobody.
        m_reference = CGUID();
    } catch (...) {
    }
}

LONG CConnectionHandler::GetState()
{
    CCriticalSectionLock lock(&m_lock);
    return m_state;
}

void CConnectionHandler::SetState(LONG state)
{
    CCriticalSectionLock lock(&m_lock);
    // Unlike Disconnected, this leaves the pool entry and the reference alone.
    m_state = state;
}

CGUID CConnectionHandler::GetReference()
{
    CCriticalSectionLock lock(&m_lock);
    return m_reference;
}
