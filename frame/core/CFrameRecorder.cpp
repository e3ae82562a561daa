/*
 * Stores numbered events in a bounded queue and lets callers search it or block until a matching
 * event arrives. Record stamps an event, drops the oldest beyond the limit, feeds the sink and
 * wakes waiters, all under one mutex. Searches turn a sequence number into a queue position, which
 * works because numbers are consecutive and entries leave only at the front. A caller can note
 * LastSeq before an action and pass it as afterSeq to see just what followed.
 */
#include "frame/core/CFrameRecorder.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "platform/win/Threads.h"

namespace zv7::frame {

std::string FrameEvent::Arg(const std::string& name) const
{
    for (const auto& [key, value] : args)
        if (key == name)
            return value;
    return {};
}

// A method of IFdtEvents.OnChildParameterChanged must fit both parts, while a name without a dot
// fits on any interface. An empty tag fits every node. Each wanted argument must be present with
// an equal value; extra ones in the event do not matter. hr is compared as signed decimal text, so
// E_FAIL is written -2147467259.
bool FrameEventMatch::Matches(const FrameEvent& event) const
{
    const auto dot = method.find('.');
    if (dot == std::string::npos) {
        if (event.method != method)
            return false;
    } else if (event.interfaceName != method.substr(0, dot) || event.method != method.substr(dot + 1)) {
        return false;
    }
    if (!tag.empty() && event.tag != tag)
        return false;
    for (const auto& [key, value] : args) {
        if (key == "hr") {
            if (std::to_string(static_cast<long>(event.hr)) != value)
                return false;
        } else if (key == "result") {
            // An event without a result fits no wanted value, not even 0.
            if (!event.result || std::to_string(*event.result) != value)
                return false;
        } else {
            bool found = false;
            for (const auto& [k, v] : event.args)
                if (k == key && v == value)
                    found = true;
            if (!found)
                return false;
        }
    }
    return true;
}

CFrameRecorder::CFrameRecorder() : m_start(std::chrono::steady_clock::now()) { }

std::uint64_t CFrameRecorder::Record(FrameEvent event)
{
    event.thread = GetCurrentThreadId();
    // Number and time are both taken under the lock, so a higher sequence number never carries an
    // earlier time.
    std::lock_guard<std::mutex> guard(m_lock);
    event.seq = ++m_lastSeq;
    event.time = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
    m_events.push_back(std::move(event));
    while (m_events.size() > m_kept)
        m_events.pop_front();
    const std::uint64_t seq = m_lastSeq;
    if (m_sink) {
        try {
            m_sink(m_events.back());
        } catch (...) {
            // A sink that cannot write loses the line, never the record.
        }
    }
    m_recorded.notify_all();
    return seq;
}

std::uint64_t CFrameRecorder::Warning(const std::string& tag, const std::string& text)
{
    FrameEvent event;
    event.dir = "frame";
    event.method = "Warning";
    event.tag = tag;
    event.args = {{"text", text}};
    return Record(std::move(event));
}

void CFrameRecorder::SetSink(Sink sink)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_sink = std::move(sink);
}

void CFrameRecorder::SetKept(std::size_t kept)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // At least one entry has to stay, because Record hands m_events.back() to the sink after
    // trimming.
    m_kept = std::max<std::size_t>(kept, 1);
    while (m_events.size() > m_kept)
        m_events.pop_front();
}

std::vector<FrameEvent> CFrameRecorder::Events() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return {m_events.begin(), m_events.end()};
}

std::uint64_t CFrameRecorder::LastSeq() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_lastSeq;
}

// Needs m_lock held by the caller. With m_lastSeq 10 and four entries kept, firstSeq is 7:
// afterSeq 8 gives index 2, which is entry 9, and afterSeq 3 gives 0 because entry 4 is gone.
// afterSeq 10 gives 4, the queue's size, so the search loops end at once.
std::size_t CFrameRecorder::FirstAfter(std::uint64_t afterSeq) const
{
    const std::uint64_t firstSeq = m_lastSeq - m_events.size() + 1;
    return afterSeq < firstSeq ? 0 : static_cast<std::size_t>(afterSeq - firstSeq + 1);
}

std::optional<FrameEvent> CFrameRecorder::Find(const FrameEventMatch& match, std::uint64_t afterSeq) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    for (std::size_t i = FirstAfter(afterSeq); i < m_events.size(); ++i)
        if (match.Matches(m_events[i]))
            return m_events[i];
    return std::nullopt;
}

std::size_t CFrameRecorder::Count(const FrameEventMatch& match, std::uint64_t afterSeq) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    std::size_t count = 0;
    for (std::size_t i = FirstAfter(afterSeq); i < m_events.size(); ++i)
        if (match.Matches(m_events[i]))
            ++count;
    return count;
}

std::vector<FrameEvent> CFrameRecorder::FindAll(const FrameEventMatch& match, std::uint64_t afterSeq) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<FrameEvent> found;
    for (std::size_t i = FirstAfter(afterSeq); i < m_events.size(); ++i)
        if (match.Matches(m_events[i]))
            found.push_back(m_events[i]);
    return found;
}

std::optional<FrameEvent> CFrameRecorder::WaitFor(const FrameEventMatch& match, std::chrono::milliseconds timeout,
                                                  std::uint64_t afterSeq) const
{
    std::unique_lock<std::mutex> guard(m_lock);
    // Looked at up to this sequence number; entries dropped meanwhile are not searched again.
    std::uint64_t seen = afterSeq;
    // Fixed once, so that wake-ups for events that do not match cannot prolong the wait.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        for (std::size_t i = FirstAfter(seen); i < m_events.size(); ++i)
            if (match.Matches(m_events[i]))
                return m_events[i];
        seen = m_lastSeq;
        // The wait frees the mutex, which lets Record add entries. If some arrived just as the
        // time ran out, m_lastSeq differs from seen and they are searched once more before giving
        // up.
        if (m_recorded.wait_until(guard, deadline) == std::cv_status::timeout && seen == m_lastSeq)
            return std::nullopt;
    }
}

std::string FrameEventToJson(const FrameEvent& event)
{
    nlohmann::ordered_json line;
    line["seq"] = event.seq;
    line["time"] = event.time;
    line["thread"] = event.thread;
    line["dir"] = event.dir;
    line["interface"] = event.interfaceName;
    line["method"] = event.method;
    line["tag"] = event.tag;
    // Starts as an object, so an event without arguments prints {} and not null. If a name occurs
    // twice, the last value stays here, whereas Arg returns the first.
    nlohmann::ordered_json args = nlohmann::ordered_json::object();
    for (const auto& [key, value] : event.args)
        args[key] = value;
    line["args"] = args;
    line["hr"] = static_cast<long>(event.hr);
    if (event.result)
        line["result"] = *event.result;
    else
        line["result"] = nullptr;
    return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace zv7::frame
