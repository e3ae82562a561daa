// What the frame's driver lends the commands kept in files of their own: the
// core, the main loop's waits, the parent channel's settings and output.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frame/core/CFrameCore.h"
#include "frame/core/CProjectFile.h"
#include "platform/com/CComPtr.h"
#include "platform/fdt/IFdtChannel.h"

namespace zv7::frame {

class IFrameStepHost {
public:
    virtual CFrameCore& Core() = 0;
    // Prints "zv7frame: TEXT" to the error stream; gives the code back.
    virtual int Fail(int code, const std::string& text) = 0;
    // One line to the output stream.
    virtual void Print(const std::string& line) = 0;
    // Runs the main loop until such an event after "after" came or the time ran out.
    virtual bool WaitEvent(const FrameEventMatch& match, std::uint64_t after, std::chrono::milliseconds timeout,
                           std::optional<FrameEvent>* found) = 0;
    // Runs the main loop for that long.
    virtual void Pause(std::chrono::milliseconds time) = 0;
    virtual std::chrono::milliseconds CommandTimeout() const = 0;
    virtual std::chrono::milliseconds Second() const = 0;
    // The parent's channel by position or name, with its position.
    virtual HRESULT FindChannel(const std::wstring& parent, const std::string& which, CComPtr<IFdtChannel>& channel,
                                long& position) = 0;
    // The project's parent-channel settings; MarkChanged has the project written.
    virtual ProjectChannelSettings& ChannelSettings() = 0;
    virtual void MarkChanged() = 0;
    // The run's user level (--level).
    virtual std::wstring Level() const = 0;
    // The DTMs' messages for these tags since the recorder's entry before,
    // once the DTMs' message threads had time to deliver them.
    virtual std::vector<std::string> DtmMessagesSince(std::uint64_t before, const std::vector<std::wstring>& tags) = 0;

protected:
    ~IFrameStepHost() = default;
};

}  // namespace zv7::frame
