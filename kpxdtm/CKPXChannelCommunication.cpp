/*
 * Joins the child's calls to the two request paths of one channel and turns what comes back into
 * HRESULTs. A communication document goes to m_adapter, which is given m_core for the decoded
 * request; the core picks the service-bus or the HART side, and both sides are given m_adapter in
 * return. The HART side sends through the link, which passes requests on to its own document
 * adapter and connection handler and brings the answers back up. Scan calls bypass all of this and
 * go to m_scan. Because the link may have to outlive the channel, the destructor's order of
 * shutdown, detach and owed test matters.
 */
#include "kpxdtm/CKPXChannelCommunication.h"

#include <atomic>
#include <mutex>

#include "common/helperclass/CConnectionHandler.h"
#include "kpxdtm/CKPXCommunication.h"
#include "servicebus/CDPV1FDTAdapter.h"

// The HART side's road upstream, and the one place its answers come in.
// The connection management answers a connect or disconnect on its own
// worker, possibly after the channel has gone: a link still owed such an
// answer outlives the channel, and answers that reach it then go nowhere.
class CKPXChannelCommunication::CHartLink final : public IDPV1Communication, public IDPV1CommunicationEvent {
public:
    // The adapter and the connection handler are given each other's address, so m_adapter receives
    // &m_connection before that member is constructed. The pointer may be stored at this point but
    // not used.
    CHartLink(IDPV1CommunicationEvent* receiver, FDTXMLMsg* documents, CKPXCommunication& communication)
        : m_receiver(receiver), m_adapter(this, &m_connection, documents),
          m_connection(&communication.GetRouter(), communication.GetRouter().GetConnectionPool(), &m_adapter,
                       &communication.GetConnectionManagement())
    {
    }

    // No answer reaches the HART side any more.
    void Detach()
    {
        // Taking the lock waits for an answer being delivered on another thread. Called from
        // inside an answer on the same thread, the recursive lock is granted at once.
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        m_receiver = nullptr;
    }
    // True while an accepted connect or disconnect has had no response. Reads and writes are not
    // counted, so they do not keep the link alive.
    bool IsAnswerOwed() const { return m_owed.load() > 0; }

    bool Connect(CGUID invokeId, BYTE api, BYTE busAddress, T_DPV1_CONNECT_PARAM networkAddress) override
    {
        // Counted first: the answer may come before the call returns.
        ++m_owed;
        if (m_adapter.Connect(invokeId, api, busAddress, networkAddress))
            return true;
        // A false return is taken to mean that no response will follow, so the count is taken
        // back. Left in place, it would keep IsAnswerOwed true and the destructor would never free
        // the link.
        --m_owed;
        return false;
    }
    bool Disconnect(CGUID invokeId, BYTE api, BYTE busAddress, CGUID communicationReference) override
    {
        // Counted before the call, as in Connect: a response arriving inside the call moves the
        // count 0, 1, 0. Counting afterwards would let it drop to -1 first.
        ++m_owed;
        if (m_adapter.Disconnect(invokeId, api, busAddress, communicationReference))
            return true;
        --m_owed;
        return false;
    }
    bool Read(CGUID invokeId, CGUID communicationReference, BYTE slot, BYTE index) override
    {
        return m_adapter.Read(invokeId, communicationReference, slot, index);
    }
    bool Write(CGUID invokeId, CGUID communicationReference, BYTE slot, BYTE index, BSTR data) override
    {
        return m_adapter.Write(invokeId, communicationReference, slot, index, data);
    }
    bool Abort(CGUID communicationReference) override { return m_adapter.Abort(communicationReference); }

    bool OnConnectResponse(CGUID invokeId, LONG responseKind, LONG errorCode, CGUID communicationReference, BYTE api,
                           BYTE busAddress, T_DPV1_CONNECT_PARAM destination, T_DPV1_CONNECT_PARAM source,
                           CommunicationErrorElement error) override
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        // Lowered whether or not a receiver is left, because the count follows the requests sent
        // and not the answers delivered. After Detach the null test then ends the call with false.
        --m_owed;
        return m_receiver && m_receiver->OnConnectResponse(invokeId, responseKind, errorCode, communicationReference,
                                                           api, busAddress, destination, source, error);
    }
    bool OnDisconnectResponse(CGUID invokeId, LONG responseKind, CGUID communicationReference, BYTE api,
                              BYTE busAddress, LONG errorCode, CommunicationErrorElement error) override
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        --m_owed;
        return m_receiver && m_receiver->OnDisconnectResponse(invokeId, responseKind, communicationReference, api,
                                                              busAddress, errorCode, error);
    }
    bool OnReadResponse(CGUID invokeId, LONG responseKind, CGUID communicationReference, BYTE slot, BYTE index,
                        LONG errorCode, BSTR data) override
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        // The null test and the call sit under one lock, so Detach cannot clear the pointer
        // between them.
        return m_receiver &&
               m_receiver->OnReadResponse(invokeId, responseKind, communicationReference, slot, index, errorCode, data);
    }
    bool OnWriteResponse(CGUID invokeId, LONG responseKind, CGUID communicationReference, BYTE slot, BYTE index,
                         LONG errorCode) override
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        return m_receiver &&
               m_receiver->OnWriteResponse(invokeId, responseKind, communicationReference, slot, index, errorCode);
    }
    bool OnTransactionError(CGUID invokeId, CommunicationErrorElement error) override
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        return m_receiver && m_receiver->OnTransactionError(invokeId, error);
    }
    bool OnAbort(CGUID communicationReference) override
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        return m_receiver && m_receiver->OnAbort(communicationReference);
    }

