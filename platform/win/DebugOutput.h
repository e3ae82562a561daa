// The debugger output (the platform's debug-string call): each text goes to
// standard error as UTF-8, or, while a sink is installed, to the sink only.
// The environment variable ZV7_DEBUG_OUTPUT says where a program's debug
// lines belong: "off" silences standard error (sinks still receive every
// text); "stderr" asks for them on standard error even where a program
// keeps them off its terminal by default (the frame when quiet).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/win/WinTypes.h"

void OutputDebugStringW(LPCWSTR text);
// The text is in the ANSI code page (Windows-1252).
void OutputDebugStringA(LPCSTR text);
inline void OutputDebugString(LPCWSTR text)
{
    OutputDebugStringW(text);
}

namespace zv7::win {

using DebugOutputSink = std::function<void(const std::wstring& text)>;

enum class DebugOutputSetting {
    Default,  // unset, or a value not known
    Off,
    Stderr,
};
// ZV7_DEBUG_OUTPUT, read once per process.
DebugOutputSetting GetDebugOutputSetting();

// Installs a process-wide sink (empty: back to standard error) and gives
// the previous one. The sink is called under the output's lock, from
// whichever thread writes; it must not write debug output itself.
DebugOutputSink SetDebugOutputSink(DebugOutputSink sink);

// Captures the debug output of every thread while it lives, then puts the
// previous sink back.
class CDebugOutputCapture {
public:
    CDebugOutputCapture();
    ~CDebugOutputCapture();
    CDebugOutputCapture(const CDebugOutputCapture&) = delete;
    CDebugOutputCapture& operator=(const CDebugOutputCapture&) = delete;

    // Each text as it was written, in order.
    std::vector<std::wstring> Texts() const;
    // All texts joined.
    std::wstring Text() const;
    void Clear();

private:
    struct State;
    State* m_state;
    DebugOutputSink m_previous;
};

}  // namespace zv7::win
