/*
 * Joins the module's router, connection management and service bus queue and links them to the
 * parent's communication channel. Outgoing requests go through CallParentChannel to the parent,
 * fetched from the properties for each call; answers come back through the On methods and are
 * handed to the router. SetCommunication reopens what StopThreads closed, and ReleaseCommunication
 * aborts the connections. Exceptions from the router or the parent are turned into return values
 * here, so they do not cross the COM calls.
 */
#include "grtdtm/CGRTCommunication.h"

#include "common/xmlhelperclass/FDTXMLMsg.h"
#include "dtmcore/CDtmProperties.h"
#include "grtdtm/CGRTParameter.h"
#include "platform/fdt/IFdtCommunicationEvents.h"

#include <bit>

namespace {

// The service bus addresses the module by the low byte of its slot field.
const BYTE* LowByteOf(LONG* field)
{
    static_assert(std::endian::native == std::endian::little, "the slot's low byte comes first");
    // Yields a pointer into the field, not a copy, so a later change of the slot is seen through
    // it. For slot 0x0102 it points at 0x02.
    return reinterpret_cast<const BYTE*>(field);
}

}  // namespace

// The parts are wired to each other by address. m_management also takes the connection pool from
// m_router, so m_router has to be declared before it in the class.
CGRTCommunication::CGRTCommunication(IUnknown* dtm, CGRTParameter* dataSet, FDTXMLMsg* document,
                                     CDtmProperties* properties, IOnlineState* onlineState,
                                     IStateTransition* stateMachine, T_CONNECTION_TIMING timing)
    : m_dtm(dtm),
      m_dataSet(dataSet),
      m_document(document),
      m_properties(properties),
      m_connectionDataSlot(&m_connectionData),
      m_router(this, &m_management, true),
      m_management(&m_connectionDataSlot, &m_router, m_router.GetConnectionPool(), onlineState, stateMachine, timing),
      m_servicebus(LowByteOf(dataSet->GetSlotField()), &m_queue, &m_status),
      m_queue(CServicebusRequestQueue::ModeIOModule, LowByteOf(dataSet->GetSlotField()), &m_connector),
      m_connectionData(document),
      m_connector(&m_queue, &m_router, document)
{
}

CGRTCommunication::~CGRTCommunication() = default;

bool CGRTCommunication::PrepareToReleaseCommunication()
{
    return true;
}

void CGRTCommunication::ReleaseCommunication()
{
    try {
        // The connections carried by the router are aborted before the management's own, and the
        // jobs are reset last. An exception ends the sequence but does not reach the caller.
        m_router.AbortAll();
        m_management.Abort();
        m_communicationSet = false;
        if (m_dataSet)
            m_dataSet->ResetJobs();
    } catch (...) {
    }
}

bool CGRTCommunication::SetCommunication()
{
    // Queue and management are made ready before the flag reports communication as set.
    ResetStop();
    m_communicationSet = true;
    return true;
}

bool CGRTCommunication::IsIdle()
{
    try {
        return !m_management.IsConnected();
    } catch (...) {
        // A failure counts as not idle. IsConnectionActive also returns false then, so the two are
        // not strict opposites.
        return false;
    }
}

bool CGRTCommunication::IsConnectionActive()
{
    try {
        return m_management.IsConnected();
    } catch (...) {
        return false;
    }
}

void CGRTCommunication::StopThreads()
{
    // The management's thread is stopped before the queue closes; ResetStop goes the other way and
    // opens the queue first.
    m_management.StopThread();
    m_queue.Close();
}

void CGRTCommunication::ResetStop()
{
    m_queue.Open();
    m_management.ResetStop();
}

HRESULT CGRTCommunication::OnAbort(BSTR)
{
    try {
        // The abort's document is not looked at: whatever it names, the router aborts everything.
        return m_router.AbortAll();
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT CGRTCommunication::OnConnectResponse(BSTR invokeId, BSTR response)
{
    try {
        return m_router.OnConnectResponse(invokeId, response);
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT CGRTCommunication::OnDisconnectResponse(BSTR invokeId, BSTR response)
{
    try {
        return m_router.OnDisconnectResponse(invokeId, response);
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT CGRTCommunication::OnTransactionResponse(BSTR invokeId, BSTR response)
{
    try {
        return m_router.OnTransactionResponse(invokeId, response);
    } catch (...) {
        return E_FAIL;
    }
}

bool CGRTCommunication::UsesParentChannel(bool* viaParent)
{
    if (viaParent)
        *viaParent = true;
    return true;
}

HRESULT CGRTCommunication::Abort(BSTR abortRequest)
{
    try {
        CComPtr<IFdtCommunication> parent = m_properties->GetCommunication();
        if (!parent)
            return E_FAIL;
        // The parent's channel takes the bare reference.
        CComBSTR reference(abortRequest);
        AbortElement abort;
        // Text that does not read as an abort document is passed on unchanged, so a caller may
        // also hand over a bare reference.
        if (m_document->ReadAbort(CComBSTR(abortRequest), abort))
            reference = abort.GetCommunicationReference();
        return parent->AbortRequest(reference);
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT CGRTCommunication::ConnectRequest(IFDTCommunicationEvent*, BSTR invokeId, BSTR, BSTR request,
                                          VARIANT_BOOL* accepted)
{
    return CallParentChannel(accepted, [&](IFdtCommunication* parent) {
        CComPtr<IFdtCommunicationEvents> events;
        // The parent gets the DTM's own event interface, not the event argument, so its answers
        // arrive at the DTM. The caller's protocol id is likewise replaced by StationBusProtocol.
        // Without that interface the parent is not called at all.
        if (!m_dtm || FAILED(m_dtm->QueryInterface(&events)) || !events)
            return E_FAIL;
        return parent->ConnectRequest(events, invokeId, CComBSTR(StationBusProtocol), request, accepted);
    });
}

template <class Call>
HRESULT CGRTCommunication::CallParentChannel(VARIANT_BOOL* accepted, Call call)
{
    if (accepted)
        *accepted = 0;
    try {
        // The smart pointer keeps a reference to the parent for as long as the call runs, even if
        // the properties change meanwhile.
        CComPtr<IFdtCommunication> parent = m_properties->GetCommunication();
        if (!parent)
            return E_FAIL;
        return call(parent.p);
    } catch (...) {
        // The parent may have set the flag before the exception, so it is cleared a second time.
        if (accepted)
            *accepted = 0;
        return E_FAIL;
    }
}

HRESULT CGRTCommunication::DisconnectRequest(IFDTCommunicationEvent*, BSTR invokeId, BSTR request,
                                             VARIANT_BOOL* accepted)
{
    return CallParentChannel(accepted, [&](IFdtCommunication* parent) {
        // No event interface goes along; only ConnectRequest hands one to the parent.
        return parent->DisconnectRequest(invokeId, request, accepted);
    });
}

HRESULT CGRTCommunication::TransactionRequest(IFDTCommunicationEvent*, BSTR invokeId, BSTR request,
                                              VARIANT_BOOL* accepted)
{
    return CallParentChannel(accepted, [&](IFdtCommunication* parent) {
        // An accepted request means only that the parent took it; the data comes later through
        // OnTransactionResponse with the same invoke id.
        return parent->TransactionRequest(invokeId, request, accepted);
    });
}
