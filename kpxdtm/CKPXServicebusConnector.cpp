/*
 * Passes DP-V1 calls in two directions and turns exceptions into a false result. Requests go down
 * to m_adapter, which was built with the client connection as its way out. Responses come back
 * from the adapter into the event methods, because it was given this object as its receiver, and
 * go on to m_events. Arguments pass through unchanged, and matching a response to its request by
 * invoke id or communication reference is left to the two ends.
 */
#include "kpxdtm/CKPXServicebusConnector.h"

#include "common/helperclass/IMessageRouter.h"

// The adapter and the connection refer to each other. Members are built in the order the class
// declares them, so the adapter gets the address of a connection that is not built yet and must
// not use it before this constructor is done; the connection then gets a finished adapter.
CKPXServicebusConnector::CKPXServicebusConnector(IDPV1CommunicationEvent* events, FDTXMLMsg* documents,
                                                 IMessageRouter* router, CConnectionPool* pool,
                                                 CConnectionManagement* management)
    : m_events(events), m_adapter(this, &m_connection, documents), m_connection(router, pool, &m_adapter, management)
{
}

CKPXServicebusConnector::~CKPXServicebusConnector() = default;

// ------------------------------------------------------------------ requests

bool CKPXServicebusConnector::Connect(CGUID invokeId, BYTE api, BYTE busAddress, T_DPV1_CONNECT_PARAM networkAddress)
{
    // False stands for a refusal as well as for an exception, so the caller cannot tell the two
    // apart. The same holds for the other requests.
    try {
        return m_adapter.Connect(invokeId, api, busAddress, networkAddress);
    } catch (...) {
        return false;
    }
}

bool CKPXServicebusConnector::Disconnect(CGUID invokeId, BYTE api, BYTE busAddress, CGUID communicationReference)
{
    try {
        return m_adapter.Disconnect(invokeId, api, busAddress, communicationReference);
    } catch (...) {
        return false;
    }
}

bool CKPXServicebusConnector::Read(CGUID invokeId, CGUID communicationReference, BYTE slot, BYTE index)
{
    try {
        return m_adapter.Read(invokeId, communicationReference, slot, index);
    } catch (...) {
        return false;
    }
}

bool CKPXServicebusConnector::Write(CGUID invokeId, CGUID communicationReference, BYTE slot, BYTE index, BSTR data)
{
    try {
        return m_adapter.Write(invokeId, communicationReference, slot, index, data);
    } catch (...) {
        return false;
    }
}

bool CKPXServicebusConnector::Abort(CGUID communicationReference)
{
    // There is no invoke id here: the communication reference alone names the connection to end.
    try {
        return m_adapter.Abort(communicationReference);
    } catch (...) {
        return false;
    }
}

// -------------------------------------------------------------------- events

bool CKPXServicebusConnector::OnConnectResponse(CGUID invokeId, LONG responseKind, LONG errorCode,
                                                CGUID communicationReference, BYTE api, BYTE busAddress,
                                                T_DPV1_CONNECT_PARAM destination, T_DPV1_CONNECT_PARAM source,
                                                CommunicationErrorElement error)
{
    // Without a receiver the && stops before the call, and the response gets the same false that
    // an exception gives. The other event methods follow this pattern.
    try {
        return m_events && m_events->OnConnectResponse(invokeId, responseKind, errorCode, communicationReference, api,
                                                       busAddress, destination, source, error);
    } catch (...) {
        return false;
    }
}

bool CKPXServicebusConnector::OnDisconnectResponse(CGUID invokeId, LONG responseKind, CGUID communicationReference,
                                                   BYTE api, BYTE busAddress, LONG errorCode,
                                                   CommunicationErrorElement error)
{
    try {
        return m_events && m_events->OnDisconnectResponse(invokeId, responseKind, communicationReference, api,
                                                          busAddress, errorCode, error);
    } catch (...) {
        return false;
    }
}

bool CKPXServicebusConnector::OnReadResponse(CGUID invokeId, LONG responseKind, CGUID communicationReference,
                                             BYTE slot, BYTE index, LONG errorCode, BSTR data)
{
    try {
        return m_events &&
               m_events->OnReadResponse(invokeId, responseKind, communicationReference, slot, index, errorCode, data);
    } catch (...) {
        return false;
    }
}

bool CKPXServicebusConnector::OnWriteResponse(CGUID invokeId, LONG responseKind, CGUID communicationReference,
                                              BYTE slot, BYTE index, LONG errorCode)
{
    try {
        return m_events &&
               m_events->OnWriteResponse(invokeId, responseKind, communicationReference, slot, index, errorCode);
    } catch (...) {
        return false;
    }
}

bool CKPXServicebusConnector::OnTransactionError(CGUID invokeId, CommunicationErrorElement error)
{
    // Carries the invoke id but no communication reference, so the receiver has to find the
    // request by that id.
    try {
        return m_events && m_events->OnTransactionError(invokeId, error);
    } catch (...) {
        return false;
    }
}

bool CKPXServicebusConnector::OnAbort(CGUID communicationReference)
{
    // Here it is the other way round: the receiver has only the reference to tell what was
    // aborted.
    try {
        return m_events && m_events->OnAbort(communicationReference);
    } catch (...) {
        return false;
    }
}
