/*
 * Turns each DP-V1 callback into one RecordedDPV1Event and appends it to a list that tests read.
 * The callbacks fill their record before any locking; Add, Events and Count then hold m_lock only
 * briefly, so results may arrive on another thread while a test polls. A test waits with
 * WaitForCount and then inspects the copy that Events returns.
 */
#include "kpxdtm/tests/support/RecordingDPV1Events.h"

#include "common/helperclass/CCriticalSectionLock.h"
#include "platform/com/Bstr.h"
#include "platform/win/Synch.h"

namespace {

// Fills the fields the four response callbacks share. Slot, index, data and communicationError
// keep their defaults unless the caller sets them.
RecordedDPV1Event Answer(const char* name, const CGUID& invokeId, LONG responseKind, LONG errorCode,
                         const CGUID& communicationReference)
{
    RecordedDPV1Event event;
    event.name = name;
    event.invokeId = invokeId;
    event.responseKind = responseKind;
    event.errorCode = errorCode;
    event.communicationReference = communicationReference;
    return event;
}

}  // namespace

bool RecordingDPV1Events::OnConnectResponse(CGUID invokeId, LONG responseKind, LONG errorCode,
                                            CGUID communicationReference, BYTE, BYTE, T_DPV1_CONNECT_PARAM,
                                            T_DPV1_CONNECT_PARAM, CommunicationErrorElement)
{
    Add(Answer("connect", invokeId, responseKind, errorCode, communicationReference));
    return true;
}

bool RecordingDPV1Events::OnDisconnectResponse(CGUID invokeId, LONG responseKind, CGUID communicationReference, BYTE,
                                               BYTE, LONG errorCode, CommunicationErrorElement)
{
    Add(Answer("disconnect", invokeId, responseKind, errorCode, communicationReference));
    return true;
}

bool RecordingDPV1Events::OnReadResponse(CGUID invokeId, LONG responseKind, CGUID communicationReference, BYTE slot,
                                         BYTE index, LONG errorCode, BSTR data)
{
    RecordedDPV1Event event = Answer("read", invokeId, responseKind, errorCode, communicationReference);
    event.slot = slot;
    event.index = index;
    // The length comes from SysStringLen, so embedded zero characters are kept. A null BSTR is
    // recorded as empty text.
    event.data = data != nullptr ? std::wstring(data, SysStringLen(data)) : std::wstring();
    Add(event);
    return true;
}

bool RecordingDPV1Events::OnWriteResponse(CGUID invokeId, LONG responseKind, CGUID communicationReference, BYTE slot,
                                          BYTE index, LONG errorCode)
{
    RecordedDPV1Event event = Answer("write", invokeId, responseKind, errorCode, communicationReference);
    event.slot = slot;
    event.index = index;
    Add(event);
    return true;
}

bool RecordingDPV1Events::OnTransactionError(CGUID invokeId, CommunicationErrorElement error)
{
    // Does not go through Answer: this callback carries no response kind or error code, so both
    // stay at -1.
    RecordedDPV1Event event;
    event.name = "error";
    event.invokeId = invokeId;
    event.communicationError = error.GetCommunicationError();
    Add(event);
    return true;
}

bool RecordingDPV1Events::OnAbort(CGUID communicationReference)
{
    RecordedDPV1Event event;
    event.name = "abort";
    event.communicationReference = communicationReference;
    Add(event);
    return true;
}

void RecordingDPV1Events::Add(RecordedDPV1Event event)
{
    CCriticalSectionLock lock(&m_lock);
    m_events.push_back(std::move(event));
}

bool RecordingDPV1Events::WaitForCount(std::size_t count, unsigned long limitMs)
{
    // Counts nominal sleeps of 5 ms, not clock time, so the real wait can exceed limitMs: 30000
    // means up to 6000 polls. A limit of 0 skips the loop.
    for (unsigned long waited = 0; waited < limitMs; waited += 5) {
        if (Count() >= count)
            return true;
        Sleep(5);
    }
    // A last look catches a result that came in during the final Sleep.
    return Count() >= count;
}

std::vector<RecordedDPV1Event> RecordingDPV1Events::Events()
{
    CCriticalSectionLock lock(&m_lock);
    // The copy is made before the lock is released, so the caller can walk it while further
    // results arrive.
    return m_events;
}

std::size_t RecordingDPV1Events::Count()
{
    CCriticalSectionLock lock(&m_lock);
    return m_events.size();
}
