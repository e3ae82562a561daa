#include "kpxdtm/CKPXChannelCommunication.h"

#include "kpxdtm/CKPXCommunication.h"

namespace {

CKPXCommunication& Required(CKPXCommunication* communication)
{
    if (!communication)
        throw static_cast<LONG>(E_INVALIDARG);
    return *communication;
}

}  // namespace

CKPXChannelCommunication::CKPXChannelCommunication(ULONG ownerId, FDTXMLMsg* documents,
                                                   CKPXCommunication* communication, CKPXParameter* parameter,
                                                   IDtmFrameProperties* properties, CBrenkHWDBProxy* const* database,
                                                   CLanguageResources* language, T_KPX_CHANNEL_TIMING timing)
    : m_adapter(documents, &m_core), m_core(&m_servicebus, &m_hart),
      m_hart(ownerId, &m_transport, &m_adapter, parameter, &Required(communication).GetHartRequestQueue(), timing),
      m_servicebus(ownerId, &m_adapter, &communication->GetServicebusQueue(), &communication->GetConnectionManagement(),
                   timing),
      m_transport(&m_hart, &m_connection, documents),
      m_connection(&communication->GetRouter(), communication->GetRouter().GetConnectionPool(), &m_transport,
                   &communication->GetConnectionManagement()),
      m_scan(properties, documents, &communication->GetServicebusAdapter(), database, language), m_parameter(parameter)
{
}

CKPXChannelCommunication::~CKPXChannelCommunication()
{
    // The HART side's requests use the transport below it: they leave the
    // queue before the transport goes.
    m_hart.Shutdown();
    m_servicebus.Shutdown();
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
