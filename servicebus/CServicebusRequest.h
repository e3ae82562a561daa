// One service-bus telegram on its way to the station of the central
// module's own queue: a write of slot 0 index 8 that carries the telegram,
// then a read of the same record that fetches the answer. The answer, or an
// empty answer on any failure, goes to the queue under the request id the
// telegram was queued with. The request also remembers when it was sent so
// that the queue can give up on a station that never answers.
//
// The queue calls the request under its own locks; the request guards only
// its invoke id, which a late answer may read on the transport's thread
// while another thread sends the request.
#pragma once

#include "common/helperclass/CGUID.h"
#include "platform/com/Bstr.h"
#include "platform/com/CComBSTR.h"
#include "platform/win/WinTypes.h"
#include "dtmcore/IDPV1Communication.h"
#include "servicebus/IServicebusClock.h"
#include "servicebus/IServicebusResponse.h"

#include <atomic>
#include <mutex>

class CServicebusRequest {
public:
    // The station record that carries service-bus telegrams and answers.
    static constexpr BYTE TelegramSlot = 0;
    static constexpr BYTE TelegramIndex = 8;
    // A request sent longer ago than this without an answer has expired.
    static constexpr DWORD ExpiryMs = 120000;

    enum E_STATE : LONG {
        STATE_NEW = 0,
        STATE_WRITE_ISSUED = 1,
        STATE_READ_ISSUED = 2,
        STATE_FAILED = 4,
    };

    // clock: null for the real clock.
    CServicebusRequest(IDPV1Communication* transport, const CGUID& requestId, BSTR telegram, IServicebusResponse* sink,
                       IServicebusClock* clock = nullptr);
    virtual ~CServicebusRequest() = default;
    CServicebusRequest(const CServicebusRequest&) = delete;
    CServicebusRequest& operator=(const CServicebusRequest&) = delete;

    // The transport's read answer; false when it names another invoke id.
    virtual bool OnReadResponse(CGUID invokeId, LONG errorCode, BSTR data);
    // The transport's write confirmation; false when it names another invoke id.
    virtual bool OnWriteResponse(CGUID invokeId, LONG errorCode);

    // Issues the write on the given connection; true when the request was
    // new. Every call renews the send time.
    bool Send(CGUID communicationReference);
    // Each of these ends the request with an empty answer; always true.
    bool OnTransactionError();
    bool OnAbort(CGUID communicationReference);
    bool Cancel();
    // Sent more than ExpiryMs ago (wrap of the tick counter included); a
    // request never sent never expires.
    bool IsExpired() const;

    const CGUID& GetRequestId() const { return m_requestId; }
    LONG GetState() const { return m_state.load(); }

protected:
    // readWithWriteInvoke: an I/O module's request reads with its write's
    // invoke id, because the central module relays the answer under it.
    bool HandleWriteResponse(const CGUID& invokeId, LONG errorCode, bool readWithWriteInvoke);
    // relayedHead: the read data is the head of the central module's answer
    // record (count byte first) rather than the bare answer bytes.
    bool HandleReadResponse(const CGUID& invokeId, LONG errorCode, BSTR data, bool relayedHead);

private:
    // Ends the request: state failed and one empty answer to the sink.
    void Fail();
    void Deliver(const T_SB_TELEGRAM& answer);
    // The transport's answer; an exception below it counts as a refusal.
    bool IssueWrite();
    bool IssueRead();
    CGUID GetInvokeId();
    bool IsOwnInvoke(const CGUID& invokeId);

    std::mutex m_invokeLock;

    std::atomic<DWORD> m_sendTime{0};
    std::atomic<bool> m_sent{false};
    CComBSTR m_telegram;
    const CGUID m_requestId;
    CGUID m_invokeId;
    std::atomic<LONG> m_state{STATE_NEW};
    IDPV1Communication* m_transport;
    CGUID m_communicationReference;
    IServicebusResponse* m_sink;
    IServicebusClock* m_clock;
};
