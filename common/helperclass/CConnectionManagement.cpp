#include "common/helperclass/CConnectionManagement.h"

#include "common/helperclass/CConnectionPool.h"
#include "common/helperclass/CCriticalSectionLock.h"
#include "common/xmlhelperclass/XMLDoc.h"
#include "platform/com/ComRuntime.h"
#include "platform/fdt/IFdtCommunication.h"
#include "platform/win/Synch.h"
#include "platform/win/Threads.h"

CConnectionManagement::CConnectionManagement(IConnectionData* const* connectionData, IFDTCommunication* upstream,
                                             CConnectionPool* pool, IOnlineState* onlineState,
                                             IStateTransition* stateMachine, T_CONNECTION_TIMING timing)
    : m_connectionData(connectionData), m_upstream(upstream), m_pool(pool), m_onlineState(onlineState),
      m_stateMachine(stateMachine), m_timing(timing)
{
}

CConnectionManagement::~CConnectionManagement()
{
    // An owner that forgot StopThread must not hang here for ever.
    m_stopEvent.Set();
    m_workerCounter.WaitForZero();
    StopThread();
}

// ---- client work --------------------------------------------------------

HRESULT CConnectionManagement::ConnectRequest(IConnectionMgtEvents* client, BSTR invokeId, BSTR protocolId,
                                              BSTR request, VARIANT_BOOL* accepted)
{
    return QueueClientRequest(client, T_CONNECTION_REQUEST::KindConnect, invokeId, protocolId, request, accepted);
}

HRESULT CConnectionManagement::DisconnectRequest(IConnectionMgtEvents* client, BSTR invokeId, BSTR request,
                                                 VARIANT_BOOL* accepted)
{
    return QueueClientRequest(client, T_CONNECTION_REQUEST::KindDisconnect, invokeId, nullptr, request, accepted);
}

