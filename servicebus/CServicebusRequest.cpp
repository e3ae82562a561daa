/*
 * Carries one telegram through a write and then a read, each step started by the transport's
 * answer to the one before. Send issues the write, its confirmation issues the read, and the
 * read's data goes to the sink as the answer. An answer must name the current invoke id to be
 * accepted. A refused call, an error code, an abort or a cancel ends in Fail, which delivers an
 * answer with count 0.
 */
#include "servicebus/CServicebusRequest.h"

#include "common/helperclass/CBSTRConverter.h"
#include "servicebus/CServicebusSystemClock.h"

#include <cstring>

CServicebusRequest::CServicebusRequest(IDPV1Communication* transport, const CGUID& requestId, BSTR telegram,
                                       IServicebusResponse* sink, IServicebusClock* clock)
    : m_telegram(telegram), m_requestId(requestId), m_transport(transport), m_sink(sink),
      m_clock(clock ? clock : &CServicebusSystemClock::Instance())
{
}

bool CServicebusRequest::Send(CGUID communicationReference)
{
    // The time is stored before the flag, because IsExpired tests the flag first and must not then
    // measure from the initial 0.
    m_sendTime = m_clock->GetTickCount();
    m_sent = true;
    if (m_state != STATE_NEW)
        return false;
    {
        std::lock_guard lock(m_invokeLock);
        m_communicationReference = communicationReference;
        m_invokeId.Generate();
    }
    // Set before the transport is called, since the confirmation may arrive before that call
    // returns.
    m_state = STATE_WRITE_ISSUED;
    if (!IssueWrite())
        Fail();
    // True even after a refused write: the sink has then already received the empty answer.
    return true;
}

bool CServicebusRequest::OnWriteResponse(CGUID invokeId, LONG errorCode)
{
    return HandleWriteResponse(invokeId, errorCode, false);
}

bool CServicebusRequest::OnReadResponse(CGUID invokeId, LONG errorCode, BSTR data)
{
    return HandleReadResponse(invokeId, errorCode, data, false);
}

bool CServicebusRequest::HandleWriteResponse(const CGUID& invokeId, LONG errorCode, bool readWithWriteInvoke)
{
    if (!IsOwnInvoke(invokeId))
        return false;
    if (m_state != STATE_WRITE_ISSUED || errorCode != 0) {
        Fail();
        return true;
    }
    if (!readWithWriteInvoke) {
        std::lock_guard lock(m_invokeLock);
        // With a fresh id, a repeated write confirmation no longer matches and is ignored.
        m_invokeId.Generate();
    }
    m_state = STATE_READ_ISSUED;
    if (!IssueRead())
        Fail();
    return true;
}

bool CServicebusRequest::HandleReadResponse(const CGUID& invokeId, LONG errorCode, BSTR data, bool relayedHead)
{
    if (!IsOwnInvoke(invokeId))
        return false;
    if (errorCode != 0) {
        Fail();
        return true;
    }
    T_SB_TELEGRAM answer;
    answer.count = 0;
    const CBSTRConverter converter;
    if (relayedHead) {
        BYTE head[T_SB_TELEGRAM::HeadLength];
        BYTE length = sizeof(head);
        if (data && converter.BSTRToByteArray(CComBSTR(data), head, length) && length > 0) {
            // The count comes from the record, not from the bytes received: 03 0A 0B 0C gives
            // count 3 and copies three bytes.
            answer.count = head[0];
            std::memcpy(answer.data, head + 1, length - 1u);
        }
    } else {
        BYTE length = T_SB_TELEGRAM::DataCapacity;
        if (data && converter.BSTRToByteArray(CComBSTR(data), answer.data, length))
            answer.count = length;
    }
    // The state stays "read issued": a late write confirmation under the
    // same invoke id then ends the request as failed, and the queue drops
    // that second answer.
    Deliver(answer);
    return true;
}

bool CServicebusRequest::OnTransactionError()
{
    Fail();
    return true;
}

bool CServicebusRequest::OnAbort(CGUID /*communicationReference*/)
{
    Fail();
    return true;
}

bool CServicebusRequest::Cancel()
{
    Fail();
    return true;
}

bool CServicebusRequest::IsExpired() const
{
    if (!m_sent)
        return false;
    // Unsigned subtraction survives the wrap: sent at 0xFFFFFFF0 and checked at 0x10, 32 ms have
    // elapsed.
    const DWORD elapsed = m_clock->GetTickCount() - m_sendTime.load();
    return elapsed > ExpiryMs;
}

void CServicebusRequest::Fail()
{
    m_state = STATE_FAILED;
    T_SB_TELEGRAM empty;
    empty.count = 0;
    Deliver(empty);
}

void CServicebusRequest::Deliver(const T_SB_TELEGRAM& answer)
{
    // The queue drops its current request during this call, so the caller must hold its own
    // reference until it returns.
    if (m_sink)
        m_sink->OnResponse(m_requestId, answer);
}

CGUID CServicebusRequest::GetInvokeId()
{
    std::lock_guard lock(m_invokeLock);
    // Returned as a copy, so the lock is not held during the transport call.
    return m_invokeId;
}

bool CServicebusRequest::IsOwnInvoke(const CGUID& invokeId)
{
    std::lock_guard lock(m_invokeLock);
    return invokeId == m_invokeId;
}

bool CServicebusRequest::IssueWrite()
{
    try {
        return m_transport &&
               m_transport->Write(GetInvokeId(), m_communicationReference, TelegramSlot, TelegramIndex, m_telegram);
    } catch (...) {
        return false;
    }
}

bool CServicebusRequest::IssueRead()
{
    try {
        return m_transport && m_transport->Read(GetInvokeId(), m_communicationReference, TelegramSlot, TelegramIndex);
    } catch (...) {
        return false;
    }
}
