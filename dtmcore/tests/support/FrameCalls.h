// The frame for tests of the DTMs' core services: the frame core with a
// node for each DTM, and its record of the calls it received as one line
// per call, "Method TAG[ TEXT]" in call order. TEXT is the document or
// message a call carries, "PERCENT SHOW" of a progress report or the
// online state; a report under an invoke id names the id in place of the
// tag, with its success after it. The schema-path question is no call.
#pragma once

#include "frame/core/CFrameCore.h"
#include "platform/com/CComBSTR.h"
#include "platform/com/CComPtr.h"
#include "platform/com/ComObject.h"
#include "platform/fdt/IFrameContainer.h"
#include "platform/fdt/IFrameEvents.h"
#include "platform/fdt/IFrameTopology.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace dtmcore_test {

// The frame core with a fake node around dtm (may be null) for each tag.
inline std::shared_ptr<zv7::frame::CFrameCore> MakeFrame(const std::vector<std::wstring>& tags, IUnknown* dtm = nullptr)
{
    auto frame = zv7::frame::CFrameCore::Create();
    for (const std::wstring& tag : tags)
        frame->AddFakeNode(tag, dtm);
    return frame;
}

inline std::vector<std::wstring> FrameCalls(zv7::frame::CFrameCore& frame, std::uint64_t afterSeq = 0)
{
    std::vector<std::wstring> calls;
    for (const zv7::frame::FrameEvent& event : frame.Recorder().Events()) {
        if (event.seq <= afterSeq || event.dir != "in" || event.method == "GetXmlSchemaPath")
            continue;
        std::string call = event.method + " ";
        const std::string& m = event.method;
        if (m == "OnDownloadFinished" || m == "OnUploadFinished" || m == "OnInvokedFunctionFinished")
            call += event.Arg("invokeId") + " " + event.Arg("success");
        else if (m == "OnParameterChanged" || m == "AddEvent")
            call += event.tag + " " + event.Arg("document");
        else if (m == "OnErrorMessage")
            call += event.tag + " " + event.Arg("text");
        else if (m == "OnProgress")
            call += event.tag + " " + event.Arg("percent") + " " + event.Arg("show");
        else if (m == "OnOnlineStateChanged")
            call += event.tag + " " + event.Arg("online");
        else
            call += event.tag;
        calls.push_back(zv7::frame::Widen(call));
    }
    return calls;
}

// How the frame answers a grantable call from now on: status S_OK with
// result true or false, or a failure.
inline void Answer(zv7::frame::CFrameCore& frame, const std::string& method, HRESULT status, VARIANT_BOOL result)
{
    frame.Answers().Fail(method, status);
    if (result == VARIANT_TRUE)
        frame.Answers().Grant(method);
    else
        frame.Answers().Refuse(method);
}

// The calls that begin with prefix ("LockDataSet", "OnErrorMessage KPX_1").
inline std::vector<std::wstring> FrameCallsOf(zv7::frame::CFrameCore& frame, const std::wstring& prefix)
{
    std::vector<std::wstring> found;
    for (const std::wstring& call : FrameCalls(frame))
        if (call.rfind(prefix + L" ", 0) == 0 || call == prefix)
            found.push_back(call);
    return found;
}

}  // namespace dtmcore_test
