#include "dtmcore/CFDTMessageRouter.h"

#include <algorithm>

#include "common/helperclass/CConnectionManagement.h"
#include "common/helperclass/CCriticalSectionLock.h"
#include "common/helperclass/CDebugLogger.h"
#include "common/helperclass/DeferredDeletion.h"
#include "common/helperclass/Delegate.h"
#include "platform/win/Synch.h"

namespace {

using Delivery = Corvel::Delegate2<CFDTMessageRouter, void, BSTR, BSTR>;

// How long a sink that goes away waits for an answer on its way into it.
constexpr int RemoveSinkWaitMs = 5000;

// Throws the GUID class's error when the text is no GUID.
CGUID ParseId(BSTR text)
{
    return CGUID(static_cast<const wchar_t*>(text ? text : L""));
}

}  // namespace

CFDTMessageRouter::CFDTMessageRouter(IFDTCommunication* parent, CConnectionManagement* management, bool resetOnAbort)
    : m_parent(parent), m_management(management), m_resetOnAbort(resetOnAbort)
{
}

CFDTMessageRouter::~CFDTMessageRouter()
{
    try {
        CCriticalSectionLock lock(&m_tableLock);
        m_requests.RemoveAll();
    } catch (...) {
    }
    // No delivery runs any more: what still waits for this router goes.
    DeleteRegisteredObjects(this);
}

// ---- requests -------------------------------------------------------------

HRESULT CFDTMessageRouter::Abort(BSTR abortRequest)
{
    // The connections learn of the abort when upstream answers with OnAbort.
    try {
        if (m_parent)
            m_parent->Abort(abortRequest);
    } catch (...) {
    }
    return S_OK;
}

HRESULT CFDTMessageRouter::ConnectRequest(IFDTCommunicationEvent* sink, BSTR invokeId, BSTR protocolId, BSTR request,
                                          VARIANT_BOOL* accepted)
{
    return Forward(RequestKind::Connect, sink, invokeId, protocolId, request, accepted);
}

HRESULT CFDTMessageRouter::DisconnectRequest(IFDTCommunicationEvent* sink, BSTR invokeId, BSTR request,
                                             VARIANT_BOOL* accepted)
{
    return Forward(RequestKind::Disconnect, sink, invokeId, nullptr, request, accepted);
}

HRESULT CFDTMessageRouter::TransactionRequest(IFDTCommunicationEvent* sink, BSTR invokeId, BSTR request,
                                              VARIANT_BOOL* accepted)
{
    return Forward(RequestKind::Transaction, sink, invokeId, nullptr, request, accepted);
}

HRESULT CFDTMessageRouter::Forward(RequestKind kind, IFDTCommunicationEvent* sink, BSTR invokeId, BSTR protocolId,
                                   BSTR request, VARIANT_BOOL* accepted)
{
    if (!accepted || !sink)
        return E_POINTER;
    if (kind == RequestKind::Transaction)
        *accepted = VARIANT_FALSE;
    if (!m_parent)
        return E_FAIL;
    CGUID id;
    try {
        id = ParseId(invokeId);
        if (!RegisterRequest(id, sink))
            return E_FAIL;
    } catch (...) {
        return E_FAIL;
    }
    // The parent is called outside every router lock: its answer may come
    // back on this very thread before the call returns.
    HRESULT result = E_FAIL;
    try {
        switch (kind) {
        case RequestKind::Connect:
            result = m_parent->ConnectRequest(this, invokeId, protocolId, request, accepted);
            break;
        case RequestKind::Disconnect:
            result = m_parent->DisconnectRequest(this, invokeId, request, accepted);
            break;
        case RequestKind::Transaction:
            result = m_parent->TransactionRequest(this, invokeId, request, accepted);
            break;
        }
    } catch (...) {
        result = E_FAIL;
    }
    // A failed or refused request gets no answer: kept, it would hold one of
    // the table's places until an abort, and a full table stops all traffic.
    if (FAILED(result) || *accepted == VARIANT_FALSE) {
        try {
            ForgetRequest(id, sink);
        } catch (...) {
        }
    }
    return result;
}

bool CFDTMessageRouter::RegisterRequest(const CGUID& invokeId, IFDTCommunicationEvent* sink)
{
    CCriticalSectionLock lock(&m_tableLock);
    if (m_requests.GetCount() >= MaxPendingRequests) {
        GetModuleLogger().Log(L"[DTM CORE][CFDTMessageRouter::RegisterRequest] Too many pending requests");
        return false;
    }
    // A second request under the same id takes the entry over.
    return m_requests.Add(invokeId, sink);
}

void CFDTMessageRouter::ForgetRequest(const CGUID& invokeId, IFDTCommunicationEvent* sink)
{
    CCriticalSectionLock lock(&m_tableLock);
    IFDTCommunicationEvent* registered = nullptr;
    if (m_requests.Get(invokeId, &registered) && registered == sink)
        m_requests.Remove(invokeId);
}

bool CFDTMessageRouter::TakeSink(const CGUID& invokeId, IFDTCommunicationEvent** sink)
{
    CCriticalSectionLock lock(&m_tableLock);
    *sink = nullptr;
    if (!m_requests.Get(invokeId, sink) || !m_requests.Remove(invokeId))
        return false;
    if (*sink)
        m_delivering.emplace_back(*sink, std::this_thread::get_id());
    return true;
}

