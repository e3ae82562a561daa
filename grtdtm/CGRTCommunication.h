// The I/O-module DTM's road to the station: everything goes through the
// FDT channel of its parent central-module DTM, which the frame hands over
// as the DTM's communication. The HART connections of the child device
// DTMs and the channel scans share one upstream connection, which the
// connection management opens with the first and closes after the last;
// the module's service-bus queue holds a connection of its own on the same
// channel. Every connect it sends upstream names the station's own bus as
// protocol; the parent answers the DTM object's communication events, which
// hand the answers back here.
#pragma once

#include "common/helperclass/CCommunication.h"
#include "common/helperclass/CConnectionManagement.h"
#include "common/helperclass/IFDTCommunication.h"
#include "dtmcore/CFDTMessageRouter.h"
#include "grtdtm/CGRTServicebusConnector.h"
#include "servicebus/CDPV1ConnectionData.h"
#include "servicebus/CServicebusAdapter.h"
#include "servicebus/CServicebusRequestQueue.h"

#include <atomic>

class CDtmProperties;
class CGRTParameter;
class FDTXMLMsg;

class CGRTCommunication : public CCommunication, public IFDTCommunication {
public:
    // The protocol of every connect on the parent's channel: the station's own bus.
    static constexpr const wchar_t* StationBusProtocol = L"3B0709A4-037D-4d97-AA7F-29145B95CEC2";
    // The status of a good service-bus answer.
    static constexpr LONG GoodServicebusStatus = 257;

    // dtm: the DTM object, whose FDT communication events the parent
    // answers. Nothing is owned.
    CGRTCommunication(IUnknown* dtm, CGRTParameter* dataSet, FDTXMLMsg* document, CDtmProperties* properties,
                      IOnlineState* onlineState, IStateTransition* stateMachine,
                      T_CONNECTION_TIMING timing = T_CONNECTION_TIMING());
    ~CGRTCommunication() override;
    CGRTCommunication(const CGRTCommunication&) = delete;
    CGRTCommunication& operator=(const CGRTCommunication&) = delete;

    // DTM side.
    bool PrepareToReleaseCommunication() override;
    void ReleaseCommunication() override;
    bool SetCommunication() override;
    bool IsIdle() override;
    void StopThreads() override;
    void ResetStop() override;
    HRESULT OnAbort(BSTR communicationReference) override;
    HRESULT OnConnectResponse(BSTR invokeId, BSTR response) override;
    HRESULT OnDisconnectResponse(BSTR invokeId, BSTR response) override;
    HRESULT OnTransactionResponse(BSTR invokeId, BSTR response) override;
    bool UsesParentChannel(bool* viaParent) override;

    // Upstream side: what the message router forwards to the parent's channel.
    HRESULT Abort(BSTR abortRequest) override;
    HRESULT ConnectRequest(IFDTCommunicationEvent* sink, BSTR invokeId, BSTR protocolId, BSTR request,
                           VARIANT_BOOL* accepted) override;
    HRESULT DisconnectRequest(IFDTCommunicationEvent* sink, BSTR invokeId, BSTR request,
                              VARIANT_BOOL* accepted) override;
    HRESULT TransactionRequest(IFDTCommunicationEvent* sink, BSTR invokeId, BSTR request,
                               VARIANT_BOOL* accepted) override;

    bool HasServicebusError() const { return m_status != GoodServicebusStatus; }
    bool IsConnectionActive();
    bool IsCommunicationSet() const { return m_communicationSet.load(); }

    // The parts the channel communications and the data set work with.
    CFDTMessageRouter* GetRouter() { return &m_router; }
    CConnectionManagement* GetConnectionManagement() { return &m_management; }
    CServicebusAdapter* GetServicebusAdapter() { return &m_servicebus; }

private:
    // One call on the parent's channel, fetched for the calling thread;
    // E_FAIL with accepted 0 when there is none or the call throws.
    template <class Call>
    HRESULT CallParentChannel(VARIANT_BOOL* accepted, Call call);

    IUnknown* const m_dtm;
    CGRTParameter* const m_dataSet;
    FDTXMLMsg* const m_document;
    CDtmProperties* const m_properties;
    // Where the connection management finds the connection data.
    IConnectionData* m_connectionDataSlot;
    CFDTMessageRouter m_router;
    CConnectionManagement m_management;
    CServicebusAdapter m_servicebus;
    CServicebusRequestQueue m_queue;
    CDPV1ConnectionData m_connectionData;
    CGRTServicebusConnector m_connector;
    LONG m_status = GoodServicebusStatus;
    std::atomic<bool> m_communicationSet{false};
};
