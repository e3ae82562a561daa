/*
 * Moves one telegram along by a state machine that the transport's answers drive: Send writes it,
 * an accepted write leads to a read, and a read answer leads to another read, a new write or the
 * end. The answer handlers send the following step themselves before they return.
 * m_currentInvokeId ties an answer to the step in progress, and m_outcome gathers what GetResult
 * hands out. Being finished and being claimed are separate conditions, and the queue delivers a
 * request only when both hold.
 */
#include "dtmcore/CHartRequest.h"

#include "dtmcore/CHartSleepPause.h"
#include "dtmcore/HartResponse_GRT.h"
#include "dtmcore/IDPV1CommunicationEvent.h"

CHartRequest::CHartRequest(IDPV1Communication* transport, IHartRequestResponse* requester, CGUID communicationReference,
                           BYTE slot, BYTE writeIndex, BYTE readIndex, BSTR telegram, CGUID invokeId)
    : m_transport(transport), m_requester(requester), m_slot(slot), m_writeIndex(writeIndex), m_readIndex(readIndex),
      m_telegram(telegram), m_requestInvokeId(invokeId), m_pause(&CHartSleepPause::Instance())
{
    m_outcome.communicationReference = communicationReference;
    // A telegram that fails before the child reads is answered under the
    // id the child will read with: that of its write.
    m_outcome.readInvokeId = invokeId;
}

void CHartRequest::SetPause(IHartPollPause* pause)
{
    m_pause = pause ? pause : &CHartSleepPause::Instance();
}

bool CHartRequest::Send()
{
    // A second Send would write the telegram again under a new invoke id, and the answer of the
    // step in progress would no longer match.
    if (m_state != STATE_CREATED)
        return false;
    return WriteTelegram();
}

bool CHartRequest::WriteTelegram()
{
    // State and id first: the transport may answer before Write returns.
    m_currentInvokeId = CGUID();
    m_state = STATE_WRITE_SENT;
    // A missing transport counts as a refused write.
    if (m_transport &&
        m_transport->Write(m_currentInvokeId, m_outcome.communicationReference, m_slot, m_writeIndex, m_telegram))
        return true;
    Fail();
    return false;
}

bool CHartRequest::ReadAnswer()
{
    m_currentInvokeId = CGUID();
    m_state = STATE_READ_SENT;
    if (m_transport && m_transport->Read(m_currentInvokeId, m_outcome.communicationReference, m_slot, m_readIndex))
        return true;
    Fail();
    return false;
}

void CHartRequest::Write()
{
    m_pause->Pause(PollIntervalMs);
    WriteTelegram();
}

void CHartRequest::Read()
{
    // The pause comes before each read, the first included: a module that is busy for two reads
    // and replies on the third costs three pauses of 10 ms.
    m_pause->Pause(PollIntervalMs);
    ReadAnswer();
}

bool CHartRequest::OnWriteResponse(CGUID invokeId, LONG answerKind, LONG errorCode)
{
    if (IsFinished() || invokeId != m_currentInvokeId)
        return false;
    // An answer with the current id but the wrong state, kind or an error code ends the telegram,
    // yet still counts as taken.
    if (m_state == STATE_WRITE_SENT && errorCode == 0 && answerKind == DPV1_RESPONSE_WRITE)
        Read();
    else
        Fail();
    return true;
}

bool CHartRequest::OnReadResponse(CGUID invokeId, LONG answerKind, LONG errorCode, BSTR data)
{
    if (IsFinished() || invokeId != m_currentInvokeId)
        return false;
    if (m_state != STATE_READ_SENT || errorCode != 0 || answerKind != DPV1_RESPONSE_READ) {
        Fail();
        return true;
    }
    const CComBSTR answer(data);
    HartResponse_GRT response(answer);
    // Read and Write can lead back into this method before they return, when the transport answers
    // on the calling thread, so nothing after the switch touches the state.
    switch (Evaluate(response)) {
    case STATE_READ_SENT: Read(); break;
    case STATE_REPLY:
        m_state = STATE_REPLY;
        m_outcome.answerKind = answerKind;
        m_outcome.errorCode = errorCode;
        m_outcome.response = answer;
        break;
    case STATE_MODULE_IDLE: Write(); break;
    default: Fail(); break;
    }
    return true;
}

bool CHartRequest::OnTransactionError(CGUID invokeId, CommunicationErrorElement /*error*/)
{
    // Only the step in progress fails: a late error of an earlier step of
    // this request (or of a request gone before) changes nothing.
    if (IsFinished() || invokeId != m_currentInvokeId)
        return false;
    Fail();
    return true;
}

bool CHartRequest::MatchAbort(CGUID communicationReference)
{
    if (communicationReference != m_outcome.communicationReference)
        return false;
    // Unlike Fail, this leaves m_claimed and the outcome alone, so an abort by itself does not
    // make the request ready for delivery.
    m_state = STATE_FAILED;
    return true;
}

bool CHartRequest::Claim(CGUID communicationReference, CGUID invokeId)
{
    // Only one claim succeeds; a telegram that Fail has already marked as claimed refuses the
    // child's read as well.
    if (m_claimed || !Matches(communicationReference, invokeId))
        return false;
    m_claimed = true;
    m_outcome.readInvokeId = invokeId;
    return true;
}

bool CHartRequest::Matches(const CGUID& communicationReference, const CGUID& invokeId) const
{
    return communicationReference == m_outcome.communicationReference && invokeId == m_requestInvokeId;
}

bool CHartRequest::IsFinished() const
{
    return m_state == STATE_REPLY || m_state == STATE_FAILED;
}

void CHartRequest::GetResult(T_HART_RESULT* result) const
{
    if (result)
        *result = m_outcome;
}

int CHartRequest::Evaluate(HartResponse& response)
{
    // The order decides when several tests hold: an answer that is both an error and a reply
    // fails. An answer that meets no test, or throws during one, fails too, so polling never goes
    // on after an answer that cannot be understood.
    try {
        if (response.IsError())
            return STATE_FAILED;
        if (response.IsBusy())
            return STATE_READ_SENT;
        if (response.HasReply())
            return STATE_REPLY;
        if (response.IsIdle())
            return STATE_MODULE_IDLE;
    } catch (...) {
    }
    return STATE_FAILED;
}

void CHartRequest::Fail()
{
    m_state = STATE_FAILED;
    m_outcome.answerKind = DPV1_RESPONSE_ERROR;
    m_outcome.errorCode = FailedErrorCode;
    m_outcome.response.Empty();
    // Nobody reads the answer of a failed telegram: it is delivered at once.
    m_claimed = true;
}