class CFDTMessageRouter::DeliveryMark {
public:
    DeliveryMark(CFDTMessageRouter* router, IFDTCommunicationEvent* sink) : m_router(router), m_sink(sink) { }
    ~DeliveryMark() { m_router->DeliveryDone(m_sink); }
    DeliveryMark(const DeliveryMark&) = delete;
    DeliveryMark& operator=(const DeliveryMark&) = delete;

private:
    CFDTMessageRouter* m_router;
    IFDTCommunicationEvent* m_sink;
};

void CFDTMessageRouter::DeliveryDone(IFDTCommunicationEvent* sink)
{
    CCriticalSectionLock lock(&m_tableLock);
    const auto mark = std::find(m_delivering.begin(), m_delivering.end(),
                                std::make_pair(sink, std::this_thread::get_id()));
    if (mark != m_delivering.end())
        m_delivering.erase(mark);
}

void CFDTMessageRouter::RemoveSink(IFDTCommunicationEvent* sink)
{
    try {
        {
            CCriticalSectionLock lock(&m_tableLock);
            CGUID id;
            IFDTCommunicationEvent* registered = nullptr;
            bool next = false;
            while (m_requests.GetNext(next, &id, &registered)) {
                if (registered == sink) {
                    m_requests.Remove(id);
                    next = false;
                } else {
                    next = true;
                }
            }
        }
        // An answer another thread took for the sink just before may still be
        // on its way into it: the sink is going away, so it waits for that
        // call to return (bounded, should the call wait for this thread).
        const auto self = std::this_thread::get_id();
        for (int waited = 0; waited < RemoveSinkWaitMs; ++waited) {
            {
                CCriticalSectionLock lock(&m_tableLock);
                const bool delivering = std::any_of(m_delivering.begin(), m_delivering.end(), [&](const auto& mark) {
                    return mark.first == sink && mark.second != self;
                });
                if (!delivering)
                    return;
            }
            Sleep(1);
        }
    } catch (...) {
    }
}

// ---- answers ----------------------------------------------------------------

HRESULT CFDTMessageRouter::OnConnectResponse(BSTR invokeId, BSTR response)
{
    Delivery delivery(this, &CFDTMessageRouter::DeliverConnectResponse);
    m_deliveryLock.WriteLocked(delivery, invokeId, response);
    return S_OK;
}

HRESULT CFDTMessageRouter::OnDisconnectResponse(BSTR invokeId, BSTR response)
{
    Delivery delivery(this, &CFDTMessageRouter::DeliverDisconnectResponse);
    m_deliveryLock.WriteLocked(delivery, invokeId, response);
    return S_OK;
}

HRESULT CFDTMessageRouter::OnTransactionResponse(BSTR invokeId, BSTR response)
{
    Delivery delivery(this, &CFDTMessageRouter::DeliverTransactionResponse);
    m_deliveryLock.ReadLocked(delivery, invokeId, response);
    return S_OK;
}

HRESULT CFDTMessageRouter::OnAbort(BSTR communicationReference)
{
    Corvel::Delegate1<CFDTMessageRouter, void, BSTR> delivery(this, &CFDTMessageRouter::DeliverAbort);
    m_deliveryLock.WriteLocked(delivery, communicationReference);
    return S_OK;
}

void CFDTMessageRouter::DeliverConnectResponse(BSTR invokeId, BSTR response)
{
    IFDTCommunicationEvent* sink = nullptr;
    if (!TakeSink(ParseId(invokeId), &sink) || !sink)
        return;
    const DeliveryMark mark(this, sink);
    sink->OnConnectResponse(invokeId, response);
}

void CFDTMessageRouter::DeliverDisconnectResponse(BSTR invokeId, BSTR response)
{
    IFDTCommunicationEvent* sink = nullptr;
    if (!TakeSink(ParseId(invokeId), &sink) || !sink)
        return;
    {
        const DeliveryMark mark(this, sink);
        try {
            sink->OnDisconnectResponse(invokeId, response);
        } catch (...) {
        }
    }
    // A closed connection's handler may have put itself up for deletion
    // while its call was still on the stack; that call has returned now.
    DeleteRegisteredObjects(this);
}

void CFDTMessageRouter::DeliverTransactionResponse(BSTR invokeId, BSTR response)
{
    IFDTCommunicationEvent* sink = nullptr;
    if (!TakeSink(ParseId(invokeId), &sink) || !sink)
        return;
    const DeliveryMark mark(this, sink);
    sink->OnTransactionResponse(invokeId, response);
}

void CFDTMessageRouter::DeliverAbort(BSTR communicationReference)
{
    IFDTCommunicationEvent* connection = nullptr;
    if (m_connectionPool.Get(ParseId(communicationReference), &connection) && connection)
        connection->OnAbort(communicationReference);
}

// ---- abort of all -------------------------------------------------------------

HRESULT CFDTMessageRouter::AbortAll()
{
    Corvel::Delegate0<CFDTMessageRouter, void> abort(this, &CFDTMessageRouter::AbortAllLocked);
    m_deliveryLock.WriteLocked(abort);
    return S_OK;
}

void CFDTMessageRouter::AbortAllLocked()
{
    GetModuleLogger().Log(L"[DTM CORE][CFDTMessageRouter::AbortAll] Called");
    // A connect or disconnect waiting for its upstream answer stops waiting
    // while the connections are told, and fails.
    if (m_management)
        m_management->SetCancel(true);
    try {
        m_connectionPool.OnAbortToAll();
    } catch (...) {
    }
    if (m_management)
        m_management->SetCancel(false);
    try {
        CCriticalSectionLock lock(&m_tableLock);
        m_requests.RemoveAll();
    } catch (...) {
    }
    if (m_resetOnAbort && m_management)
        m_management->Reset();
    DeleteRegisteredObjects(this);
}
