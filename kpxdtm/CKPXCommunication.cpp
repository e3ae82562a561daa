/*
 * Joins the router, queues, adapter and connector of a station link and starts and stops them
 * together. Routed transactions enter the transaction queue, which the derived class supplies
 * through GetTransactionQueue, while service-bus reads and writes go to the adapter, which works
 * on the service-bus queue. SetCommunication reopens what StopThreads closed, so it has to run
 * before a stopped link is used again. Where a call is wrapped in a try, an exception ends here as
 * false or E_FAIL, or is dropped.
 */
#include "kpxdtm/CKPXCommunication.h"

#include "common/helperclass/ILanguageResources.h"
#include "kpxdtm/CKPXParameter.h"
#include "kpxdtm/CKPXTransactionQueue.h"

#include <bit>

namespace {

// The queue and the service-bus adapter read one byte of a 32-bit field:
// its low byte, which leads the word on this platform.
static_assert(std::endian::native == std::endian::little);

// A null field stays null. For a field holding 0x00000105 the result points at 0x05, and it
// follows later changes because it is the field's own address.
const BYTE* LowByte(const DWORD* field)
{
    return field ? reinterpret_cast<const BYTE*>(field) : nullptr;
}

}  // namespace

// Some members get the address of one declared after them, as the router does with the connection
// management. Their constructors may keep such an address but not use it yet: m_connectionDataSlot
// is filled only after m_connectionManagement has been built.
CKPXCommunication::CKPXCommunication(IUnknown* dtm, CKPXParameter* dataSet, FDTXMLMsg* documents,
                                     CDtmProperties* properties, IOnlineState* onlineState,
                                     IStateTransition* stateMachine, CBrenkHWDBProxy* database,
                                     ILanguageResources* language, T_KPX_COMM_TIMING timing)
    : m_router(static_cast<IFDTCommunication*>(this), &m_connectionManagement, false),
      m_servicebusQueue(CServicebusRequestQueue::ModeCentralModule,
                        LowByte(dataSet ? dataSet->GetBusAddressField() : nullptr), &m_connector),
      m_servicebusAdapter(LowByte(&m_moduleAddress), &m_servicebusQueue, &m_linkState),
      m_connectionManagement(&m_connectionDataSlot, &m_router, m_router.GetConnectionPool(), onlineState,
                             stateMachine),
      m_dtm(dtm), m_properties(properties), m_dataSet(dataSet), m_connectionData(documents),
      m_connectionDataSlot(&m_connectionData),
      m_connector(&m_servicebusQueue, documents, &m_router, m_router.GetConnectionPool(), &m_connectionManagement),
      m_language(language), m_timing(timing), m_documents(documents), m_database(database)
{
}

CKPXCommunication::~CKPXCommunication() = default;

bool CKPXCommunication::PrepareToReleaseCommunication()
{
    m_communicationSet = false;
    return true;
}

bool CKPXCommunication::SetCommunication()
{
    try {
        // Comes before the flags, so that if it throws they keep their old values and the caller
        // gets false.
        ResetStop();
        m_communicationSet = true;
        m_abortedByParent = false;
        return true;
    } catch (...) {
        return false;
    }
}

bool CKPXCommunication::IsIdle()
{
    try {
        return !m_connectionManagement.IsConnected();
    } catch (...) {
        return false;
    }
}

void CKPXCommunication::StopThreads()
{
    try {
        m_servicebusQueue.Close();
        // Pure virtual in this class, so the derived destructor has to call StopThreads; once this
        // class's destructor runs, the derived queue is gone.
        GetTransactionQueue().Stop();
        m_connectionManagement.StopThread();
    } catch (...) {
    }
}

void CKPXCommunication::ResetStop()
{
    m_connectionManagement.ResetStop();
    m_servicebusQueue.Open();
    GetTransactionQueue().ResetStop();
}

void CKPXCommunication::WaitReleaseDone()
{
    try {
        m_releaseEvent.Wait(m_timing.releaseDoneMs);
    } catch (...) {
    }
}

HRESULT CKPXCommunication::TransactionRequest(IFDTCommunicationEvent* sink, BSTR invokeId, BSTR request,
                                              VARIANT_BOOL* accepted)
{
    try {
        return GetTransactionQueue().Enqueue(sink, invokeId, request, accepted);
    } catch (...) {
        return E_FAIL;
    }
}

bool CKPXCommunication::ServicebusWrite(IServicebusAdapterResponse* sink, unsigned int kind, BYTE length,
                                        const BYTE* data)
{
    try {
        return m_servicebusAdapter.Write(sink, kind, length, data, 0);
    } catch (...) {
        return false;
    }
}

bool CKPXCommunication::ServicebusRead(IServicebusAdapterResponse* sink, unsigned int kind)
{
    try {
        return m_servicebusAdapter.Read(sink, kind);
    } catch (...) {
        return false;
    }
}

bool CKPXCommunication::HasServicebusError()
{
    // The adapter is given the address of this plain LONG, hence the atomic access here and in
    // ResetLinkState.
    return std::atomic_ref<LONG>(m_linkState).load() != LinkGood;
}

bool CKPXCommunication::IsConnectionActive()
{
    try {
        return m_connectionManagement.IsConnected();
    } catch (...) {
        return false;
    }
}

void CKPXCommunication::ResetLinkState()
{
    std::atomic_ref<LONG>(m_linkState).store(LinkGood);
}

void CKPXCommunication::SendText(LONG textId)
{
    try {
        if (m_language)
            m_language->sendOnErrorMessage(textId);
    } catch (...) {
    }
}

void CKPXCommunication::ReportError(const wchar_t* step)
{
    try {
        if (m_dataSet) {
            CComBSTR text(step);
            static_cast<ICommunicationError*>(m_dataSet)->OnCommunicationError(text);
        }
    } catch (...) {
    }
}
