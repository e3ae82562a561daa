/*
 * Sends debug text to one process-wide destination. Both entry points turn their text into a wide
 * string and pass it to Write, which, under one lock, gives it to the installed sink or else to
 * stderr. A capture is a sink that appends to a list with its own lock, so the locks are taken in
 * the order output, then capture.
 */
#include "platform/win/DebugOutput.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/win/CodePage.h"

namespace {

struct Output {
    std::mutex lock;
    zv7::win::DebugOutputSink sink;
    bool quiet = false;
};

Output& TheOutput()
{
    // The initialiser runs once, even when several threads write first at the same moment.
    static Output* output = [] {
        auto* created = new Output;  // never destroyed: threads may outlive statics
        created->quiet = zv7::win::GetDebugOutputSetting() == zv7::win::DebugOutputSetting::Off;
        return created;
    }();
    return *output;
}

void Write(const std::wstring& text)
{
    Output& output = TheOutput();
    std::lock_guard<std::mutex> lock(output.lock);
    if (output.sink) {
        output.sink(text);
        return;
    }
    if (!output.quiet) {
        const std::string bytes = zv7::win::WideToUtf8(text);
        std::fwrite(bytes.data(), 1, bytes.size(), stderr);
        std::fflush(stderr);
    }
}

}  // namespace

void OutputDebugStringW(LPCWSTR text)
{
    // A null text is written as an empty one, so a sink still gets a call for it.
    Write(text != nullptr ? std::wstring(text) : std::wstring());
}

void OutputDebugStringA(LPCSTR text)
{
    Write(text != nullptr ? zv7::win::AnsiToWide(text) : std::wstring());
}

namespace zv7::win {

DebugOutputSetting GetDebugOutputSetting()
{
    static const DebugOutputSetting setting = [] {
        const char* value = std::getenv("ZV7_DEBUG_OUTPUT");
        if (value != nullptr && std::strcmp(value, "off") == 0)
            return DebugOutputSetting::Off;
        if (value != nullptr && std::strcmp(value, "stderr") == 0)
            return DebugOutputSetting::Stderr;
        return DebugOutputSetting::Default;
    }();
    return setting;
}

DebugOutputSink SetDebugOutputSink(DebugOutputSink sink)
{
    Output& output = TheOutput();
    std::lock_guard<std::mutex> lock(output.lock);
    DebugOutputSink previous = std::move(output.sink);
    output.sink = std::move(sink);
    return previous;
}

struct CDebugOutputCapture::State {
    mutable std::mutex lock;
    std::vector<std::wstring> texts;
};

CDebugOutputCapture::CDebugOutputCapture() : m_state(new State)
{
    State* state = m_state;
    m_previous = SetDebugOutputSink([state](const std::wstring& text) {
        std::lock_guard<std::mutex> lock(state->lock);
        state->texts.push_back(text);
    });
}

CDebugOutputCapture::~CDebugOutputCapture()
{
    // The sink goes first: it is called under the output's lock, so once the swap returns no
    // thread is still inside it and the state can be deleted. Captures must end in the reverse
    // order of their creation, or one would put back a sink whose state is gone.
    SetDebugOutputSink(std::move(m_previous));
    delete m_state;
}

std::vector<std::wstring> CDebugOutputCapture::Texts() const
{
    std::lock_guard<std::mutex> lock(m_state->lock);
    return m_state->texts;
}

std::wstring CDebugOutputCapture::Text() const
{
    std::lock_guard<std::mutex> lock(m_state->lock);
    std::wstring all;
    for (const std::wstring& text : m_state->texts) {
        all += text;
    }
    return all;
}

void CDebugOutputCapture::Clear()
{
    std::lock_guard<std::mutex> lock(m_state->lock);
    m_state->texts.clear();
}

}  // namespace zv7::win
