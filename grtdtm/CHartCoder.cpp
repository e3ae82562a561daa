/*
 * Carries a child's HART calls over a DP-V1 connection and matches the answers back to the child.
 * Connect opens the DP-V1 connection; OnConnectResponse then sends the identification through
 * SendRequest, and Identify completes it by answering the child. A later Transaction runs from
 * SendRequest over OnWriteResponse to OnReadResponse under its own step id, which m_steps maps to
 * the child's invoke id. Two references are kept apart: the child's requests are checked against
 * the HART one and sent on with the DP-V1 one. Failed steps reach the child through ReportError,
 * FailConnect or OnTransactionError.
 */
#include "grtdtm/CHartCoder.h"

#include "common/helperclass/CBSTRConverter.h"
#include "common/helperclass/CCriticalSectionLock.h"
#include "dtmcore/HartResponse_GRT.h"
#include "grtdtm/HARTCMD0_Response.h"

namespace {

constexpr LONG CommunicationErrorNoConnection = 3;
constexpr LONG CommunicationErrorDtmSpecific = 8;

}  // namespace

CHartCoder::CHartCoder(IDPV1Communication* transport, IHartKommunikationEvent* receiver, const LONG* slot,
                       LONG channel)
    : m_transport(transport), m_receiver(receiver), m_slot(slot), m_channel(channel)
{
    Reset();
}

// The range check comes before the casts, so no byte can wrap. Slot 5 with channel 3 gives the
// bytes 05 56 57; channel 7 ends the range with 5E and 5F. On refusal text is left untouched.
bool CHartCoder::BuildTunnelHead(LONG slot, LONG channel, CComBSTR& text)
{
    if (slot < MinSlot || slot > MaxSlot || channel < 0 || channel > MaxChannel)
        return false;
    const BYTE head[3] = {static_cast<BYTE>(slot), static_cast<BYTE>(HartWriteIndexBase + 2 * channel),
                          static_cast<BYTE>(HartReadIndexBase + 2 * channel)};
    text = CBSTRConverter().BytesToHexText(head, 3);
    return true;
}

// Clears only the coder's own state; nothing is sent. With both references null, Disconnect,
// Transaction, Abort and OnAbort refuse what comes later. The invoke ids, tag, addresses and
// m_steps keep their contents.
void CHartCoder::Reset()
{
    CCriticalSectionLock lock(&m_lock);
    m_phase = PhaseIdentification;
    m_hartReference.SetNull();
    m_dpv1Reference.SetNull();
    m_identifying = false;
}

CGUID CHartCoder::GetCommunicationReference()
{
    CCriticalSectionLock lock(&m_lock);
    return m_hartReference;
}

// Copies the fields under one lock, so that they belong together. Callers that end a connection
// take the copy before Reset, which nulls the references they still need for the abort or the
// answer.
CHartCoder::T_SNAPSHOT CHartCoder::Snapshot()
{
    CCriticalSectionLock lock(&m_lock);
    T_SNAPSHOT snapshot;
    snapshot.connectInvokeId = m_connectInvokeId;
    snapshot.hartReference = m_hartReference;
    snapshot.dpv1Reference = m_dpv1Reference;
    snapshot.tag = m_tag;
    snapshot.shortAddress = m_shortAddress;
    snapshot.preambleCount = m_preambleCount;
    snapshot.longAddress = m_longAddress;
    snapshot.phase = m_phase;
    return snapshot;
}

CommunicationErrorElement CHartCoder::DtmSpecificError()
{
    return CommunicationErrorElement(CommunicationErrorDtmSpecific);
}

bool CHartCoder::Connect(CGUID invokeId, CComBSTR tag, BYTE shortAddress)
{
    try {
        LONG slot = 0;
        {
            // The invoke id must be stored before the transport is called: OnConnectResponse drops
            // an answer whose id differs, and the answer may arrive before Connect returns.
            CCriticalSectionLock lock(&m_lock);
            m_shortAddress = shortAddress;
            m_tag = tag;
            m_connectInvokeId = invokeId;
            m_identifying = false;
            slot = *m_slot;
        }
        T_DPV1_CONNECT_PARAM address;
        address.present = 1;
        address.api = static_cast<BYTE>(slot);
        address.scl = static_cast<BYTE>(m_channel);
        address.networkMACAddress = CComBSTR(L"");
        return m_transport->Connect(invokeId, static_cast<BYTE>(slot), static_cast<BYTE>(m_channel), address);
    } catch (...) {
        return false;
    }
}

