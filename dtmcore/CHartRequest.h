// One HART telegram of a child DTM on its way to a field device: written to
// its I/O module's slot and HART write index, then the module's HART read
// index is read every PollIntervalMs until the module
// reports the device's reply, an error, or that it holds no telegram (then
// the telegram is written again). Each step goes out under a new invoke id,
// so that a late answer of an earlier step is never taken for the current.
//
// The request has no lock of its own: it is touched only by its queue,
// under the queue's lock, and it never calls its requester itself; the
// queue hands a finished, claimed request to its requester.
#pragma once

#include "common/helperclass/CGUID.h"
#include "common/xmlhelperclass/FdtDataTypeElements.h"
#include "dtmcore/HartResponse.h"
#include "dtmcore/IHartPollPause.h"
#include "dtmcore/IHartRequestResponse.h"
#include "dtmcore/T_HART_RESULT.h"
#include "platform/com/CComBSTR.h"
#include "dtmcore/IDPV1Communication.h"

class CHartRequest {
public:
    enum E_STATE : LONG {
        STATE_CREATED = 0,
        STATE_WRITE_SENT = 1,
        STATE_READ_SENT = 2,
        STATE_REPLY = 3,
        STATE_FAILED = 4,
        // Only as Evaluate's answer: the module holds no telegram.
        STATE_MODULE_IDLE = 5,
    };
    // The pause before every step after the first write.
    static constexpr DWORD PollIntervalMs = 10;
    // The outcome of a failed telegram.
    static constexpr LONG FailedErrorCode = 1;

    // transport and requester are not owned and must outlive the request.
    // telegram: the HART telegram without the head, as hexadecimal text.
    // invokeId: the child's write that handed the telegram over; the
    // child reads the answer under the same id.
    CHartRequest(IDPV1Communication* transport, IHartRequestResponse* requester, CGUID communicationReference,
                 BYTE slot, BYTE writeIndex, BYTE readIndex, BSTR telegram, CGUID invokeId);
    virtual ~CHartRequest() = default;
    CHartRequest(const CHartRequest&) = delete;
    CHartRequest& operator=(const CHartRequest&) = delete;

    // The first write; only in state 0. False when it was not sent (a
    // refused write fails the request).
    bool Send();
    // The answers of the current step; false when the invoke id is not the
    // current step's or the request has finished (nothing changes then).
    bool OnWriteResponse(CGUID invokeId, LONG answerKind, LONG errorCode);
    bool OnReadResponse(CGUID invokeId, LONG answerKind, LONG errorCode, BSTR data);
    bool OnTransactionError(CGUID invokeId, CommunicationErrorElement error);
    // The connection is gone: the request fails without a notice.
    bool MatchAbort(CGUID communicationReference);
    // The child's read of the answer; true when it is this request's.
    bool Claim(CGUID communicationReference, CGUID invokeId);
    // Reply received or failed.
    bool IsFinished() const;
    bool IsClaimed() const { return m_claimed; }
    void GetResult(T_HART_RESULT* result) const;
    // The module's answer as the next state: 2 busy, 3 reply, 4 error, 5 idle.
    int Evaluate(HartResponse& response);

    bool Matches(const CGUID& communicationReference, const CGUID& invokeId) const;
    LONG GetState() const { return m_state; }
    IHartRequestResponse* GetRequester() const { return m_requester; }
    const CGUID& GetCommunicationReference() const { return m_outcome.communicationReference; }
    BYTE GetSlot() const { return m_slot; }
    BYTE GetWriteIndex() const { return m_writeIndex; }
    BYTE GetReadIndex() const { return m_readIndex; }
    const CComBSTR& GetTelegram() const { return m_telegram; }
    // Set by the queue that takes the request; the real pause until then.
    void SetPause(IHartPollPause* pause);

private:
    bool WriteTelegram();
    bool ReadAnswer();
    // After the pause between two steps.
    void Write();
    void Read();
    void Fail();

    T_HART_RESULT m_outcome;
    CGUID m_currentInvokeId;
    LONG m_state = STATE_CREATED;
    IDPV1Communication* m_transport;
    IHartRequestResponse* m_requester;
    BYTE m_slot;
    BYTE m_writeIndex;
    BYTE m_readIndex;
    CComBSTR m_telegram;
    bool m_claimed = false;
    CGUID m_requestInvokeId;
    IHartPollPause* m_pause;
};
