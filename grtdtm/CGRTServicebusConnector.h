// The DP-V1 path of the I/O module's service-bus request queue: each
// connect, write and read of the queue becomes an FDT PROFIBUS DP-V1
// document that the module's message router sends to the parent's channel,
// where the central module runs the telegram through its own service bus.
// It has no connection handler: the service bus of an I/O module holds an
// FDT connection of its own on the parent's channel, beside the shared one
// of the HART traffic.
#pragma once

#include "servicebus/CDPV1FDTAdapter.h"
#include "dtmcore/IDPV1Communication.h"
#include "dtmcore/IDPV1CommunicationEvent.h"

class FDTXMLMsg;

class CGRTServicebusConnector : public IDPV1Communication, public IDPV1CommunicationEvent {
public:
    // receiver: the request queue; router: the module's message router.
    // Nothing is owned.
    CGRTServicebusConnector(IDPV1CommunicationEvent* receiver, IFDTCommunication* router, FDTXMLMsg* document);
    virtual ~CGRTServicebusConnector() = default;
    CGRTServicebusConnector(const CGRTServicebusConnector&) = delete;
    CGRTServicebusConnector& operator=(const CGRTServicebusConnector&) = delete;

    // Passed unchanged to the adapter; false on an exception.
    bool Connect(CGUID invokeId, BYTE api, BYTE busAddress, T_DPV1_CONNECT_PARAM networkAddress) override;
    bool Disconnect(CGUID invokeId, BYTE api, BYTE busAddress, CGUID communicationReference) override;
    bool Read(CGUID invokeId, CGUID communicationReference, BYTE slot, BYTE index) override;
    bool Write(CGUID invokeId, CGUID communicationReference, BYTE slot, BYTE index, BSTR data) override;
    bool Abort(CGUID communicationReference) override;

    // Passed unchanged to the queue; false on an exception.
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

private:
    template <class Call>
    static bool Guarded(Call call)
    {
        try {
            return call();
        } catch (...) {
            return false;
        }
    }

    CDPV1FDTAdapter m_adapter;
    IDPV1CommunicationEvent* const m_receiver;
};
