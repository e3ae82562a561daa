/*
 * Copies an arriving answer's bytes into a record, appends it under the sink's mutex and wakes
 * waiting tests, which read snapshots or counts from their own thread. The two sinks share no
 * state; the raw one also notes the delivering thread and then calls onAnswer.
 */
#include "servicebus/tests/support/RecordingSinks.h"

#include <algorithm>
#include <chrono>

namespace {
constexpr auto Patience = std::chrono::seconds(10);
}  // namespace

void RecordingAdapterSink::OnServicebusResponse(T_SB_JOB job)
{
    Answer answer{job.status, job.functionCode,
                  std::vector<BYTE>(job.telegram.data, job.telegram.data + job.telegram.count)};
    std::lock_guard lock(m_mutex);
    m_answers.push_back(std::move(answer));
    m_changed.notify_all();
}

std::vector<RecordingAdapterSink::Answer> RecordingAdapterSink::GetAnswers()
{
    std::lock_guard lock(m_mutex);
    return m_answers;
}

bool RecordingAdapterSink::WaitForAnswers(std::size_t count)
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, Patience, [&] { return m_answers.size() >= count; });
}

void RecordingResponseSink::OnResponse(CGUID requestId, T_SB_TELEGRAM answer)
{
    // An answer whose count exceeds DataCapacity is recorded with its first DataCapacity bytes
    // only.
    Answer recorded{
        requestId,
        std::vector<BYTE>(answer.data, answer.data + std::min<unsigned>(answer.count, T_SB_TELEGRAM::DataCapacity)),
        std::this_thread::get_id()};
    {
        std::lock_guard lock(m_mutex);
        m_answers.push_back(recorded);
        m_changed.notify_all();
    }
    // Called with the mutex released, so the callback may use GetAnswers or CountFor. A test in
    // WaitForAnswers can wake before the callback has finished.
    if (onAnswer)
        onAnswer(recorded);
}

std::vector<RecordingResponseSink::Answer> RecordingResponseSink::GetAnswers()
{
    std::lock_guard lock(m_mutex);
    return m_answers;
}

bool RecordingResponseSink::WaitForAnswers(std::size_t count)
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, Patience, [&] { return m_answers.size() >= count; });
}

std::size_t RecordingResponseSink::CountFor(const CGUID& requestId)
{
    std::lock_guard lock(m_mutex);
    return static_cast<std::size_t>(
        std::count_if(m_answers.begin(), m_answers.end(), [&](const Answer& a) { return a.requestId == requestId; }));
}