HRESULT CConnectionManagement::QueueClientRequest(IConnectionMgtEvents* client, LONG kind, BSTR invokeId,
                                                  BSTR protocolId, BSTR request, VARIANT_BOOL* accepted)
{
    try {
        T_CONNECTION_REQUEST item;
        item.client = client;
        item.kind = kind;
        item.invokeId = CGUID(static_cast<const wchar_t*>(invokeId));
        if (kind == T_CONNECTION_REQUEST::KindConnect)
            item.protocolId = CGUID(static_cast<const wchar_t*>(protocolId));
        item.request = request;
        // Refused when nothing would ever run it: an accepted request owes
        // the client its answer.
        const bool queued = QueueRequest(item);
        if (accepted)
            *accepted = queued ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT CConnectionManagement::Abort()
{
    try {
        T_CONNECTION_REQUEST item;
        item.kind = T_CONNECTION_REQUEST::KindAbort;
        return QueueRequest(item) ? S_OK : E_FAIL;
    } catch (...) {
        return E_FAIL;
    }
}

bool CConnectionManagement::IsConnected()
{
    try {
        CCriticalSectionLock lock(&m_lock);
        return m_connectionState.load() != NotConnected;
    } catch (...) {
        return false;
    }
}

CGUID CConnectionManagement::GetUpstreamReference()
{
    CCriticalSectionLock lock(&m_lock);
    return Data().GetCommunicationReference();
}

void CConnectionManagement::Reset()
{
    try {
        SetConnected(false);
        m_connectionState = NotConnected;
        // The router aborted every client: the DTM is no longer online.
        Transition(IStateTransition::ConnectionLost);
    } catch (...) {
    }
}

void CConnectionManagement::SetCancel(bool cancel)
{
    if (cancel)
        m_cancelEvent.Set();
    else
        m_cancelEvent.Reset();
}

void CConnectionManagement::StopThread()
{
    m_stopEvent.Set();
    HANDLE worker = nullptr;
    {
        CCriticalSectionLock lock(&m_lock);
        // A worker that stops itself (through a handler it calls) cannot wait for its own end.
        if (m_workerThreadId == GetCurrentThreadId())
            return;
        worker = m_worker;
        m_worker = nullptr;
        m_workerThreadId = 0;
    }
    if (worker) {
        WaitForSingleObject(worker, INFINITE);
        CloseHandle(worker);
    }
}

void CConnectionManagement::ResetStop()
{
    m_stopEvent.Reset();
}

// ---- the worker ---------------------------------------------------------

std::uintptr_t CConnectionManagement::BeginWorkerThread(unsigned* threadId)
{
    return _beginthreadex(nullptr, 0, &CConnectionManagement::ConnectionManagementThread, this, 0, threadId);
}

bool CConnectionManagement::QueueRequest(const T_CONNECTION_REQUEST& item)
{
    try {
        CCriticalSectionLock lock(&m_lock);
        if (!m_workerRunning) {
            if (m_worker)
                CloseHandle(m_worker);  // a worker that ended by itself
            m_worker = nullptr;
            m_workerThreadId = 0;
            unsigned threadId = 0;
            const std::uintptr_t handle = BeginWorkerThread(&threadId);
            // Work queued without a worker would wait for ever.
            if (handle == 0)
                return false;
            m_worker = reinterpret_cast<HANDLE>(handle);
            m_workerThreadId = threadId;
            m_workerRunning = true;
            m_workerCounter.Increment();
        }
        m_queue.push_back(item);
        m_workEvent.Set();
        return true;
    } catch (...) {
        return false;
    }
}

bool CConnectionManagement::PopRequest(T_CONNECTION_REQUEST& item)
{
    CCriticalSectionLock lock(&m_lock);
    if (m_queue.empty())
        return false;
    item = m_queue.front();
    m_queue.pop_front();
    return true;
}

unsigned CConnectionManagement::ConnectionManagementThread(void* management)
{
    static_cast<CConnectionManagement*>(management)->RunWorker();
    return 0;
}

void CConnectionManagement::RunWorker()
{
    const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    try {
        const HANDLE events[] = {m_workEvent.GetHandle(), m_stopEvent.GetHandle()};
        for (;;) {
            const bool work = WaitForMultipleObjects(2, events, FALSE, INFINITE) == WAIT_OBJECT_0;
            // The pause lets the clients that start together queue their work;
            // a stop cuts it short.
            if (work)
                m_stopEvent.Wait(m_timing.settleMilliseconds);
            // Drained even when stopped: the waits end at once then, and every
            // client whose work was accepted still gets its answer before its
            // handler may go.
            T_CONNECTION_REQUEST item;
            while (PopRequest(item))
                Dispatch(item);
            if (work)
                continue;
            // The end is decided under the lock the requests are queued under:
            // a request queued while this worker still counted as running
            // (a connect right after the owner set the link up again) would
            // otherwise wait for a worker that is gone.
            CCriticalSectionLock lock(&m_lock);
            if (m_queue.empty()) {
                m_workerRunning = false;
                break;
            }
        }
    } catch (...) {
    }
    {
        CCriticalSectionLock lock(&m_lock);
        m_workerRunning = false;
    }
    if (SUCCEEDED(com))
        CoUninitialize();
    // The last touch of this object: its destructor waits for the count.
    m_workerCounter.Decrement();
}

void CConnectionManagement::Dispatch(const T_CONNECTION_REQUEST& item)
{
    switch (item.kind) {
    case T_CONNECTION_REQUEST::KindAbort: ProcessAbort(); break;
    case T_CONNECTION_REQUEST::KindConnect: ProcessConnect(item); break;
    case T_CONNECTION_REQUEST::KindDisconnect: ProcessDisconnect(item); break;
    default: break;
    }
}

void CConnectionManagement::ProcessConnect(const T_CONNECTION_REQUEST& item)
{
    bool answered = false;
    try {
        const bool success = m_connectionState.load() == NotConnected
                                 ? ConnectUpstream(item.invokeId, item.protocolId, item.request)
                                 : true;
        const CGUID reference;
        CComBSTR response;
        bool positive = false;
        if (success)
            Data().GetConnectResponse(response, positive);
        else
            response = BuildNegativeConnectResponse(item);
        answered = true;
        item.client->OnConnected(item.invokeId.GetString(), response, positive, reference);
    } catch (...) {
        // A client whose work failed half-way still gets its answer.
        if (!answered) {
            try {
                item.client->OnConnected(item.invokeId.GetString(), BuildNegativeConnectResponse(item), false, CGUID());
            } catch (...) {
            }
        }
    }
}

void CConnectionManagement::ProcessDisconnect(const T_CONNECTION_REQUEST& item)
{
    bool answered = false;
    try {
        CComBSTR response;
        bool positive = false;
        if (m_connectionState.load() == Connected && m_pool->GetCount() == 1 &&
            !DisconnectUpstream(item.invokeId, item.request)) {
            // Still connected upstream: the client stays open and may try again.
            response = ProfibusAbortResponse;
        } else {
            Data().GetDisconnectResponse(response, positive);
        }
        answered = true;
        item.client->OnDisconnected(item.invokeId.GetString(), response, positive);
    } catch (...) {
        if (!answered) {
            try {
                item.client->OnDisconnected(item.invokeId.GetString(), CComBSTR(ProfibusAbortResponse), false);
            } catch (...) {
            }
        }
    }
}

void CConnectionManagement::ProcessAbort()
{
    // A connection data without a valid own reference throws here; that must
    // not end the worker and strand the queued work behind it.
    try {
        if (m_connectionState.load() == NotConnected || m_pool->GetCount() != 0)
            return;
        CComBSTR document;
        if (!Data().CreateOwnAbort(document))
            return;
        m_upstream->Abort(document);
        SetConnected(false);
        Transition(IStateTransition::ConnectionLost);
    } catch (...) {
    }
}

bool CConnectionManagement::ConnectUpstream(const CGUID& invokeId, const CGUID& protocolId, const CComBSTR& request)
{
    m_connectionState = Connecting;
    SetPendingRequest(invokeId);
    bool answered = false;
    try {
        // The DTM goes online with its one upstream connection.
        Transition(IStateTransition::ConnectRequest);
        VARIANT_BOOL accepted = VARIANT_FALSE;
        const HRESULT hr =
            m_upstream->ConnectRequest(this, invokeId.GetString(), protocolId.GetString(), request, &accepted);
        if (hr == S_OK && accepted == VARIANT_TRUE)
            answered = WaitForResponse(m_timing.responseMilliseconds);
    } catch (...) {
        answered = false;
    }
    // Still connecting after an answer: the answer was a stray one for another
    // request; give up this connect so that the next one tries again. A
    // refused, unanswered or cancelled connect leaves the DTM offline as a
    // negative answer does.
    if (!answered || m_connectionState.load() == Connecting) {
        CancelUpstream();
        Transition(IStateTransition::ConnectFailed);
    }
    return m_connectionState.load() == Connected;
}

bool CConnectionManagement::DisconnectUpstream(const CGUID& invokeId, const CComBSTR& request)
{
    SetPendingRequest(invokeId);
    bool answered = false;
    try {
        Transition(IStateTransition::DisconnectRequest);
        VARIANT_BOOL accepted = VARIANT_FALSE;
        const HRESULT hr = m_upstream->DisconnectRequest(this, invokeId.GetString(), request, &accepted);
        // A refused request gets no answer: nothing to wait for.
        if (hr == S_OK && accepted == VARIANT_TRUE)
            answered = WaitForResponse(m_timing.responseMilliseconds);
    } catch (...) {
        answered = false;
    }
    if (!answered) {
        ClearPendingRequest();
        m_responseEvent.Reset();
        // Still connected upstream: the DTM stays online.
        Transition(IStateTransition::DisconnectFailed);
    }
    return answered;
}

bool CConnectionManagement::WaitForResponse(DWORD milliseconds)
{
    // The response comes before the stop event, so that an answer that is
    // there already counts even while the worker is being stopped.
    const HANDLE events[] = {m_cancelEvent.GetHandle(), m_responseEvent.GetHandle(), m_stopEvent.GetHandle()};
    const DWORD result = WaitForMultipleObjects(3, events, FALSE, milliseconds);
    ClearPendingRequest();
    return result == WAIT_OBJECT_0 + 1;
}

void CConnectionManagement::CancelUpstream()
{
    ClearPendingRequest();
    SetConnected(false);
    Data().Reset();
    m_responseEvent.Reset();
}

void CConnectionManagement::SetConnected(bool connected)
{
    m_connectionState = connected ? Connected : NotConnected;
    if (m_onlineState)
        m_onlineState->OnlineStateChanged(connected ? IOnlineState::Online : IOnlineState::Offline);
}

void CConnectionManagement::AbortUpstreamReference(const CComBSTR& reference)
{
    try {
        CComBSTR document;
        Data().CreateAbort(reference, document);
        m_upstream->Abort(document);
    } catch (...) {
    }
}

void CConnectionManagement::Transition(LONG operation)
{
    if (m_stateMachine)
        m_stateMachine->Transition(operation);
}

IConnectionData& CConnectionManagement::Data() const
{
    if (!m_connectionData || !*m_connectionData)
        throw static_cast<LONG>(E_POINTER);
    return **m_connectionData;
}

// ---- upstream answers ---------------------------------------------------

HRESULT CConnectionManagement::OnConnectResponse(BSTR invokeId, BSTR response)
{
    try {
        const CComBSTR answer(response);
        const CComBSTR reference = ReadCommunicationReference(answer);
        const CGUID received(static_cast<const wchar_t*>(invokeId));
        const CGUID pending = GetPendingRequest();
        ClearPendingRequest();
        if (received != pending) {
            // Not the connect in flight: the connection it announces is dropped upstream.
            if (!reference.IsEmpty())
                AbortUpstreamReference(reference);
        } else if (Data().ParseConnectResponse(answer)) {
            SetConnected(true);
            Transition(IStateTransition::Connected);
        } else {
            if (!reference.IsEmpty())
                AbortUpstreamReference(reference);
            SetConnected(false);
            Transition(IStateTransition::ConnectFailed);
        }
    } catch (...) {
    }
    m_responseEvent.Set();
    return S_OK;
}

HRESULT CConnectionManagement::OnDisconnectResponse(BSTR, BSTR response)
{
    HRESULT result = E_FAIL;
    try {
        if (Data().ParseDisconnectResponse(CComBSTR(response))) {
            SetConnected(false);
            Transition(IStateTransition::Disconnected);
            result = S_OK;
        } else {
            Transition(IStateTransition::DisconnectFailed);
        }
    } catch (...) {
        result = E_FAIL;
    }
    m_responseEvent.Set();
    return result;
}

HRESULT CConnectionManagement::OnTransactionResponse(BSTR, BSTR)
{
    return E_FAIL;
}

HRESULT CConnectionManagement::OnAbort(BSTR)
{
    try {
        ClearPendingRequest();
        std::deque<T_CONNECTION_REQUEST> taken;
        {
            CCriticalSectionLock lock(&m_lock);
            taken.swap(m_queue);
        }
        for (const T_CONNECTION_REQUEST& item : taken) {
            try {
                const CComBSTR response = BuildNegativeConnectResponse(item);
                if (item.kind == T_CONNECTION_REQUEST::KindConnect)
                    item.client->OnConnected(item.invokeId.GetString(), response, false, CGUID());
                else if (item.kind == T_CONNECTION_REQUEST::KindDisconnect)
                    item.client->OnDisconnected(item.invokeId.GetString(), response, false);
            } catch (...) {
            }
        }
        SetConnected(false);
        Transition(IStateTransition::ConnectionLost);
    } catch (...) {
    }
    return S_OK;
}

// ---- helpers --------------------------------------------------------------

CComBSTR CConnectionManagement::ReadCommunicationReference(const CComBSTR& response)
{
    try {
        CXmlDocument document = LoadXmlDocument(response);
        if (document.isNull())
            return CComBSTR();
        CXmlNode node = document.selectSingleNode(L"//@communicationReference");
        if (node.isNull())
            return CComBSTR();
        const CComBSTR text(node.text());
        CGUID check(text);  // throws for a text that is no GUID
        return text;
    } catch (...) {
        return CComBSTR();
    }
}

CComBSTR CConnectionManagement::BuildNegativeConnectResponse(const T_CONNECTION_REQUEST& item)
{
    if (item.protocolId == CGUID(FDT_PROTOCOL_PROFIBUS_DPV1))
        return CComBSTR(ProfibusAbortResponse);
    if (item.protocolId == CGUID(FDT_PROTOCOL_HART))
        return CComBSTR(HartAbortResponse);
    return CComBSTR();
}

void CConnectionManagement::SetPendingRequest(const CGUID& invokeId)
{
    CCriticalSectionLock lock(&m_lock);
    m_pendingRequest = invokeId;
    // An answer signal left from an earlier request must not end the coming wait.
    m_responseEvent.Reset();
}

CGUID CConnectionManagement::GetPendingRequest()
{
    CCriticalSectionLock lock(&m_lock);
    return m_pendingRequest;
}

void CConnectionManagement::ClearPendingRequest()
{
    CCriticalSectionLock lock(&m_lock);
    m_pendingRequest = CGUID();
}
