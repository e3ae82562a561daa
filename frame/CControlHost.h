// zv7frame as the host of the DTMs' user interfaces: it creates the control
// a DTM names for a function, embeds its top widget in a window of the
// widget's natural size, binds it with Init under a new invoke id and
// closes it again with PrepareToRelease. Further windows open on a DTM's
// OpenGUIRequest, and a CloseGUIRequest from any thread is posted to the
// main thread, where every control call runs.
//
// The main thread is the user-interface thread: the host makes the one
// QApplication there (offscreen without windows) and installs the Qt pump,
// so the frame's own waits keep the windows alive.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "frame/CFrameCommand.h"
#include "platform/com/Unknown.h"

class QWidget;

namespace zv7::frame {

class CFrameCore;

class CControlHost {
public:
    // Makes a control object of a ProgID; the default asks the registry.
    using ControlFactory = std::function<HRESULT(const std::wstring& progId, IUnknown** control)>;

    // windows: a run with a display (else offscreen). noUi: OpenGUIRequest
    // is always declined.
    CControlHost(std::shared_ptr<CFrameCore> core, bool windows, bool noUi, ControlFactory factory = {});
    // Closes what is still open.
    ~CControlHost();
    CControlHost(const CControlHost&) = delete;
    CControlHost& operator=(const CControlHost&) = delete;

    // Opens the user interface of a function of a node: 0 with its invoke
    // id; 1 (EXIT_DTM) with the reason when the DTM has none, the control
    // cannot be made or Init answers false (the control is then released).
    int Open(const std::wstring& tag, long functionId, std::wstring& invokeId, std::string& error);
    // PrepareToRelease, then the control and its window go whatever the
    // answer. False for an invoke id that is not open (recorded).
    bool Close(const std::wstring& invokeId);
    void CloseAll();
    std::vector<std::wstring> OpenInvokeIds() const;

    // The window of an open user interface and the control's top widget.
    QWidget* Window(const std::wstring& invokeId) const;
    QWidget* ControlWidget(const std::wstring& invokeId) const;

    // An action of the open command on a control ("click 7", "type 12 abc",
    // ...): 0, or 3 (EXIT_EXPECTATION) with the reason for a missing widget,
    // 2 for an action that cannot be read.
    int Perform(const std::wstring& invokeId, const std::string& action, std::string& error);
    // The window's picture (PNG) or the control's widget dump, written
    // through the system's file writer; false with the reason.
    bool Grab(const std::wstring& invokeId, const std::wstring& png, std::string& error);
    bool Dump(const std::wstring& invokeId, const std::wstring& file, std::string& error);
    // Runs once just before the user interface of the invoke id closes,
    // whoever closes it; an empty function takes it back.
    void BeforeClose(const std::wstring& invokeId, std::function<void()> run);
    // Whether the control's widget of that id shows a text (a label or an edit).
    bool ShowsText(const std::wstring& invokeId, const std::string& id) const;

    // The frame's record so far, and the last message a node's DTM showed
    // after that point (empty when none).
    std::uint64_t RecordPosition() const;
    std::string MessageSince(const std::wstring& tag, std::uint64_t position) const;

    // The QApplication of the main thread and its pump (once per process).
    static void EnsureApplication(bool windows);

private:
    struct Impl;
    std::shared_ptr<Impl> m;
};

// The open command end to end: open, the actions one per step, then the
// remaining seconds, grab and dump, close. wait runs the frame's main loop
// for a time or until its condition holds.
int RunOpenCommand(CControlHost& host, const FrameCommand& command,
                   const std::function<void(std::chrono::milliseconds, const std::function<bool()>&)>& wait,
                   std::string& error);

}  // namespace zv7::frame
