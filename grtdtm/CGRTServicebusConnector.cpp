/*
 * Relays DP-V1 requests to the adapter and the adapter's answers to the receiver, standing between
 * the two as the event sink the adapter is given. Each call goes through Guarded, so no exception
 * crosses from one side to the other. The class keeps no state about connections or pending
 * requests; matching answers to requests by id is left to the two ends.
 */
#include "grtdtm/CGRTServicebusConnector.h"

// m_adapter is declared before m_receiver and therefore built first, with a pointer to this
// unfinished object. No answer may be delivered until the constructor is done, because m_receiver
// is not set before that.
CGRTServicebusConnector::CGRTServicebusConnector(IDPV1CommunicationEvent* receiver, IFDTCommunication* router,
                                                 FDTXMLMsg* document)
    : m_adapter(this, router, document), m_receiver(receiver)
{
}

bool CGRTServicebusConnector::Connect(CGUID invokeId, BYTE api, BYTE busAddress, T_DPV1_CONNECT_PARAM networkAddress)
{
    // A false result can mean that the adapter refused or that it threw; the caller cannot tell
    // which.
    return Guarded([&] { return m_adapter.Connect(invokeId, api, busAddress, networkAddress); });
}

bool CGRTServicebusConnector::Disconnect(CGUID invokeId, BYTE api, BYTE busAddress, CGUID communicationReference)
{
    return Guarded([&] { return m_adapter.Disconnect(invokeId, api, busAddress, communicationReference); });
}

bool CGRTServicebusConnector::Read(CGUID invokeId, CGUID communicationReference, BYTE slot, BYTE index)
{
    return Guarded([&] { return m_adapter.Read(invokeId, communicationReference, slot, index); });
}

bool CGRTServicebusConnector::Write(CGUID invokeId, CGUID communicationReference, BYTE slot, BYTE index, BSTR data)
{
    // data is passed on as the caller's pointer; it is neither copied nor freed here.
    return Guarded([&] { return m_adapter.Write(invokeId, communicationReference, slot, index, data); });
}

bool CGRTServicebusConnector::Abort(CGUID communicationReference)
{
    return Guarded([&] { return m_adapter.Abort(communicationReference); });
}

bool CGRTServicebusConnector::OnConnectResponse(CGUID invokeId, LONG responseKind, LONG errorCode,
                                                CGUID communicationReference, BYTE api, BYTE busAddress,
                                                T_DPV1_CONNECT_PARAM destination, T_DPV1_CONNECT_PARAM source,
                                                CommunicationErrorElement error)
{
    return Guarded([&] {
        // Kind and error code are not looked at, so a failed connect reaches the receiver just
        // like a good one.
        return m_receiver->OnConnectResponse(invokeId, responseKind, errorCode, communicationReference, api,
                                             busAddress, destination, source, error);
    });
}

bool CGRTServicebusConnector::OnDisconnectResponse(CGUID invokeId, LONG responseKind, CGUID communicationReference,
                                                   BYTE api, BYTE busAddress, LONG errorCode,
                                                   CommunicationErrorElement error)
{
    return Guarded([&] {
        // errorCode stands near the end here but third in OnConnectResponse. It is a LONG like
        // responseKind, so swapping the two would compile without complaint.
        return m_receiver->OnDisconnectResponse(invokeId, responseKind, communicationReference, api, busAddress,
                                                errorCode, error);
    });
}

bool CGRTServicebusConnector::OnReadResponse(CGUID invokeId, LONG responseKind, CGUID communicationReference,
                                             BYTE slot, BYTE index, LONG errorCode, BSTR data)
{
    return Guarded([&] {
        return m_receiver->OnReadResponse(invokeId, responseKind, communicationReference, slot, index, errorCode,
                                          data);
    });
}

bool CGRTServicebusConnector::OnWriteResponse(CGUID invokeId, LONG responseKind, CGUID communicationReference,
                                              BYTE slot, BYTE index, LONG errorCode)
{
    return Guarded([&] {
        return m_receiver->OnWriteResponse(invokeId, responseKind, communicationReference, slot, index, errorCode);
    });
}

bool CGRTServicebusConnector::OnTransactionError(CGUID invokeId, CommunicationErrorElement error)
{
    // A transaction error carries no communication reference; the invoke id is all the receiver
    // has to find the request.
    return Guarded([&] { return m_receiver->OnTransactionError(invokeId, error); });
}

bool CGRTServicebusConnector::OnAbort(CGUID communicationReference)
{
    // An abort has no invoke id, as it concerns the connection and not one request.
    return Guarded([&] { return m_receiver->OnAbort(communicationReference); });
}