bool CHartCoder::Disconnect(CGUID invokeId, CGUID communicationReference)
{
    try {
        CGUID dpv1Reference;
        {
            CCriticalSectionLock lock(&m_lock);
            // After Reset the stored reference is null, so without the null test a caller passing
            // a null reference would match it.
            if (m_hartReference.IsNull() || communicationReference != m_hartReference)
                return false;
            m_disconnectInvokeId = invokeId;
            dpv1Reference = m_dpv1Reference;
        }
        return m_transport->Disconnect(invokeId, 0, 0, dpv1Reference);
    } catch (...) {
        return false;
    }
}

bool CHartCoder::Transaction(CGUID invokeId, CGUID communicationReference, BYTE command, CComBSTR data)
{
    try {
        if (data.Length() > MaxDataTextLength)
            return false;
        // The long address and preamble count in this copy are those Identify stored, so the frame
        // is addressed to the device found at connect.
        const T_SNAPSHOT state = Snapshot();
        if (state.hartReference.IsNull() || communicationReference != state.hartReference)
            return false;
        HartRequest_GRT request;
        if (!request.Build(state.preambleCount, 1, state.longAddress.data(), command, data))
            return false;
        return SendRequest(PhaseTransactions, request, invokeId);
    } catch (...) {
        return false;
    }
}

bool CHartCoder::Abort(CGUID communicationReference)
{
    try {
        CGUID dpv1Reference;
        {
            CCriticalSectionLock lock(&m_lock);
            if (m_hartReference.IsNull() || communicationReference != m_hartReference)
                return false;
            dpv1Reference = m_dpv1Reference;
        }
        // The DP-V1 reference was copied above because Reset nulls it. Reset comes before the
        // transport call so that an abort notice arriving during the call is refused by OnAbort
        // and not passed to the child.
        Reset();
        return m_transport->Abort(dpv1Reference);
    } catch (...) {
        return false;
    }
}

// Puts the tunnel head before the request record and writes both as one text. The result tells
// whether the write was accepted; the reply comes later through the event methods. A slot outside
// the tunnel's range ends here with false, before anything is written.
bool CHartCoder::SendRequest(LONG phase, const HartRequest_GRT& request, const CGUID& invokeId)
{
    LONG slot = 0;
    CGUID dpv1Reference;
    {
        CCriticalSectionLock lock(&m_lock);
        m_phase = phase;
        slot = *m_slot;
        dpv1Reference = m_dpv1Reference;
    }
    CComBSTR data;
    if (!BuildTunnelHead(slot, m_channel, data))
        return false;
    CComBSTR record;
    request.GetHexText(record);
    data.Append(record);

    // The identification keeps the connect's invoke id and is not entered in m_steps;
    // IsIdentificationStep recognises its answers by that id.
    if (phase == PhaseIdentification)
        return m_transport->Write(invokeId, dpv1Reference, TunnelSlot, TunnelIndex, data);

    CGUID stepId;
    // The step is mapped before the write, since an answer arriving during Write must already find
    // the child's invoke id.
    if (stepId.IsNull() || !MapStepInvoke(stepId, invokeId))
        return false;
    if (m_transport->Write(stepId, dpv1Reference, TunnelSlot, TunnelIndex, data))
        return true;
    // No answer follows a refused write: the step is forgotten at once.
    TakeStepInvoke(stepId, nullptr);
    return false;
}

// An exception from the pool becomes false, so SendRequest gives up before it writes a step whose
// answer could not be assigned.
bool CHartCoder::MapStepInvoke(const CGUID& stepId, const CGUID& childInvokeId)
{
    try {
        return m_steps.Add(stepId, childInvokeId);
    } catch (...) {
        return false;
    }
}

// Looks the step up and removes it, so that a later second answer to the same step finds nothing.
// The child's id is written only on success; a null pointer is allowed where the entry is just to
// be dropped.
bool CHartCoder::TakeStepInvoke(const CGUID& stepId, CGUID* childInvokeId)
{
    CGUID child;
    if (!m_steps.Get(stepId, &child))
        return false;
    m_steps.Remove(stepId);
    if (childInvokeId)
        *childInvokeId = child;
    return true;
}

// Both tests are needed: the connect invoke id stays stored after the identification, and only the
// flag tells that the step is over.
bool CHartCoder::IsIdentificationStep(const CGUID& invokeId)
{
    CCriticalSectionLock lock(&m_lock);
    return m_identifying && invokeId == m_connectInvokeId;
}

