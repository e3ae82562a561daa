// Receivers of service-bus answers that record what they get and on which
// thread, for the adapter's and the queue's tests.
#pragma once

#include "common/helperclass/CGUID.h"
#include "servicebus/IServicebusAdapterResponse.h"
#include "servicebus/IServicebusResponse.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Decoded answers, as a station data object receives them.
class RecordingAdapterSink : public IServicebusAdapterResponse {
public:
    struct Answer {
        LONG status = 0;
        LONG functionCode = 0;
        std::vector<BYTE> data;
    };

    void OnServicebusResponse(T_SB_JOB job) override;
    std::vector<Answer> GetAnswers();
    // Waits (at most 10 s) until this many answers came.
    bool WaitForAnswers(std::size_t count);

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Answer> m_answers;
};

// Raw answers by request id, as the adapter receives them from the queue.
class RecordingResponseSink : public IServicebusResponse {
public:
    struct Answer {
        CGUID requestId;
        std::vector<BYTE> bytes;
        std::thread::id thread;
    };

    // Runs inside OnResponse, after the answer was recorded.
    std::function<void(const Answer&)> onAnswer;

    void OnResponse(CGUID requestId, T_SB_TELEGRAM answer) override;
    std::vector<Answer> GetAnswers();
    bool WaitForAnswers(std::size_t count);
    // How many answers came for this id.
    std::size_t CountFor(const CGUID& requestId);

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Answer> m_answers;
};
