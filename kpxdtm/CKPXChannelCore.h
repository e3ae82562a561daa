// Which side of the central module's channel a child's request belongs to.
// A connect whose destination network address repeats the request's api
// (api) and bus address (scl) opens a HART tunnel; every other connect is
// a service-bus connection. Disconnects, reads, writes and aborts name a
// connection only by its reference: the service-bus side is asked first,
// and only what it declines is offered to the HART side.
#pragma once

#include "kpxdtm/IComDPV1Communication.h"

class CKPXChannelCore : public IComDPV1Communication {
public:
    // Neither side is owned; both must outlive the core.
    CKPXChannelCore(IComDPV1Communication* servicebus, IComDPV1Communication* hart);
    virtual ~CKPXChannelCore() = default;
    CKPXChannelCore(const CKPXChannelCore&) = delete;
    CKPXChannelCore& operator=(const CKPXChannelCore&) = delete;

    bool Connect(IFdtCommunicationEvents* callback, CGUID invokeId, BYTE api, BYTE busAddress,
                 T_DPV1_CONNECT_PARAM destination) override;
    bool Disconnect(CGUID invokeId, BYTE api, BYTE busAddress, CGUID communicationReference) override;
    bool Read(CGUID invokeId, CGUID communicationReference, BYTE slot, BYTE index) override;
    bool Write(CGUID invokeId, CGUID communicationReference, BYTE slot, BYTE index, BSTR data) override;
    bool Abort(CGUID communicationReference) override;

    static bool IsHartConnect(BYTE api, BYTE busAddress, const T_DPV1_CONNECT_PARAM& destination);

private:
    IComDPV1Communication* m_servicebus;
    IComDPV1Communication* m_hart;
};