bool CHartCoder::OnConnectResponse(CGUID invokeId, LONG responseKind, LONG errorCode, CGUID communicationReference,
                                   BYTE, BYTE, T_DPV1_CONNECT_PARAM, T_DPV1_CONNECT_PARAM,
                                   CommunicationErrorElement error)
{
    try {
        {
            CCriticalSectionLock lock(&m_lock);
            if (invokeId != m_connectInvokeId)
                return false;
            if (responseKind == DPV1_RESPONSE_CONNECT && errorCode == 0) {
                // Reference and flag are set before the identification goes out, because its
                // answers are recognised by the flag and the write and read need the DP-V1
                // reference. The HART reference is generated for each good connect, so one from an
                // earlier connection no longer matches.
                m_dpv1Reference = communicationReference;
                m_hartReference.Generate();
                m_identifying = true;
            }
        }
        // Tested again outside the lock because SendRequest calls the transport. If the request
        // cannot be built or written, FailConnect closes the DP-V1 connection and answers the
        // child.
        if (responseKind == DPV1_RESPONSE_CONNECT && errorCode == 0) {
            HartRequest_GRT identification;
            if (identification.BuildIdentification() &&
                SendRequest(PhaseIdentification, identification, invokeId))
                return true;
            return FailConnect();
        }
        return m_receiver->OnConnectResponse(invokeId, responseKind, CComBSTR(L""), 0, 0, communicationReference, 0,
                                             T_HART_LONG_ADDRESS{}, errorCode, error);
    } catch (...) {
        return false;
    }
}

bool CHartCoder::OnDisconnectResponse(CGUID invokeId, LONG responseKind, CGUID, BYTE, BYTE, LONG errorCode,
                                      CommunicationErrorElement error)
{
    try {
        CGUID hartReference;
        {
            CCriticalSectionLock lock(&m_lock);
            if (invokeId != m_disconnectInvokeId)
                return false;
            hartReference = m_hartReference;
        }
        // Every kind goes on: the adapter turns a failed or unreadable
        // answer into an error document, so that the child is answered.
        return m_receiver->OnDisconnectResponse(invokeId, responseKind, hartReference, errorCode, error);
    } catch (...) {
        return false;
    }
}

// The step stays in m_steps across a confirmed write, since the read reuses its id; it is removed
// when the read is answered or the step fails.
bool CHartCoder::OnWriteResponse(CGUID invokeId, LONG responseKind, CGUID, BYTE, BYTE, LONG errorCode)
{
    try {
        if (responseKind == DPV1_RESPONSE_WRITE && errorCode == 0) {
            if (m_transport->Read(invokeId, Snapshot().dpv1Reference, TunnelSlot, TunnelIndex))
                return true;
            // The read cannot go out: the step ends as a lost connection
            // rather than waiting for ever.
            return OnTransactionError(invokeId, CommunicationErrorElement(CommunicationErrorNoConnection));
        }
        ReportError(invokeId, responseKind, errorCode, DtmSpecificError());
        return true;
    } catch (...) {
        return false;
    }
}

bool CHartCoder::OnReadResponse(CGUID invokeId, LONG responseKind, CGUID, BYTE, BYTE, LONG errorCode, BSTR data)
{
    try {
        if (responseKind != DPV1_RESPONSE_READ || errorCode != 0) {
            ReportError(invokeId, responseKind, errorCode, DtmSpecificError());
            return true;
        }
        HartResponse_GRT reply{CComBSTR(data)};
        const CComBSTR replyData = reply.GetDataText();
        // Tested before the step pool is asked, because the identification is not in m_steps and
        // would be dropped there as unknown.
        if (IsIdentificationStep(invokeId))
            return Identify(replyData);
        CGUID child;
        if (!TakeStepInvoke(invokeId, &child))
            return false;
        return m_receiver->OnTransactionResponse(child, DPV1_RESPONSE_READ, GetCommunicationReference(), 0,
                                                 reply.GetCommand(), reply.GetResponseCode(),
                                                 reply.GetDeviceStatus(), replyData, DtmSpecificError());
    } catch (...) {
        return false;
    }
}

