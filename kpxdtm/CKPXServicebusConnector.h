// The central module's own service bus as one more client of the DTM's
// message router: the service-bus queue's DP-V1 connects, writes, reads and
// aborts go out as FDT DP-V1 documents over a client connection of the
// router, share the one upstream connection with the child DTMs' channel,
// and reach the station through whichever transport the communication
// object uses. The connector only wires an adapter and a client connection
// and passes calls through: no state, no lock, no retry.
#pragma once

#include "common/helperclass/CConnectionHandler.h"
#include "servicebus/CDPV1FDTAdapter.h"
#include "dtmcore/IDPV1Communication.h"
#include "dtmcore/IDPV1CommunicationEvent.h"

class CConnectionManagement;
class CConnectionPool;
class FDTXMLMsg;
class IMessageRouter;

class CKPXServicebusConnector : public IDPV1Communication, public IDPV1CommunicationEvent {
public:
    // Nothing is owned; all must outlive the connector. The client
    // connection starts closed.
    CKPXServicebusConnector(IDPV1CommunicationEvent* events, FDTXMLMsg* documents, IMessageRouter* router,
                            CConnectionPool* pool, CConnectionManagement* management);
    virtual ~CKPXServicebusConnector();
    CKPXServicebusConnector(const CKPXServicebusConnector&) = delete;
    CKPXServicebusConnector& operator=(const CKPXServicebusConnector&) = delete;

    // The adapter's answer; false on an exception below.
    bool Connect(CGUID invokeId, BYTE api, BYTE busAddress, T_DPV1_CONNECT_PARAM networkAddress) override;
    bool Disconnect(CGUID invokeId, BYTE api, BYTE busAddress, CGUID communicationReference) override;
    bool Read(CGUID invokeId, CGUID communicationReference, BYTE slot, BYTE index) override;
    bool Write(CGUID invokeId, CGUID communicationReference, BYTE slot, BYTE index, BSTR data) override;
    bool Abort(CGUID communicationReference) override;

    // The receiver's answer; false on an exception below.
    bool OnConnectResponse(CGUID invokeId, LONG responseKind, LONG errorCode, CGUID communicationReference, BYTE api,
                           BYTE busAddress, T_DPV1_CONNECT_PARAM destination, T_DPV1_CONNECT_PARAM source,
                           CommunicationErrorElement error) override;
    bool OnDisconnectResponse(CGUID invokeId, LONG responseKind, CGUID communicationReference, BYTE api,
                              BYTE busAddress, LONG errorCode, CommunicationErrorElement error) override;
    bool OnReadResponse(CGUID invokeId, LONG responseKind, CGUID communicationReference, BYTE slot, BYTE index,
                        LONG errorCode, BSTR data) override;
    bool OnWriteResponse(CGUID invokeId, LONG responseKind, CGUID communicationReference, BYTE slot, BYTE index,
                         LONG errorCode) override;
    bool OnTransactionError(CGUID invokeId, CommunicationErrorElement error) override;
    bool OnAbort(CGUID communicationReference) override;

    // The client connection, for its owner's tests and state questions.
    CConnectionHandler& Connection() { return m_connection; }

private:
    IDPV1CommunicationEvent* m_events;
    // Built before the connection that answers into it, destroyed after it.
    CDPV1FDTAdapter m_adapter;
    CConnectionHandler m_connection;
};
