// The one road of a device type manager's station data objects to the
// service bus. A read or write, named by its kind, becomes a telegram that
// is queued under a new request id; the raw answer comes back, is decoded
// into status, function code and data, and goes to the object that waits
// for it, exactly once.
#pragma once

#include "common/helperclass/CGUID.h"
#include "common/helperclass/T_Pool.h"
#include "platform/win/WinTypes.h"
#include "servicebus/IServicebusAdapterResponse.h"
#include "servicebus/IServicebusResponse.h"

class CServicebusRequestQueue;

class CServicebusAdapter : public IServicebusResponse {
public:
    // Longest telegram the station takes, control byte included.
    static constexpr unsigned int MaxTelegramLength = 240;
    // The owner's link-state word while the station answers, and after a
    // request that got no answer.
    static constexpr LONG LinkGood = 257;
    static constexpr LONG LinkNoAnswer = 1;
    // The station's acknowledgement without data, and the function code it
    // is reported with.
    static constexpr BYTE Acknowledgement = 0xE5;
    static constexpr LONG AcknowledgementFunctionCode = 0x13;
    // Bit of the answer's function code that marks an error answer.
    static constexpr BYTE ErrorBit = 0x80;

    // moduleAddress: the owner's byte, read whenever a telegram is built
    // (0 when null). linkState: the owner's word, written after every answer
    // (nothing when null).
    CServicebusAdapter(const BYTE* moduleAddress, CServicebusRequestQueue* queue, LONG* linkState);
    // Forgets the waiting objects without calling them.
    virtual ~CServicebusAdapter();
    CServicebusAdapter(const CServicebusAdapter&) = delete;
    CServicebusAdapter& operator=(const CServicebusAdapter&) = delete;

    // True: the telegram is queued and the sink will be called exactly once
    // (it must stay alive until then). False: nothing was queued, the sink
    // is never called: an unknown kind, or the queue refused.
    bool Read(IServicebusAdapterResponse* sink, unsigned int kind);
    // As Read; also false for a length the kind does not allow or a
    // telegram longer than MaxTelegramLength. signal is used by kind 6 alone.
    bool Write(IServicebusAdapterResponse* sink, unsigned int kind, BYTE length, const BYTE* data, BYTE signal);
    // The function code a read of this kind asks for, and that a station
    // answering it names in its answer; 0 for a kind that has no read.
    static BYTE ReadFunctionCode(unsigned int kind);

    void OnResponse(CGUID requestId, T_SB_TELEGRAM answer) override;

private:
    bool Submit(IServicebusAdapterResponse* sink, unsigned int length, const BYTE* telegram);
    static void DecodeResponse(const T_SB_TELEGRAM& answer, T_SB_JOB& result);
    BYTE GetModuleAddress() const;

    CServicebusRequestQueue* m_queue;
    T_Pool<CGUID, IServicebusAdapterResponse*> m_sinks;
    const BYTE* m_moduleAddress;
    LONG* m_linkState;
};
