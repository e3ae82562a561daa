// One HART connection to one field device below one channel of the I/O
// module, tunnelled through the parent central module as DP-V1 records.
// Every HART request becomes a DP-V1 write to slot 255, index 255 whose
// data are the tunnel head (the module's slot, the channel's HART write and
// read indices) and the request record; once the write is confirmed, a
// read of the same record with the same invoke id fetches the device's
// reply. The central module polls the module and answers the read only
// with the final reply, so the coder has no polling and no time-out of its
// own.
//
// At connect the coder identifies the device with command 0 at polling
// address 0 and keeps its long address and preamble count for every later
// request. A failed identification never reports a connection: the child
// gets a "noConnection" error and the DP-V1 connection is aborted.
//
// Requests come on the frame's threads, answers on the connection layer's.
// The coder's state is kept under its own lock, which is never held while
// it calls the transport or the receiver: both may call back at once.
#pragma once

#include "common/helperclass/CCriticalSection.h"
#include "common/helperclass/CGUID.h"
#include "common/helperclass/T_Pool.h"
#include "grtdtm/HartRequest_GRT.h"
#include "grtdtm/IHartCommunication.h"
#include "grtdtm/IHartKommunikationEvent.h"
#include "dtmcore/IDPV1Communication.h"
#include "dtmcore/IDPV1CommunicationEvent.h"

class CHartCoder : public IHartCommunication, public IDPV1CommunicationEvent {
public:
    // The central module's HART tunnel.
    static constexpr BYTE TunnelSlot = 255;
    static constexpr BYTE TunnelIndex = 255;
    // The station's HART write and read index of channel 0; each further
    // channel adds 2.
    static constexpr BYTE HartWriteIndexBase = 0x50;
    static constexpr BYTE HartReadIndexBase = 0x51;
    // Channels and slots the station's tunnel serves.
    static constexpr LONG MaxChannel = 7;
    static constexpr LONG MinSlot = 1;
    static constexpr LONG MaxSlot = 16;
    // Longest data text of a transaction (234 bytes would be 468 digits;
    // the 469th lets an odd digit reach the frame check, which refuses it).
    static constexpr unsigned int MaxDataTextLength = 469;
    static constexpr LONG PhaseIdentification = 0;
    static constexpr LONG PhaseTransactions = 1;

    // slot: the data set's slot field, read anew for every connect and
    // request. Nothing is owned; transport and receiver outlive the coder.
    CHartCoder(IDPV1Communication* transport, IHartKommunikationEvent* receiver, const LONG* slot, LONG channel);
    virtual ~CHartCoder() = default;
    CHartCoder(const CHartCoder&) = delete;
    CHartCoder& operator=(const CHartCoder&) = delete;

    // The three head bytes as text; false for a slot outside 1..16 or a
    // channel outside 0..7, which the station's tunnel does not serve.
    static bool BuildTunnelHead(LONG slot, LONG channel, CComBSTR& text);

    bool Connect(CGUID invokeId, CComBSTR tag, BYTE shortAddress) override;
    bool Disconnect(CGUID invokeId, CGUID communicationReference) override;
    bool Transaction(CGUID invokeId, CGUID communicationReference, BYTE command, CComBSTR data) override;
    bool Abort(CGUID communicationReference) override;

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

    // Phase 0, both communication references null.
    void Reset();
    CGUID GetCommunicationReference();

private:
    // What a failed step reports, taken under the lock.
    struct T_SNAPSHOT {
        CGUID connectInvokeId;
        CGUID hartReference;
        CGUID dpv1Reference;
        CComBSTR tag;
        BYTE shortAddress = 0;
        BYTE preambleCount = 0;
        T_HART_LONG_ADDRESS longAddress{};
        LONG phase = PhaseIdentification;
    };
    T_SNAPSHOT Snapshot();

    bool SendRequest(LONG phase, const HartRequest_GRT& request, const CGUID& invokeId);
    bool MapStepInvoke(const CGUID& stepId, const CGUID& childInvokeId);
    bool TakeStepInvoke(const CGUID& stepId, CGUID* childInvokeId);
    // The identification step's answer is the one under the connect invoke
    // id while the coder still identifies.
    bool IsIdentificationStep(const CGUID& invokeId);
    bool Identify(const CComBSTR& replyData);
    void ReportError(const CGUID& invokeId, LONG answerKind, LONG errorCode, CommunicationErrorElement error);
    // The identification failed: reset, abort the DP-V1 connection and
    // report a "noConnection" connect answer.
    bool FailConnect();
    static CommunicationErrorElement DtmSpecificError();

    IDPV1Communication* const m_transport;
    IHartKommunikationEvent* const m_receiver;
    const LONG* const m_slot;
    const LONG m_channel;
    CCriticalSection m_lock;
    CGUID m_hartReference;
    LONG m_phase = PhaseIdentification;
    CGUID m_connectInvokeId;
    CGUID m_disconnectInvokeId;
    T_Pool<CGUID, CGUID> m_steps;
    BYTE m_shortAddress = 0;
    CComBSTR m_tag;
    T_HART_LONG_ADDRESS m_longAddress{};
    BYTE m_preambleCount = 0;
    CGUID m_dpv1Reference;
    // Set from the DP-V1 connect answer until the command 0 reply is read.
    bool m_identifying = false;
};