bool CHartCoder::Identify(const CComBSTR& replyData)
{
    const HARTCMD0_Response identity(replyData);
    if (!identity.IsComplete())
        return FailConnect();
    T_SNAPSHOT state;
    {
        // Address and preamble count are stored and the flag cleared before the receiver is told,
        // because it may start a Transaction from within that call. An incomplete reply has
        // already left through FailConnect with these fields unchanged.
        CCriticalSectionLock lock(&m_lock);
        m_longAddress = {identity.GetManufacturerId(), identity.GetDeviceType(), identity.GetDeviceId1(),
                         identity.GetDeviceId2(), identity.GetDeviceId3()};
        m_preambleCount = identity.GetPreambleCount();
        m_identifying = false;
    }
    state = Snapshot();
    return m_receiver->OnConnectResponse(state.connectInvokeId, DPV1_RESPONSE_CONNECT, state.tag,
                                         state.preambleCount, 1, state.hartReference, state.shortAddress,
                                         state.longAddress, 0, DtmSpecificError());
}

// Answers the child after a failed write or read. During identification, error code 5 gives a
// connect answer carrying 5, while code 0 goes to FailConnect. For another step the child's invoke
// id is taken from m_steps, and an unknown step is dropped without an answer.
void CHartCoder::ReportError(const CGUID& invokeId, LONG answerKind, LONG errorCode, CommunicationErrorElement error)
{
    if (IsIdentificationStep(invokeId)) {
        // A failure without an error code would read as a good connect with
        // a zero address.
        if (errorCode == 0) {
            FailConnect();
            return;
        }
        const T_SNAPSHOT state = Snapshot();
        // The child first gets the answer to its connect, then the notice that the connection is
        // gone. The snapshot keeps both references usable after Reset.
        m_receiver->OnConnectResponse(state.connectInvokeId, DPV1_RESPONSE_CONNECT, CComBSTR(L""), 0, 0,
                                      state.hartReference, 0, T_HART_LONG_ADDRESS{}, errorCode, error);
        Reset();
        m_transport->Abort(state.dpv1Reference);
        m_receiver->OnAbort(state.hartReference);
        return;
    }
    CGUID child;
    if (!TakeStepInvoke(invokeId, &child))
        return;
    m_receiver->OnTransactionResponse(child, answerKind, GetCommunicationReference(), errorCode, 0, 0, 0,
                                      CComBSTR(L""), error);
}

// The order matters: the snapshot saves the references, Reset makes OnAbort refuse a notice about
// the connection being aborted, and the child is answered last, so that a new Connect made from
// within that answer is not reset.
bool CHartCoder::FailConnect()
{
    const T_SNAPSHOT state = Snapshot();
    Reset();
    m_transport->Abort(state.dpv1Reference);
    return m_receiver->OnConnectResponse(state.connectInvokeId, DPV1_RESPONSE_ERROR, state.tag, state.preambleCount,
                                         0, state.hartReference, state.shortAddress, state.longAddress, 0,
                                         CommunicationErrorElement(CommunicationErrorNoConnection));
}

// A transaction passes the transport's error element on to the child, while a failed
// identification reports a lost connection instead. Taking the step from m_steps makes a later
// second report of it return false.
bool CHartCoder::OnTransactionError(CGUID invokeId, CommunicationErrorElement error)
{
    try {
        if (IsIdentificationStep(invokeId))
            return FailConnect();
        CGUID child;
        if (!TakeStepInvoke(invokeId, &child))
            return false;
        return m_receiver->OnTransactionResponse(child, DPV1_RESPONSE_ERROR, GetCommunicationReference(), 1, 0, 0, 0,
                                                 CComBSTR(L""), error);
    } catch (...) {
        return false;
    }
}

bool CHartCoder::OnAbort(CGUID communicationReference)
{
    try {
        T_SNAPSHOT state;
        bool identifying = false;
        {
            CCriticalSectionLock lock(&m_lock);
            if (m_dpv1Reference.IsNull() || communicationReference != m_dpv1Reference)
                return false;
            // Read separately because Snapshot does not carry the flag and Reset clears it.
            identifying = m_identifying;
        }
        state = Snapshot();
        Reset();
        if (identifying) {
            // The connect is still unanswered: it ends as a lost connection.
            return m_receiver->OnConnectResponse(state.connectInvokeId, DPV1_RESPONSE_ERROR, state.tag,
                                                 state.preambleCount, 0, state.hartReference, state.shortAddress,
                                                 state.longAddress, 0,
                                                 CommunicationErrorElement(CommunicationErrorNoConnection));
        }
        return m_receiver->OnAbort(state.hartReference);
    } catch (...) {
        return false;
    }
}
