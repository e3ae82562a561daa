/*
 * Records a request under the mutex and, for connect, read and write, picks its reply in the same
 * locked step. Refuse returns false, Silent returns true and nothing follows, and the other two
 * queue a closure that the delivery thread runs against the receiver, independently of the
 * requesting call's return. Disconnect and Abort are recorded only. One mutex and one condition
 * variable serve requests, the delivery thread and waiting tests, which is why changes they wait
 * for are announced with notify_all.
 */
#include "servicebus/tests/support/RecordingDPV1Transport.h"

#include <chrono>

namespace {
constexpr auto Patience = std::chrono::seconds(10);
constexpr LONG TransportError = 1;
}  // namespace

std::string RecordingDPV1Transport::Call::Describe() const
{
    if (operation == "Read" || operation == "Write")
        return operation + "(" + std::to_string(slot) + "," + std::to_string(index) + ")";
    return operation;
}

// The thread starts inside the initializer list and uses the mutex, queue and flags at once;
// m_delivery is the last member declared, so these are already built.
RecordingDPV1Transport::RecordingDPV1Transport() : m_delivery([this] { DeliveryLoop(); }) { }

RecordingDPV1Transport::~RecordingDPV1Transport()
{
    {
        // The lock must be gone before join: the delivery thread needs the mutex to see m_stop and
        // return.
        std::lock_guard lock(m_mutex);
        m_stop = true;
        m_changed.notify_all();
    }
    m_delivery.join();
}

void RecordingDPV1Transport::SetReceiver(IDPV1CommunicationEvent* receiver)
{
    std::lock_guard lock(m_mutex);
    m_receiver = receiver;
}

void RecordingDPV1Transport::SetConnectReply(Reply reply)
{
    std::lock_guard lock(m_mutex);
    m_connectReply = reply;
}

void RecordingDPV1Transport::SetWriteReply(Reply reply)
{
    std::lock_guard lock(m_mutex);
    m_writeReply = reply;
}

void RecordingDPV1Transport::SetDefaultReadAnswer(ReadAnswer answer)
{
    std::lock_guard lock(m_mutex);
    m_defaultRead = std::move(answer);
}

void RecordingDPV1Transport::Hold()
{
    std::lock_guard lock(m_mutex);
    m_held = true;
}

void RecordingDPV1Transport::Release()
{
    std::lock_guard lock(m_mutex);
    m_held = false;
    m_changed.notify_all();
}

void RecordingDPV1Transport::SetDuplicateAnswers(bool duplicate)
{
    std::lock_guard lock(m_mutex);
    m_duplicateAnswers = duplicate;
}

void RecordingDPV1Transport::ScriptRead(ReadAnswer answer)
{
    std::lock_guard lock(m_mutex);
    m_scriptedReads.push_back(std::move(answer));
}

std::vector<RecordingDPV1Transport::Call> RecordingDPV1Transport::GetCalls()
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

std::string RecordingDPV1Transport::Trace()
{
    std::string trace;
    // Works on the copy from GetCalls, which takes the mutex itself; locking here as well would
    // deadlock. A Connect followed by a Write to slot 0, index 8 gives "Connect Write(0,8)".
    for (const auto& call : GetCalls())
        trace += (trace.empty() ? "" : " ") + call.Describe();
    return trace;
}

bool RecordingDPV1Transport::WaitForCalls(std::size_t count)
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, Patience, [&] { return m_calls.size() >= count; });
}

bool RecordingDPV1Transport::Drain()
{
    std::unique_lock lock(m_mutex);
    // An empty queue is not enough, because an answer leaves it before the receiver has run. While
    // held with answers queued this times out and returns false; silent or refused requests queue
    // nothing.
    return m_changed.wait_for(lock, Patience, [&] { return m_answers.empty() && !m_delivering; });
}

