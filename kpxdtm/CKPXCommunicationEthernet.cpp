#include "kpxdtm/CKPXCommunicationEthernet.h"

#include "common/helperclass/ILanguageResources.h"
#include "kpxdtm/CKPXConstructors.h"
#include "kpxdtm/CKPXParameter.h"
#include "kpxdtm/KPXStringTable.h"

CKPXCommunicationEthernet::CKPXCommunicationEthernet(IUnknown* dtm, CKPXParameter* dataSet, FDTXMLMsg* documents,
                                                     CDtmProperties* properties, IOnlineState* onlineState,
                                                     IStateTransition* stateMachine, CBrenkHWDBProxy* database,
                                                     const DWORD* stationAddress, LONG servicebusPort, LONG hartPort,
                                                     ILanguageResources* language, T_KPX_COMM_TIMING timing)
    : CKPXCommunication(dtm, dataSet, documents, properties, onlineState, stateMachine, database, language, timing),
      m_transactionQueue(properties, &m_router, dataSet, documents, database, &m_adapter, true, language, nullptr,
                         timing),
      m_adapter(documents, Events(), &m_transport),
      m_transport(&m_adapter, stationAddress, servicebusPort, hartPort, ServicebusIndex)
{
}

CKPXCommunicationEthernet::~CKPXCommunicationEthernet()
{
    // Nothing may call into this variant once its members start to go: the
    // transport's worker delivers its results into it, so it stops first,
    // and no thread stopped after it can start it again.
    m_transport.Stop();
    StopThreads();
}

void CKPXCommunicationEthernet::ReleaseCommunication()
{
    try {
        ResetLinkState();
        m_router.AbortAll();
        m_transactionQueue.Abort();
        m_connectionManagement.Abort();
        m_communicationSet = false;
        m_connected = false;
    } catch (...) {
    }
}

bool CKPXCommunicationEthernet::SetCommunication()
{
    return PortSettingsUsable() && CKPXCommunication::SetCommunication();
}

bool CKPXCommunicationEthernet::PortSettingsUsable()
{
    // The ports were read when the link was made; settings that have
    // become untrusted since (or were refused then) keep it offline.
    std::wstring refusal;
    if (CKPXConstructors::PortSettingsTrusted(&refusal))
        return true;
    if (m_language)
        m_language->sendOnErrorMessageText(CComBSTR(refusal.c_str()));
    return false;
}

bool CKPXCommunicationEthernet::UsesParentChannel(bool* viaParent)
{
    if (!viaParent)
        return false;
    *viaParent = false;
    return true;
}

// ------------------------------------------------------------ from the router

HRESULT CKPXCommunicationEthernet::Abort(BSTR abortRequest)
{
    HRESULT result = E_FAIL;
    try {
        result = m_adapter.Abort(abortRequest);
    } catch (...) {
        result = E_FAIL;
    }
    ReleaseDone();
    return result;
}

HRESULT CKPXCommunicationEthernet::ConnectRequest(IFDTCommunicationEvent*, BSTR invokeId, BSTR protocolId, BSTR request,
                                                  VARIANT_BOOL* accepted)
{
    try {
        if (!PortSettingsUsable()) {
            if (accepted)
                *accepted = VARIANT_FALSE;
            return S_OK;
        }
        return m_adapter.ConnectRequest(Events(), invokeId, protocolId, request, accepted);
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT CKPXCommunicationEthernet::DisconnectRequest(IFDTCommunicationEvent*, BSTR invokeId, BSTR request,
                                                     VARIANT_BOOL* accepted)
{
    try {
        return m_adapter.DisconnectRequest(Events(), invokeId, request, accepted);
    } catch (...) {
        return E_FAIL;
    }
}

// ----------------------------------------------------------- from the adapter

HRESULT CKPXCommunicationEthernet::OnConnectResponse(BSTR invokeId, BSTR response)
{
    try {
        // Called by the transport inside its connect result: it tells
        // whether that connect made the connection.
        const bool connected = m_transport.IsConnected();
        m_connected = connected;
        if (connected)
            m_unreachableArmed = true;
        else if (m_unreachableArmed.exchange(false))
            SendText(KPX_TEXT_NO_CONNECTION);
        return m_router.OnConnectResponse(invokeId, response);
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT CKPXCommunicationEthernet::OnDisconnectResponse(BSTR invokeId, BSTR response)
{
    try {
        m_connected = false;
        return m_router.OnDisconnectResponse(invokeId, response);
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT CKPXCommunicationEthernet::OnTransactionResponse(BSTR invokeId, BSTR response)
{
    try {
        return m_transactionQueue.OnTransactionResponse(invokeId, response);
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT CKPXCommunicationEthernet::OnAbort(BSTR)
{
    try {
        // A second report of the same loss finds the flag down already.
        if (m_connected.exchange(false))
            SendText(KPX_TEXT_CONNECTION_LOST);
        m_transactionQueue.Abort();
        return m_router.AbortAll();
    } catch (...) {
        return E_FAIL;
    }
}
