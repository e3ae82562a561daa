// Records every result a DP-V1 transport reports, in order, and lets a
// test wait for them (with a generous limit that only bounds a hang).
#pragma once

#include <string>
#include <vector>

#include "common/helperclass/CCriticalSection.h"
#include "common/helperclass/CGUID.h"
#include "dtmcore/IDPV1CommunicationEvent.h"

struct RecordedDPV1Event {
    // "connect", "disconnect", "read", "write", "error", "abort".
    std::string name;
    CGUID invokeId;
    LONG responseKind = -1;
    LONG errorCode = -1;
    CGUID communicationReference;
    BYTE slot = 0;
    BYTE index = 0;
    std::wstring data;
    LONG communicationError = -1;
};

class RecordingDPV1Events : public IDPV1CommunicationEvent {
public:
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

    // Waits until at least count results are there; false when none came in time.
    bool WaitForCount(std::size_t count, unsigned long limitMs = 30000);
    std::vector<RecordedDPV1Event> Events();
    std::size_t Count();

private:
    void Add(RecordedDPV1Event event);

    CCriticalSection m_lock;
    std::vector<RecordedDPV1Event> m_events;
};
