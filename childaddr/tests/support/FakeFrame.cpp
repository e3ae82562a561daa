/*
 * Answers the frame's and the children's COM calls from in-memory maps and appends to vectors what
 * it was asked. AddChild fills two maps together: GetChildNodes reads a channel's node document
 * from one, and GetDtmForSystemTag finds the child itself in the other. Children therefore have to
 * be added before a page scans. ScanOneChild runs that whole path once.
 */
#include "childaddr/tests/support/FakeFrame.h"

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

// A null BSTR is read as an empty string, because std::wstring must not be built from a null
// pointer.
std::wstring Text(const BSTR text)
{
    return text ? std::wstring(text) : std::wstring();
}

}  // namespace

std::wstring Fixture(const std::string& name)
{
    // A file that cannot be opened raises no error; the caller gets an empty string.
    std::ifstream in(SourceRoot() / "childaddr" / "testdata" / name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // The fixtures are plain ASCII.
    const std::string bytes = text.str();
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
    // Any status but S_OK, even a success code such as S_FALSE, leaves the output null.
    if (getStatus != S_OK)
        return getStatus;
    *out = SysAllocString(document.c_str());
    return S_OK;
}

HRESULT FakeChild::SetParameters(BSTR, BSTR in, VARIANT_BOOL* result)
{
    if (result == nullptr)
        return E_POINTER;
    // Recorded before the outcome is decided, so refused documents are listed too.
    setDocuments.push_back(Text(in));
    *result = setResult;
    if (setStatus == S_OK && setResult == VARIANT_TRUE && !forgetsDocuments)
        document = Text(in);
    return setStatus;
}

FakeChild* FakeFrame::AddChild(const std::wstring& channelPath, const std::wstring& systemTag,
                               const std::wstring& document)
{
    CComPtr<FakeChild> child(new FakeChild(document));
    // The map's reference keeps the child alive, so the returned raw pointer is good while this
    // entry stays. Adding the same tag again replaces the entry.
    children[systemTag] = child;
    m_channelTags[channelPath].push_back(systemTag);
    std::wstring nodes = L"<FDT xmlns=\"x-schema:DTMSystemTagListSchema.xml\">";
    // Rebuilt from the full tag list: after DEV1 and DEV2 on "GRT1/CH0" the document has two
    // elements in that order. Tags go in unescaped, so they must hold no XML special characters.
    for (const std::wstring& tag : m_channelTags[channelPath])
        nodes += L"<DtmSystemTag systemTag=\"" + tag + L"\"/>";
    childNodes[channelPath] = nodes + L"</FDT>";
    return child;
}

HRESULT FakeFrame::QueryInterface(REFIID riid, void** ppv)
{
    if ((!offersEvents && riid == IID_IFrameEvents) || (!offersTopology && riid == IID_IFrameTopology)) {
        if (ppv)
            *ppv = nullptr;
        return E_NOINTERFACE;
    }
    return ComObject::QueryInterface(riid, ppv);
}

HRESULT FakeFrame::GetXmlSchemaPath(BSTR* path)
{
    *path = SysAllocString(schemaFolder.c_str());
    return S_OK;
}

HRESULT FakeFrame::OnProgress(BSTR, BSTR title, SHORT percent, SHORT show)
{
    progress.emplace_back(percent, show);
    progressTitles.push_back(Text(title));
    return progressStatus;
}

HRESULT FakeFrame::OnGUIClosed(BSTR invokeId)
{
    guiClosed.push_back(Text(invokeId));
    return S_OK;
}

HRESULT FakeFrame::GetChildNodes(BSTR, BSTR channelPath, BSTR* document)
{
    // Noted before the lookup, so paths that end in E_FAIL are listed as well.
    channelPathsAsked.push_back(Text(channelPath));
    const auto found = childNodes.find(Text(channelPath));
    if (found == childNodes.end())
        return E_FAIL;
    *document = SysAllocString(found->second.c_str());
    return S_OK;
}

HRESULT FakeFrame::GetDtmForSystemTag(BSTR systemTag, IUnknown** dtm)
{
    *dtm = nullptr;
    const auto found = children.find(Text(systemTag));
    if (found == children.end())
        return E_FAIL;
    // Only tags that were found are noted here.
    handedOut.push_back(Text(systemTag));
    return found->second->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(dtm));
}

HRESULT FakeFrame::ReleaseDtmForSystemTag(BSTR systemTag, VARIANT_BOOL* result)
{
    // The child stays in the map and can be handed out again.
    handedBack.push_back(Text(systemTag));
    *result = VARIANT_TRUE;
    return S_OK;
}

bool ScanOneChild()
{
    CComPtr<FakeFrame> frame(new FakeFrame);
    frame->AddChild(L"GRT1/CH0", L"DEV1", Fixture("masterslave.xml"));
    wendal::CAddressPage page;
    return page.Open(frame->Unknown(), CComBSTR(L"GRT1"), 0, 15) &&
           page.Scan(frame->Unknown(), CComBSTR(L"GRT1"), CComBSTR(Fixture("module.xml").c_str()));
}

}  // namespace childaddr_test
