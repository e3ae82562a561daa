// The frame as the station data objects and the station scan meet it: the
// frame core with the central module's node "KPX1", and the core's record
// of the error messages, progress reports and scan results it received as
// one line per call in call order: "Error TEXT", "Progress TITLE PERCENT
// SHOW", "Scan INVOKEID". Beside it the DTM's holder of the node's
// container, with its system tag.
#pragma once

#include "common/helperclass/IDtmFrameProperties.h"
#include "frame/core/CFrameCore.h"
#include "platform/com/CComBSTR.h"
#include "platform/com/CComPtr.h"
#include "platform/fdt/IFrameContainer.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class StationFrame {
public:
    static constexpr const wchar_t* Tag = L"KPX1";

    struct ScanResult {
        std::wstring invokeId;
        std::wstring document;
    };

    StationFrame() { m_core->AddFakeNode(Tag, nullptr); }

    zv7::frame::CFrameCore& Core() { return *m_core; }
    CComPtr<IFrameContainer> Container() const { return m_core->Container(Tag); }

    std::vector<std::wstring> Calls() const
    {
        std::vector<std::wstring> calls;
        for (const zv7::frame::FrameEvent& event : m_core->Recorder().Events()) {
            if (event.dir != "in")
                continue;
            if (event.method == "OnErrorMessage")
                calls.push_back(L"Error " + zv7::frame::Widen(event.Arg("text")));
            else if (event.method == "OnProgress")
                calls.push_back(zv7::frame::Widen("Progress " + event.Arg("title") + " " + event.Arg("percent") + " " +
                                                  event.Arg("show")));
            else if (event.method == "OnScanResponse")
                calls.push_back(L"Scan " + zv7::frame::Widen(event.Arg("invokeId")));
        }
        return calls;
    }
    // The calls that begin with kind ("Error ", "Progress ").
    std::vector<std::wstring> CallsOf(const std::wstring& kind) const
    {
        std::vector<std::wstring> found;
        for (const std::wstring& call : Calls())
            if (call.rfind(kind, 0) == 0)
                found.push_back(call);
        return found;
    }
    std::vector<ScanResult> ScanResults() const
    {
        std::vector<ScanResult> results;
        for (const zv7::frame::FrameEvent& event : m_core->Recorder().FindAll({"OnScanResponse", "", {}}))
            results.push_back({zv7::frame::Widen(event.Arg("invokeId")), zv7::frame::Widen(event.Arg("document"))});
        return results;
    }
    // Waits (at most 10 s) until the calls received satisfy the test.
    bool WaitFor(const std::function<bool(const std::vector<std::wstring>&)>& test) const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            if (test(Calls()))
                return true;
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

private:
    std::shared_ptr<zv7::frame::CFrameCore> m_core = zv7::frame::CFrameCore::Create();
};

// The DTM's holder of the frame: the container as it is, the system tag "KPX1".
class StationFrameProperties : public IDtmFrameProperties {
public:
    explicit StationFrameProperties(IFrameContainer* container) : m_container(container) { }
    CComPtr<IFrameContainer> GetContainer() override { return m_container; }
    CComBSTR GetSystemTag() override { return CComBSTR(StationFrame::Tag); }

private:
    CComPtr<IFrameContainer> m_container;
};
