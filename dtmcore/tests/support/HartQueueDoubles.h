// Doubles around the HART request queue: a requester that takes every
// finished request as the central module's HART channel does and records
// its outcome, the transport's answer receiver that hands the answers to
// the queue, and a pause that records instead of waiting.
#pragma once

#include <condition_variable>
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "dtmcore/CHartRequestQueue.h"
#include "dtmcore/IHartPollPause.h"
#include "dtmcore/IHartRequestResponse.h"
#include "dtmcore/T_HART_RESULT.h"
#include "dtmcore/IDPV1CommunicationEvent.h"

class RecordingHartRequester : public IHartRequestResponse {
public:
    explicit RecordingHartRequester(CHartRequestQueue& queue) : m_queue(queue) { }

    bool OnHartResponse() override
    {
        CHartRequest* request = nullptr;
        const bool finished = m_queue.OnRequestFinished(&request);
        std::lock_guard lock(m_mutex);
        ++m_notices;
        if (finished) {
            T_HART_RESULT result;
            request->GetResult(&result);
            delete request;
            m_results.push_back(result);
        }
        m_changed.notify_all();
        return finished;
    }

    // Waits (at most 10 s) for this many outcomes.
    bool WaitForResults(std::size_t count)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_results.size() >= count; });
    }
    std::vector<T_HART_RESULT> Results()
    {
        std::lock_guard lock(m_mutex);
        return m_results;
    }
    std::size_t Notices()
    {
        std::lock_guard lock(m_mutex);
        return m_notices;
    }

private:
    CHartRequestQueue& m_queue;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<T_HART_RESULT> m_results;
    std::size_t m_notices = 0;
};

// The HART transport's answers go to the queue, as the central module's
// HART channel passes them on.
class HartQueueReceiver : public IDPV1CommunicationEvent {
public:
    explicit HartQueueReceiver(CHartRequestQueue& queue) : m_queue(queue) { }

    bool OnConnectResponse(CGUID, LONG, LONG, CGUID, BYTE, BYTE, T_DPV1_CONNECT_PARAM, T_DPV1_CONNECT_PARAM,
                           CommunicationErrorElement) override
    {
        return false;
    }
    bool OnDisconnectResponse(CGUID, LONG, CGUID, BYTE, BYTE, LONG, CommunicationErrorElement) override
    {
        return false;
    }
    bool OnReadResponse(CGUID invokeId, LONG responseKind, CGUID communicationReference, BYTE slot, BYTE index,
                        LONG errorCode, BSTR data) override
    {
        return m_queue.OnReadResponse(invokeId, responseKind, communicationReference, slot, index, errorCode, data);
    }
    bool OnWriteResponse(CGUID invokeId, LONG responseKind, CGUID communicationReference, BYTE slot, BYTE index,
                         LONG errorCode) override
    {
        return m_queue.OnWriteResponse(invokeId, responseKind, communicationReference, slot, index, errorCode);
    }
    bool OnTransactionError(CGUID invokeId, CommunicationErrorElement error) override
    {
        return m_queue.OnTransactionError(invokeId, error);
    }
    bool OnAbort(CGUID communicationReference) override { return m_queue.OnAbort(communicationReference); }

private:
    CHartRequestQueue& m_queue;
};

// Records each pause with what `stamp` says at that moment (the number of
// transport calls made so far, say), and does not wait.
class RecordingHartPause : public IHartPollPause {
public:
    struct Taken {
        DWORD milliseconds;
        std::size_t stamp;
    };
    explicit RecordingHartPause(std::function<std::size_t()> stamp = {}) : m_stamp(std::move(stamp)) { }

    void Pause(DWORD milliseconds) override
    {
        std::lock_guard lock(m_mutex);
        m_pauses.push_back({milliseconds, m_stamp ? m_stamp() : 0});
    }
    std::vector<Taken> Pauses()
    {
        std::lock_guard lock(m_mutex);
        return m_pauses;
    }

private:
    std::function<std::size_t()> m_stamp;
    std::mutex m_mutex;
    std::vector<Taken> m_pauses;
};
