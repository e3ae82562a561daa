/*
 * Routes each request to one of two sides and keeps no record of which side took a connection, so
 * every call but Connect depends on the service-bus side returning false for references that are
 * not its own.
 */
#include "kpxdtm/CKPXChannelCore.h"

CKPXChannelCore::CKPXChannelCore(IComDPV1Communication* servicebus, IComDPV1Communication* hart)
    : m_servicebus(servicebus), m_hart(hart)
{
}

// With api 0 and bus address 5, a destination with present 1, api 0 and scl 5 is a HART connect;
// scl 6, or any present value other than 1, makes it a service-bus connect.
bool CKPXChannelCore::IsHartConnect(BYTE api, BYTE busAddress, const T_DPV1_CONNECT_PARAM& destination)
{
    return destination.present == 1 && destination.api == api && destination.scl == busAddress;
}

bool CKPXChannelCore::Connect(IFdtCommunicationEvents* callback, CGUID invokeId, BYTE api, BYTE busAddress,
                              T_DPV1_CONNECT_PARAM destination)
{
    IComDPV1Communication* side = IsHartConnect(api, busAddress, destination) ? m_hart : m_servicebus;
    return side->Connect(callback, invokeId, api, busAddress, destination);
}

bool CKPXChannelCore::Disconnect(CGUID invokeId, BYTE api, BYTE busAddress, CGUID communicationReference)
{
    // The short circuit keeps the HART side from seeing a request the service-bus side accepted;
    // false means both declined.
    return m_servicebus->Disconnect(invokeId, api, busAddress, communicationReference) ||
           m_hart->Disconnect(invokeId, api, busAddress, communicationReference);
}

bool CKPXChannelCore::Read(CGUID invokeId, CGUID communicationReference, BYTE slot, BYTE index)
{
    return m_servicebus->Read(invokeId, communicationReference, slot, index) ||
           m_hart->Read(invokeId, communicationReference, slot, index);
}

bool CKPXChannelCore::Write(CGUID invokeId, CGUID communicationReference, BYTE slot, BYTE index, BSTR data)
{
    return m_servicebus->Write(invokeId, communicationReference, slot, index, data) ||
           m_hart->Write(invokeId, communicationReference, slot, index, data);
}

bool CKPXChannelCore::Abort(CGUID communicationReference)
{
    return m_servicebus->Abort(communicationReference) || m_hart->Abort(communicationReference);
}