bool RecordingDPV1Transport::Connect(CGUID invokeId, BYTE /*api*/, BYTE busAddress,
                                     T_DPV1_CONNECT_PARAM /*networkAddress*/)
{
    // The reply is taken together with the record, so a test that changes
    // the script after seeing the call never changes this call's reply.
    Reply reply;
    {
        std::lock_guard lock(m_mutex);
        reply = m_connectReply;
        Record(Call{"Connect", invokeId, CGUID(), busAddress});
    }
    if (reply == Reply::Refuse)
        return false;
    if (reply == Reply::Silent)
        return true;
    const LONG error = reply == Reply::Error ? TransportError : 0;
    // Queued after the lock above is released, since Post takes the same mutex. An Error reply
    // still returns true here and reaches the receiver as error 1.
    Post([=, this](IDPV1CommunicationEvent& receiver) {
        receiver.OnConnectResponse(invokeId, DPV1_RESPONSE_CONNECT, error, m_reference, 0, busAddress,
                                   T_DPV1_CONNECT_PARAM(), T_DPV1_CONNECT_PARAM(), CommunicationErrorElement());
    });
    return true;
}

bool RecordingDPV1Transport::Disconnect(CGUID invokeId, BYTE /*api*/, BYTE busAddress, CGUID communicationReference)
{
    std::lock_guard lock(m_mutex);
    Record(Call{"Disconnect", invokeId, communicationReference, busAddress});
    return true;
}

bool RecordingDPV1Transport::Read(CGUID invokeId, CGUID communicationReference, BYTE slot, BYTE index)
{
    ReadAnswer answer;
    {
        std::lock_guard lock(m_mutex);
        Record(Call{"Read", invokeId, communicationReference, 0, slot, index});
        // A read uses up one scripted answer, even a refusing or silent one; with two scripted,
        // the third read gets the default.
        if (m_scriptedReads.empty()) {
            answer = m_defaultRead;
        } else {
            answer = m_scriptedReads.front();
            m_scriptedReads.pop_front();
        }
    }
    if (answer.reply == Reply::Refuse)
        return false;
    if (answer.reply == Reply::Silent)
        return true;
    const LONG error = answer.reply == Reply::Error ? TransportError : 0;
    Post([=](IDPV1CommunicationEvent& receiver) {
        const CComBSTR data(answer.data);
        receiver.OnReadResponse(invokeId, DPV1_RESPONSE_READ, communicationReference, slot, index, error, data);
    });
    return true;
}

bool RecordingDPV1Transport::Write(CGUID invokeId, CGUID communicationReference, BYTE slot, BYTE index, BSTR data)
{
    Reply reply;
    {
        std::lock_guard lock(m_mutex);
        reply = m_writeReply;
        Record(Call{"Write", invokeId, communicationReference, 0, slot, index, data ? std::wstring(data) : L""});
    }
    if (reply == Reply::Refuse)
        return false;
    if (reply == Reply::Silent)
        return true;
    const LONG error = reply == Reply::Error ? TransportError : 0;
    Post([=](IDPV1CommunicationEvent& receiver) {
        receiver.OnWriteResponse(invokeId, DPV1_RESPONSE_WRITE, communicationReference, slot, index, error);
    });
    return true;
}

bool RecordingDPV1Transport::Abort(CGUID communicationReference)
{
    std::lock_guard lock(m_mutex);
    Record(Call{"Abort", CGUID(), communicationReference});
    return true;
}

void RecordingDPV1Transport::Record(Call call)
{
    m_calls.push_back(std::move(call));
    m_changed.notify_all();
}

void RecordingDPV1Transport::Post(std::function<void(IDPV1CommunicationEvent&)> answer)
{
    std::lock_guard lock(m_mutex);
    // The copy goes in first and the original is moved after it, so both closures carry the same
    // invoke id and sit next to each other in the queue.
    if (m_duplicateAnswers)
        m_answers.push_back(answer);
    m_answers.push_back(std::move(answer));
    m_changed.notify_all();
}

void RecordingDPV1Transport::DeliveryLoop()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [&] { return m_stop || (!m_held && !m_answers.empty()); });
        // Answers left at the end are dropped: their receiver is gone.
        if (m_stop)
            return;
        auto answer = std::move(m_answers.front());
        m_answers.pop_front();
        IDPV1CommunicationEvent* receiver = m_receiver;
        // Set before unlocking, so Drain can't mistake the emptied queue for finished work. The
        // receiver runs unlocked and may therefore issue new requests from its event. Without a
        // receiver the answer is discarded.
        m_delivering = true;
        lock.unlock();
        if (receiver)
            answer(*receiver);
        lock.lock();
        m_delivering = false;
        m_changed.notify_all();
    }
}
