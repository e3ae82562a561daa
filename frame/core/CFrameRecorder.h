// The frame's record of every call between the frame and its DTMs: calls
// on the frame ("in"), the frame's own calls on DTMs ("out") and the frame's
// findings ("frame": warnings, invalid documents). Tests and scripts search
// it and wait on it; a sink prints each entry or writes it as a JSON line.
// Every entry reaches the sink; only the latest ones are kept, so that a
// long run does not grow without end.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/com/HResult.h"

namespace zv7::frame {

struct FrameEvent {
    std::uint64_t seq = 0;
    double time = 0;  // seconds since the recorder started
    unsigned long thread = 0;
    std::string dir;  // "in", "out" or "frame"
    std::string interfaceName;  // "IFrameEvents"; empty for the frame's own findings
    std::string method;  // "OnParameterChanged", "Warning", "DocumentInvalid"
    std::string tag;  // the node's tag, also for calls that carry an invoke id
    std::vector<std::pair<std::string, std::string>> args;
    HRESULT hr = S_OK;
    std::optional<int> result;  // an out VARIANT_BOOL: -1 or 0

    // The value of one argument; empty when the call had none of that name.
    std::string Arg(const std::string& name) const;
};

// What a search looks for: the method, or "Interface.Method"; optionally the
// tag and arguments (key=value, where "hr" and "result" match those fields).
struct FrameEventMatch {
    std::string method;
    std::string tag;
    std::vector<std::pair<std::string, std::string>> args;

    bool Matches(const FrameEvent& event) const;
};

class CFrameRecorder {
public:
    using Sink = std::function<void(const FrameEvent&)>;

    // How many entries are kept unless told otherwise.
    static constexpr std::size_t DefaultKept = 4096;

    CFrameRecorder();

    // How many of the latest entries are kept (at least one); older ones go.
    void SetKept(std::size_t kept);

    // Stamps sequence, time and thread, keeps the entry, hands it to the
    // sink and wakes the waiters. Returns the sequence number.
    std::uint64_t Record(FrameEvent event);
    // A warning of the frame about a call on behalf of a node.
    std::uint64_t Warning(const std::string& tag, const std::string& text);

    // The sink runs under the recorder's lock, in sequence order; it must
    // not call back into the recorder.
    void SetSink(Sink sink);

    // The entries kept, oldest first.
    std::vector<FrameEvent> Events() const;
    std::uint64_t LastSeq() const;
    // The first kept entry after afterSeq that matches.
    std::optional<FrameEvent> Find(const FrameEventMatch& match, std::uint64_t afterSeq = 0) const;
    std::size_t Count(const FrameEventMatch& match, std::uint64_t afterSeq = 0) const;
    // Every kept entry after afterSeq that matches, oldest first.
    std::vector<FrameEvent> FindAll(const FrameEventMatch& match, std::uint64_t afterSeq = 0) const;
    // Blocks until a matching entry after afterSeq is recorded or the time
    // is up; for tests that play the frame without its main loop.
    std::optional<FrameEvent> WaitFor(const FrameEventMatch& match, std::chrono::milliseconds timeout,
                                      std::uint64_t afterSeq = 0) const;

private:
    mutable std::mutex m_lock;
    mutable std::condition_variable m_recorded;
    // The kept entries at their positions from afterSeq on.
    std::size_t FirstAfter(std::uint64_t afterSeq) const;

    std::deque<FrameEvent> m_events;
    // Sequence number of the latest entry; the kept ones end with it.
    std::uint64_t m_lastSeq = 0;
    std::size_t m_kept = DefaultKept;
    Sink m_sink;
    std::chrono::steady_clock::time_point m_start;
};

// The entry as one JSON line (no line break), documents whole.
std::string FrameEventToJson(const FrameEvent& event);

}  // namespace zv7::frame