private:
    // Held while an answer is handed on, so that Detach waits for it; the
    // HART side's answer may send the next step on the same thread.
    std::recursive_mutex m_lock;
    // Null after Detach; the response methods and Detach touch it only under m_lock.
    IDPV1CommunicationEvent* m_receiver;
    // Atomic because Connect, Disconnect and IsAnswerOwed use it without m_lock, while responses
    // lower it under the lock.
    std::atomic<int> m_owed{0};
    // Declared before m_connection and therefore destroyed after it, so the handler's pointer to
    // the adapter stays valid for the handler's whole life.
    CDPV1FDTAdapter m_adapter;
    CConnectionHandler m_connection;
};

namespace {

// Called in the initialiser of m_link, the first member, so a null pointer ends construction
// before the later initialisers dereference it.
CKPXCommunication& Required(CKPXCommunication* communication)
{
    if (!communication)
        throw static_cast<LONG>(E_INVALIDARG);
    return *communication;
}

}  // namespace

// Members are built in the header's order, so early ones get addresses of members not yet built:
// the link gets &m_hart, the adapter &m_core, the core both sides. m_link must stay declared
// before m_hart, whose initialiser reads m_link.get().
CKPXChannelCommunication::CKPXChannelCommunication(ULONG ownerId, FDTXMLMsg* documents,
                                                   CKPXCommunication* communication, CKPXParameter* parameter,
                                                   IDtmFrameProperties* properties, CBrenkHWDBProxy* const* database,
                                                   CLanguageResources* language, T_KPX_CHANNEL_TIMING timing)
    : m_link(std::make_unique<CHartLink>(&m_hart, documents, Required(communication))), m_adapter(documents, &m_core),
      m_core(&m_servicebus, &m_hart),
      m_hart(ownerId, m_link.get(), &m_adapter, parameter, &communication->GetHartRequestQueue(), timing),
      m_servicebus(ownerId, &m_adapter, &communication->GetServicebusQueue(), &communication->GetConnectionManagement(),
                   timing),
      m_scan(properties, documents, &communication->GetServicebusAdapter(), database, language), m_parameter(parameter)
{
}

CKPXChannelCommunication::~CKPXChannelCommunication()
{
    // The HART side's requests use the link: they leave the queue before
    // the link goes.
    m_hart.Shutdown();
    m_servicebus.Shutdown();
    // Must come before the owed test: a link that is kept must no longer point at m_hart, which is
    // destroyed with the channel.
    m_link->Detach();
    // A connect or disconnect still queued with the connection management
    // will be answered into the link: it stays for that answer.
    if (m_link->IsAnswerOwed()) {
        // release() gives up ownership without deleting, so the unique_ptr has nothing to free
        // when the members go.
        [[maybe_unused]] CHartLink* const stillOwed = m_link.release();
    }
}

HRESULT CKPXChannelCommunication::Abort(BSTR abortRequest)
{
    try {
        return m_adapter.AbortRequest(abortRequest);
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT CKPXChannelCommunication::ConnectRequest(IFdtCommunicationEvents* callback, BSTR invokeId, BSTR protocolId,
                                                 BSTR request, VARIANT_BOOL* result)
{
    try {
        return m_adapter.ConnectRequest(callback, invokeId, protocolId, request, result);
    } catch (...) {
        // The handler does not touch *result, so after an exception only the return value reports
        // the failure.
        return E_FAIL;
    }
}

HRESULT CKPXChannelCommunication::DisconnectRequest(BSTR invokeId, BSTR request, VARIANT_BOOL* result)
{
    try {
        return m_adapter.DisconnectRequest(invokeId, request, result);
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT CKPXChannelCommunication::TransactionRequest(BSTR invokeId, BSTR request, VARIANT_BOOL* result)
{
    try {
        return m_adapter.TransactionRequest(invokeId, request, result);
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT CKPXChannelCommunication::ScanRequest(BSTR invokeId, BSTR scanArgument, ULONG channel, VARIANT_BOOL* result)
{
    try {
        // The cast turns channel numbers above 0x7FFFFFFF into negative ones before the scan
        // object sees them.
        return m_scan.ScanRequest(invokeId, scanArgument, static_cast<LONG>(channel), result);
    } catch (...) {
        return E_FAIL;
    }
}

bool CKPXChannelCommunication::StartScan(CGUID)
{
    return false;
}

HRESULT CKPXChannelCommunication::CancelScan(BSTR invokeId, VARIANT_BOOL* result)
{
    try {
        return m_scan.CancelScan(invokeId, result);
    } catch (...) {
        return E_FAIL;
    }
}
