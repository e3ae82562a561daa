// The frame's user dialog in a run with windows: an FDTUserMessage shown as
// a modal message box on the main thread with the message's buttons and
// default. A caller on another thread waits until the user answered.
#pragma once

#include <optional>
#include <string>

#include "frame/core/FrameDocuments.h"

namespace zv7::frame {

// The chosen button's name ("buttonNo"); nullopt when the message cannot be
// read or the box was closed without a choice.
std::optional<std::wstring> AskUserInWindow(const std::wstring& userMessage);
std::optional<std::wstring> AskUserInWindow(const UserMessage& message);

}  // namespace zv7::frame
