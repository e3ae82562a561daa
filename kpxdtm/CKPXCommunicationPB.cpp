/*
 * Passes connects, disconnects and aborts from the router to the parent's FDT communication, and
 * takes the parent's answers back to the router. Transactions take a different way: their answers
 * go to the transaction queue, not straight to the router. m_abortedByParent closes the way to the
 * parent for aborts and disconnects; OnAbort and ReleaseCommunication raise it and
 * SetCommunication in the base class lowers it. Calls made here to the parent hold m_frameLock,
 * which the transaction queue is given as well.
 */
#include "kpxdtm/CKPXCommunicationPB.h"

#include "common/helperclass/CCriticalSectionLock.h"
#include "common/xmlhelperclass/FDTXMLMsg.h"
#include "dtmcore/CDtmProperties.h"
#include "kpxdtm/CKPXParameter.h"
#include "kpxdtm/KPXStringTable.h"
#include "platform/fdt/IFdtCommunication.h"
#include "platform/fdt/IFdtCommunicationEvents.h"

// The queue keeps company with m_frameLock, which is declared before it and so is built first and
// destroyed last.
CKPXCommunicationPB::CKPXCommunicationPB(IUnknown* dtm, CKPXParameter* dataSet, FDTXMLMsg* documents,
                                         CDtmProperties* properties, IOnlineState* onlineState,
                                         IStateTransition* stateMachine, CBrenkHWDBProxy* database,
                                         ILanguageResources* language, T_KPX_COMM_TIMING timing)
    : CKPXCommunication(dtm, dataSet, documents, properties, onlineState, stateMachine, database, language, timing),
      m_transactionQueue(properties, &m_router, dataSet, documents, database, nullptr, false, language, &m_frameLock,
                         timing)
{
}

CKPXCommunicationPB::~CKPXCommunicationPB()
{
    // Has to happen here, while m_transactionQueue still exists for the base class to stop.
    StopThreads();
}

// Asked for anew at each call, so a channel assigned later is picked up. The result can be null,
// and callers turn that into E_FAIL.
CComPtr<IFdtCommunication> CKPXCommunicationPB::Parent()
{
    return m_properties ? m_properties->GetCommunication() : CComPtr<IFdtCommunication>();
}

void CKPXCommunicationPB::ReleaseCommunication()
{
    try {
        ResetLinkState();
        m_router.AbortAll();
        m_transactionQueue.Abort();
        m_transactionQueue.ResetIdentity();
        m_connectionManagement.Abort();
        // Raised only after the connection's abort above, because Abort sends nothing to the
        // parent while this flag is set.
        m_abortedByParent = true;
        m_communicationSet = false;
    } catch (...) {
    }
}

bool CKPXCommunicationPB::UsesParentChannel(bool* viaParent)
{
    if (!viaParent)
        return false;
    *viaParent = true;
    return true;
}

// ------------------------------------------------------------ from the router

HRESULT CKPXCommunicationPB::Abort(BSTR abortRequest)
{
    HRESULT result = S_OK;
    try {
        // With the flag up the parent is not called and the result stays S_OK; ReleaseDone still
        // runs below, so a waiting release need not sit out its time limit.
        if (!m_abortedByParent) {
            // The parent's channel takes the bare reference.
            AbortElement abort;
            if (!m_documents->ReadAbort(CComBSTR(abortRequest), abort)) {
                result = E_FAIL;
            } else {
                CCriticalSectionLock frame(&m_frameLock);
                const CComPtr<IFdtCommunication> parent = Parent();
                CComBSTR reference = abort.GetCommunicationReference();
                result = parent ? parent->AbortRequest(reference) : E_FAIL;
            }
        }
    } catch (...) {
        result = E_FAIL;
    }
    ReleaseDone();
    return result;
}

HRESULT CKPXCommunicationPB::ConnectRequest(IFDTCommunicationEvent*, BSTR invokeId, BSTR protocolId, BSTR request,
                                            VARIANT_BOOL* accepted)
{
    try {
        if (accepted)
            *accepted = VARIANT_FALSE;
        // The parent answers the DTM object, which hands the answer on here.
        CComPtr<IFdtCommunicationEvents> events;
        if (!m_dtm || FAILED(m_dtm->QueryInterface(IID_IFdtCommunicationEvents, reinterpret_cast<void**>(&events))) ||
            !events)
            return E_FAIL;
        // Kept in a local so that a refusal is noticed even when the caller passed no accepted
        // pointer.
        VARIANT_BOOL taken = VARIANT_FALSE;
        HRESULT result = E_FAIL;
        {
            // The inner block ends the lock before the user text and the error report go out, so
            // neither runs under it.
            CCriticalSectionLock frame(&m_frameLock);
            const CComPtr<IFdtCommunication> parent = Parent();
            if (parent)
                result = parent->ConnectRequest(events, invokeId, protocolId, request, &taken);
        }
        if (accepted)
            *accepted = taken;
        // A missing parent also lands here: taken is still VARIANT_FALSE and result still E_FAIL,
        // so it is reported like a refusal.
        if (taken != VARIANT_TRUE) {
            SendText(KPX_TEXT_CONNECT_REFUSED);
            ReportError(ConnectRefusedStep);
        }
        return result;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT CKPXCommunicationPB::DisconnectRequest(IFDTCommunicationEvent*, BSTR invokeId, BSTR request,
                                               VARIANT_BOOL* accepted)
{
    try {
        if (accepted)
            *accepted = VARIANT_FALSE;
        if (m_abortedByParent)
            return E_FAIL;
        CCriticalSectionLock frame(&m_frameLock);
        const CComPtr<IFdtCommunication> parent = Parent();
        return parent ? parent->DisconnectRequest(invokeId, request, accepted) : E_FAIL;
    } catch (...) {
        return E_FAIL;
    }
}

// ----------------------------------------------------------- from the parent

HRESULT CKPXCommunicationPB::OnAbort(BSTR)
{
    try {
        // Set before the queue and the router are cleared, so that a disconnect issued during the
        // clearing is refused instead of reaching the parent.
        m_abortedByParent = true;
        m_transactionQueue.Abort();
        return m_router.AbortAll();
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT CKPXCommunicationPB::OnConnectResponse(BSTR invokeId, BSTR response)
{
    try {
        // The queue sees the answer before the router passes it on, and thus before any request
        // that the router's receivers make in reply.
        m_transactionQueue.OnConnectResponse(response);
        return m_router.OnConnectResponse(invokeId, response);
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT CKPXCommunicationPB::OnDisconnectResponse(BSTR invokeId, BSTR response)
{
    try {
        return m_router.OnDisconnectResponse(invokeId, response);
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT CKPXCommunicationPB::OnTransactionResponse(BSTR invokeId, BSTR response)
{
    try {
        return m_transactionQueue.OnTransactionResponse(invokeId, response);
    } catch (...) {
        return E_FAIL;
    }
}
