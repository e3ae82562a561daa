// The central module on Ethernet: the FDT DP-V1 documents that come up the
// router become calls on the DTM's own TCP transport (a service-bus and a
// HART connection to the station) through the document-to-DP-V1 adapter,
// the transactions one at a time through the transaction queue. A lost
// connection is shown to the user once and aborts every routed request.
#pragma once

#include "common/helperclass/IFDTCommunicationEvent.h"
#include "dtmcore/CFDTDPV1Adapter.h"
#include "kpxdtm/CDPV1ClientSocket.h"
#include "kpxdtm/CKPXCommunication.h"
#include "kpxdtm/CKPXTransactionQueue.h"

class CKPXCommunicationEthernet : public CKPXCommunication, public IFDTCommunicationEvent {
public:
    // The service-bus connection's DP-V1 index.
    static constexpr LONG ServicebusIndex = 8;

    // stationAddress: the data set's bus-address field (IPv4, first octet
    // most significant), read at every connection attempt; not owned.
    CKPXCommunicationEthernet(IUnknown* dtm, CKPXParameter* dataSet, FDTXMLMsg* documents, CDtmProperties* properties,
                              IOnlineState* onlineState, IStateTransition* stateMachine, CBrenkHWDBProxy* database,
                              const DWORD* stationAddress, LONG servicebusPort, LONG hartPort,
                              ILanguageResources* language, T_KPX_COMM_TIMING timing = T_KPX_COMM_TIMING());
    ~CKPXCommunicationEthernet() override;

    // Link-state word good, every routed request aborted, the transaction
    // queue cleared, the upstream connection closed; always done.
    void ReleaseCommunication() override;
    // Refused, as is every connect, while the port settings beside the
    // library are there but not trusted as the library is; the frame is
    // told the file and the reason.
    bool SetCommunication() override;
    bool UsesParentChannel(bool* viaParent) override;
    CKPXTransactionQueue& GetTransactionQueue() override { return m_transactionQueue; }
    // Before the first request: the transport's time limits.
    CDPV1ClientSocket& GetTransport() { return m_transport; }

    // From the router: connects and disconnects straight to the adapter,
    // aborts to the adapter (and the release may go on).
    HRESULT Abort(BSTR abortRequest) override;
    HRESULT ConnectRequest(IFDTCommunicationEvent* sink, BSTR invokeId, BSTR protocolId, BSTR request,
                           VARIANT_BOOL* accepted) override;
    HRESULT DisconnectRequest(IFDTCommunicationEvent* sink, BSTR invokeId, BSTR request,
                              VARIANT_BOOL* accepted) override;

    // From the adapter (the transport's thread), for the main slots too. A
    // station that cannot be reached is told once (text 179), until a
    // connection is made again.
    HRESULT OnConnectResponse(BSTR invokeId, BSTR response) override;
    HRESULT OnDisconnectResponse(BSTR invokeId, BSTR response) override;
    HRESULT OnTransactionResponse(BSTR invokeId, BSTR response) override;
    // The station connection is gone: text 356 once per connection.
    HRESULT OnAbort(BSTR communicationReference) override;
    // One "no connection to KPX" per run of failed connects, whether the
    // link or the diagnosis finds it first.
    bool ClaimNoConnectionMessage() override { return m_unreachableArmed.exchange(false); }

private:
    bool PortSettingsUsable();
    IFDTCommunicationEvent* Events() { return static_cast<IFDTCommunicationEvent*>(this); }

    CKPXTransactionQueue m_transactionQueue;
    CFDTDPV1Adapter m_adapter;
    CDPV1ClientSocket m_transport;
    std::atomic<bool> m_connected{false};
    std::atomic<bool> m_unreachableArmed{true};
};
