/*
 * Builds the tests' frame on CFrameCore instead of a hand-written container, and reads the calls
 * back from its recorder. MakeFrame has to come first, since it creates the node "GRT1" that
 * ModuleContainer and AddChild refer to. A page then works against the container, after which
 * Progress, ProgressTitles and Received turn recorded events into plain vectors to compare.
 */
#include "childaddr/tests/support/ModuleFrame.h"

#include "childaddr/CAddressPage.h"
#include "common/xmlhelperclass/tests/support/FdtSchemaFolder.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace childaddr_test {

namespace {

std::filesystem::path SourceRoot()
{
    return ZV7_SOURCE_ROOT;
}

std::wstring Text(const BSTR text)
{
    return text ? std::wstring(text) : std::wstring();
}

}  // namespace

std::wstring Fixture(const std::string& name)
{
    std::ifstream in(SourceRoot() / "childaddr" / "testdata" / name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // The fixtures are plain ASCII.
    const std::string bytes = text.str();
    // Each byte becomes one wide character, which is right for ASCII only; a UTF-8 sequence would
    // fall apart into several characters.
    return std::wstring(bytes.begin(), bytes.end());
}

std::wstring SchemaFolder()
{
    return fdttest::SchemaFolder().wstring();
}

HRESULT FakeChild::GetParameters(BSTR, BSTR* out)
{
    if (out == nullptr)
        return E_POINTER;
    *out = nullptr;
    if (getStatus != S_OK)
        return getStatus;
    *out = SysAllocString(document.c_str());
    return S_OK;
}

HRESULT FakeChild::SetParameters(BSTR, BSTR in, VARIANT_BOOL* result)
{
    if (result == nullptr)
        return E_POINTER;
    setDocuments.push_back(Text(in));
    *result = setResult;
    // Only a document that was accepted in both status and result replaces the old one; otherwise
    // GetParameters goes on returning what it had.
    if (setStatus == S_OK && setResult == VARIANT_TRUE && !forgetsDocuments)
        document = Text(in);
    return setStatus;
}

std::shared_ptr<zv7::frame::CFrameCore> MakeFrame(const std::wstring& schemaFolder)
{
    auto frame = zv7::frame::CFrameCore::Create();
    frame->SetSchemaFolder(schemaFolder);
    // The module's node has no DTM object behind it; it serves as the parent of the children and
    // as the owner of the container.
    frame->AddFakeNode(L"GRT1", nullptr);
    return frame;
}

CComPtr<IUnknown> ModuleContainer(zv7::frame::CFrameCore& frame)
{
    return CComPtr<IUnknown>(frame.Container(L"GRT1").p);
}

FakeChild* AddChild(zv7::frame::CFrameCore& frame, const std::wstring& channelPath, const std::wstring& systemTag,
                    const std::wstring& document)
{
    CComPtr<FakeChild> child(new FakeChild(document));
    // The parent is fixed to "GRT1", so the channel path should be one of that module's, such as
    // "GRT1/CH0".
    frame.AddFakeNode(systemTag, static_cast<IDtmParameter*>(child.p), L"GRT1", channelPath);
    return child;  // the frame's node keeps it
}

std::vector<std::pair<SHORT, SHORT>> Progress(zv7::frame::CFrameCore& frame, std::uint64_t afterSeq)
{
    std::vector<std::pair<SHORT, SHORT>> progress;
    // The recorder gives arguments as text, and std::stoi throws if one is not a number. Passing
    // an earlier sequence number as afterSeq limits the result to later events.
    for (const auto& event : frame.Recorder().FindAll({"OnProgress", {}, {}}, afterSeq))
        progress.emplace_back(static_cast<SHORT>(std::stoi(event.Arg("percent"))),
                              static_cast<SHORT>(std::stoi(event.Arg("show"))));
    return progress;
}

std::vector<std::wstring> ProgressTitles(zv7::frame::CFrameCore& frame)
{
    return Received(frame, "OnProgress", "title");
}

std::vector<std::wstring> Received(zv7::frame::CFrameCore& frame, const std::string& method,
                                   const std::string& argument, bool succeededOnly)
{
    std::vector<std::wstring> found;
    for (const auto& event : frame.Recorder().FindAll({method, {}, {}}))
        if (event.dir == "in" && (!succeededOnly || event.hr == S_OK))
            found.push_back(zv7::frame::Widen(argument.empty() ? event.tag : event.Arg(argument)));
    return found;
}

bool ScanOneChild()
{
    const auto frame = MakeFrame();
    AddChild(*frame, L"GRT1/CH0", L"DEV1", Fixture("masterslave.xml"));
    // Declared after the frame and before the page, so the page is destroyed first, then this
    // reference, and the frame last.
    const CComPtr<IUnknown> container = ModuleContainer(*frame);
    wendal::CAddressPage page;
    // The scan runs only if the page opened, so false does not tell which of the two failed.
    return page.Open(container, CComBSTR(L"GRT1"), 0, 15) &&
           page.Scan(container, CComBSTR(L"GRT1"), CComBSTR(Fixture("module.xml").c_str()));
}

}  // namespace childaddr_test
