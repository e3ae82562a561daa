// A DP-V1 transport for tests: records every request and answers from a
// script on a delivery thread of its own, as the real transports answer on
// theirs. Requests can be refused, answered with an error, or left without
// any answer; tests may also leave the transport silent and call the
// receiver's events themselves.
#pragma once

#include "common/helperclass/CGUID.h"
#include "dtmcore/IDPV1Communication.h"
#include "dtmcore/IDPV1CommunicationEvent.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class RecordingDPV1Transport : public IDPV1Communication {
public:
    enum class Reply {
        Answer,
        Error,
        Refuse,
        Silent
    };

    struct Call {
        Call(std::string operation_, CGUID invokeId_, CGUID reference_, BYTE busAddress_ = 0, BYTE slot_ = 0,
             BYTE index_ = 0, std::wstring data_ = {})
            : operation(std::move(operation_)), invokeId(invokeId_), reference(reference_), busAddress(busAddress_),
              slot(slot_), index(index_), data(std::move(data_))
        {
        }
        std::string operation;
        CGUID invokeId;
        CGUID reference;
        BYTE busAddress = 0;
        BYTE slot = 0;
        BYTE index = 0;
        std::wstring data;
        // "Write(0,8)", "Read(0,8)", "Connect", "Abort" ...
        std::string Describe() const;
    };

    // A script line for one read.
    struct ReadAnswer {
        Reply reply = Reply::Answer;
        std::wstring data;
    };

    RecordingDPV1Transport();
    ~RecordingDPV1Transport();

    void SetReceiver(IDPV1CommunicationEvent* receiver);
    // Every reply defaults to Answer; reads answer "E5" unless scripted.
    void SetConnectReply(Reply reply);
    void SetWriteReply(Reply reply);
    void SetDefaultReadAnswer(ReadAnswer answer);
    // Every answer is delivered twice: the second one comes late, for a
    // request that has already ended.
    void SetDuplicateAnswers(bool duplicate);
    // While held, answers are kept back (in order) until Release.
    void Hold();
    void Release();
    // Used by the next reads in order, before the default.
    void ScriptRead(ReadAnswer answer);
    // The reference a good connect answer hands out.
    CGUID GetReference() const { return m_reference; }

    std::vector<Call> GetCalls();
    // The calls' descriptions joined by blanks.
    std::string Trace();
    // Waits (at most 10 s) until this many calls were recorded.
    bool WaitForCalls(std::size_t count);
    // Waits (at most 10 s) until every posted answer was delivered.
    bool Drain();

    bool Connect(CGUID invokeId, BYTE api, BYTE busAddress, T_DPV1_CONNECT_PARAM networkAddress) override;
    bool Disconnect(CGUID invokeId, BYTE api, BYTE busAddress, CGUID communicationReference) override;
    bool Read(CGUID invokeId, CGUID communicationReference, BYTE slot, BYTE index) override;
    bool Write(CGUID invokeId, CGUID communicationReference, BYTE slot, BYTE index, BSTR data) override;
    bool Abort(CGUID communicationReference) override;

private:
    // Under m_mutex.
    void Record(Call call);
    void Post(std::function<void(IDPV1CommunicationEvent&)> answer);
    void DeliveryLoop();

    const CGUID m_reference;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    IDPV1CommunicationEvent* m_receiver = nullptr;
    Reply m_connectReply = Reply::Answer;
    Reply m_writeReply = Reply::Answer;
    ReadAnswer m_defaultRead{Reply::Answer, L"E5"};
    std::deque<ReadAnswer> m_scriptedReads;
    std::vector<Call> m_calls;
    std::deque<std::function<void(IDPV1CommunicationEvent&)>> m_answers;
    bool m_duplicateAnswers = false;
    bool m_delivering = false;
    bool m_held = false;
    bool m_stop = false;
    std::thread m_delivery;
};
