/*
 * Answers a frame's DTM calls from a type number, a tag and a parameter document held in memory.
 * Environment comes first and supplies the tag and the container; then InitNew builds a document
 * from a template, or Load restores one from a stream. Until one of those succeeds the type stays
 * 0, and Save, GetParameters and SetParameters have nothing to work on. One mutex guards this
 * state, but SaveRequest and the release reports go to the container without it. The
 * prepare-to-release calls answer at once and report from threads that FinalRelease joins.
 */
#include "frame/tests/hartdevice/CHartDeviceDtm.h"

#include <sstream>

#include "HartDeviceDocuments.h"
#include "platform/com/CComBSTR.h"
#include "platform/com/Utf8.h"
#include "platform/fdt/IFrameContainer.h"
#include "platform/fdt/IFrameEvents.h"

namespace zv7::hartdevice {

namespace {

constexpr const char* kStreamHeader = "ZV7TESTHART 1";
constexpr const wchar_t* kParameterNamespace = L"x-schema:DTMParameterSchema.xml";
// A data set larger than this is no data set of the stub.
constexpr std::size_t kMaxStreamBytes = 1u << 20;

// The length comes from the BSTR itself, so embedded nulls survive; a null BSTR counts as an empty
// text.
std::wstring Text(BSTR text)
{
    return text ? std::wstring(text, SysStringLen(text)) : std::wstring();
}

// The caller owns the returned string and frees it with SysFreeString.
HRESULT Out(const std::wstring& text, BSTR* out)
{
    *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

// Works character by character, so the ampersand of an entity just added is not escaped again: A&B
// gives A&amp;B. Apostrophes stay as they are, because the values go into double-quoted
// attributes.
std::wstring XmlEscape(const std::wstring& text)
{
    std::wstring out;
    for (wchar_t c : text) {
        switch (c) {
        case L'&': out += L"&amp;"; break;
        case L'<': out += L"&lt;"; break;
        case L'>': out += L"&gt;"; break;
        case L'"': out += L"&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// Replaces the value of the first attribute that follows marker.
void ReplaceValueAfter(std::wstring& document, const std::wstring& marker, const std::wstring& value)
{
    // The marker has to end with the attribute's opening quote, since the old value is taken to
    // run from there to the next quote. Without the marker or a closing quote the document stays
    // unchanged.
    const std::size_t at = document.find(marker);
    if (at == std::wstring::npos)
        return;
    const std::size_t start = at + marker.size();
    const std::size_t end = document.find(L'"', start);
    if (end == std::wstring::npos)
        return;
    document.replace(start, end - start, value);
}

// The subDeviceType of the first DtmDeviceType element of a DTMInit document.
long SubDeviceType(const std::wstring& init)
{
    const std::wstring marker = L"subDeviceType=\"";
    const std::size_t at = init.find(marker);
    if (at == std::wstring::npos)
        return 0;
    const std::size_t start = at + marker.size();
    const std::size_t end = init.find(L'"', start);
    // Only a value of exactly one character counts, so "3" gives 3 while "10" gives 0 rather than
    // 1. A 0 tells the caller that the type is unknown.
    if (end == std::wstring::npos || end - start != 1)
        return 0;
    const wchar_t digit = init[start];
    return digit >= L'1' && digit <= L'5' ? digit - L'0' : 0;
}

// The refusing type shares the master-slave template; only the number that NewHartDeviceDocument
// writes into it tells the two documents apart.
const char* TemplateOf(long type)
{
    switch (type) {
    case TYPE_MASTER_SLAVE:
    case TYPE_REFUSING: return k_masterslave;
    case TYPE_SLAVE_ADDRESS: return k_slaveaddress;
    case TYPE_FF_H1: return k_ffh1;
    case TYPE_TAG_ONLY: return k_tagonly;
    default: return nullptr;
    }
}

// Indexed by the type number, which starts at 1, hence the empty entry at 0. A new type needs its
// name at the matching place.
constexpr const wchar_t* kTypeNames[] = {L"",
                                         L"HART device, master-slave bus address",
                                         L"HART device, slave address",
                                         L"HART device, FF H1 node address",
                                         L"HART device without bus address",
                                         L"HART device refusing new parameters"};

}  // namespace

std::wstring NewHartDeviceDocument(long type, const std::wstring& tag)
{
    const char* source = TemplateOf(type);
    if (!source)
        return {};
    std::wstring document = zv7::com::Utf8ToWide(source);
    ReplaceValueAfter(document, L"subDeviceType=\"", std::to_wstring(type));
    // The tag is free text and would break the attribute if it held a quote or an ampersand, so it
    // is escaped first.
    ReplaceValueAfter(document, L"<DtmDevice fdt:tag=\"", XmlEscape(tag));
    return document;
}

void CHartDeviceDtm::FinalRelease()
{
    // The threads are moved out under the lock and joined without it, because a join lasts as long
    // as the frame's handler runs. Destroying a std::thread that is still joinable would end the
    // process.
    std::vector<std::thread> reports;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        reports.swap(m_reports);
    }
    for (std::thread& report : reports)
        if (report.joinable())
            report.join();
    m_container.Release();
}

HRESULT CHartDeviceDtm::GetClassID(CLSID* clsid)
{
    if (!clsid)
        return E_POINTER;
    *clsid = CLSID_TestHartDeviceDtm;
    return S_OK;
}

HRESULT CHartDeviceDtm::Load(IStream* stream)
{
    if (!stream)
        return E_POINTER;
    std::string bytes;
    char buffer[4096];
    for (;;) {
        ULONG read = 0;
        // A stream may hand over less than was asked for, so reading goes on until a read yields
        // no bytes. The size check after each block keeps an endless stream from filling the
        // memory.
        if (FAILED(stream->Read(buffer, sizeof buffer, &read)))
            return E_FAIL;
        if (read == 0)
            break;
        bytes.append(buffer, read);
        if (bytes.size() > kMaxStreamBytes)
            return E_FAIL;
    }
    std::istringstream in(bytes);
    std::string header, typeLine;
    if (!std::getline(in, header) || header != kStreamHeader || !std::getline(in, typeLine))
        return E_FAIL;
    // The line must be exactly six characters, such as "type=3"; a second digit or a trailing
    // carriage return fails the load.
    if (typeLine.size() != 6 || typeLine.compare(0, 5, "type=") != 0 || typeLine[5] < '1' || typeLine[5] > '5')
        return E_FAIL;
    std::ostringstream rest;
    rest << in.rdbuf();
    const std::wstring document = zv7::com::Utf8ToWide(rest.str());
    if (document.find(kParameterNamespace) == std::wstring::npos)
        return E_FAIL;
    // The members change only after every check has passed, so a failed load keeps the data set
    // held before.
    std::lock_guard<std::mutex> guard(m_lock);
    m_type = typeLine[5] - '0';
    m_document = document;
    return S_OK;
}

// Writes the layout Load expects: the header line, the type line, then the document as UTF-8.
// Without a data set it fails before touching the stream. The text is composed under the lock and
// written after it is released.
HRESULT CHartDeviceDtm::Save(IStream* stream, BOOL)
{
    if (!stream)
        return E_POINTER;
    std::string text;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_type == 0)
            return E_UNEXPECTED;
        text =
            std::string(kStreamHeader) + "\ntype=" + std::to_string(m_type) + "\n" + zv7::com::WideToUtf8(m_document);
    }
    ULONG written = 0;
    return stream->Write(text.data(), static_cast<ULONG>(text.size()), &written);
}

// Has to run before InitNew, which writes the tag kept here into the new document. The smart
// pointer holds the container until FinalRelease.
HRESULT CHartDeviceDtm::Environment(BSTR systemTag, IFrameContainer* container, VARIANT_BOOL* result)
{
    if (!systemTag || !container || !result)
        return E_INVALIDARG;
    std::lock_guard<std::mutex> guard(m_lock);
    m_tag = Text(systemTag);
    m_container = container;
    *result = VARIANT_TRUE;
    return S_OK;
}

// An unknown type is reported through result with S_OK, not as a failed call, and leaves the
// current type and document as they were.
HRESULT CHartDeviceDtm::InitNew(BSTR deviceType, VARIANT_BOOL* result)
{
    if (!deviceType || !result)
        return E_INVALIDARG;
    *result = VARIANT_FALSE;
    const long type = SubDeviceType(Text(deviceType));
    std::lock_guard<std::mutex> guard(m_lock);
    const std::wstring document = NewHartDeviceDocument(type, m_tag);
    if (document.empty())
        return S_OK;
    m_type = type;
    m_document = document;
    *result = VARIANT_TRUE;
    return S_OK;
}

// The user information is only checked for null; the answer depends solely on whether a data set
// exists.
HRESULT CHartDeviceDtm::Config(BSTR userInformation, VARIANT_BOOL* result)
{
    if (!userInformation || !result)
        return E_INVALIDARG;
    std::lock_guard<std::mutex> guard(m_lock);
    *result = m_type != 0 ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT CHartDeviceDtm::SetCommunication(IFdtCommunication*, VARIANT_BOOL* result)
{
    if (!result)
        return E_INVALIDARG;
    *result = VARIANT_TRUE;
    return S_OK;
}

// The thread works on its own copies of the container pointer and the tag, so it needs neither the
// lock nor the members. A container without IFrameEvents gets no report.
void CHartDeviceDtm::ReportLater(bool communication)
{
    std::lock_guard<std::mutex> guard(m_lock);
    CComPtr<IFrameContainer> container = m_container;
    const std::wstring tag = m_tag;
    m_reports.emplace_back([container, tag, communication] {
        CComQIPtr<IFrameEvents> events(container);
        if (!events)
            return;
        CComBSTR text(tag.c_str());
        if (communication)
            events->OnPreparedToReleaseCommunication(text);
        else
            events->OnPreparedToRelease(text);
    });
}

HRESULT CHartDeviceDtm::PrepareToRelease(VARIANT_BOOL* result)
{
    if (!result)
        return E_INVALIDARG;
    *result = VARIANT_TRUE;
    // The thread starts here, so the frame may get the report before this call has returned.
    ReportLater(false);
    return S_OK;
}

HRESULT CHartDeviceDtm::PrepareToReleaseCommunication(VARIANT_BOOL* result)
{
    if (!result)
        return E_INVALIDARG;
    *result = VARIANT_TRUE;
    ReportLater(true);
    return S_OK;
}

HRESULT CHartDeviceDtm::ReleaseCommunication(VARIANT_BOOL* result)
{
    if (!result)
        return E_INVALIDARG;
    *result = VARIANT_TRUE;
    return S_OK;
}

HRESULT CHartDeviceDtm::PrepareToDelete(VARIANT_BOOL* result)
{
    if (!result)
        return E_INVALIDARG;
    *result = VARIANT_TRUE;
    return S_OK;
}

// The language is not stored, as the stub has no texts that depend on it; result only tells
// whether the number is one of the two accepted.
HRESULT CHartDeviceDtm::SetLanguage(LONG languageId, VARIANT_BOOL* result)
{
    if (!result)
        return E_INVALIDARG;
    *result = languageId == 1031 || languageId == 1033 ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT CHartDeviceDtm::InvokeFunctionRequest(BSTR, BSTR, VARIANT_BOOL* result)
{
    if (!result)
        return E_INVALIDARG;
    *result = VARIANT_FALSE;  // the stub has no functions
    return S_OK;
}

HRESULT CHartDeviceDtm::PrivateDialogEnabled(VARIANT_BOOL, VARIANT_BOOL* result)
{
    if (!result)
        return E_INVALIDARG;
    *result = VARIANT_TRUE;
    return S_OK;
}

HRESULT CHartDeviceDtm::GetInformation(BSTR* information)
{
    if (!information)
        return E_INVALIDARG;
    const std::wstring version = L"vendor=\"ZV7\" version=\"1.0.0.0\" date=\"2026-01-01\"";
    std::wstring types;
    // The loop relies on the type numbers being consecutive. The names go into the XML unescaped,
    // so they must not contain markup characters.
    for (long type = TYPE_MASTER_SLAVE; type <= TYPE_REFUSING; ++type)
        types += L"<fdt:DtmDeviceType subDeviceType=\"" + std::to_wstring(type) +
                 L"\"><fdt:VersionInformation name=\"" + kTypeNames[type] + L"\" " + version +
                 L"/><fdt:BusCategories><fdt:BusCategory busCategory=\"036D1498-387B-11D4-86E1-00E0987270B9\" "
                 L"busCategoryName=\"HART\"><fdt:CommunicationTypeEntry communicationType=\"required\"/>"
                 L"</fdt:BusCategory></fdt:BusCategories></fdt:DtmDeviceType>";
    return Out(L"<FDT xmlns=\"x-schema:DTMInformationSchema.xml\" xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\">"
               L"<DtmInfo><FDTVersion major=\"1\" minor=\"2\"/>"
               L"<fdt:VersionInformation name=\"ZV7 test HART device DTM\" " +
                   version + L"/><DtmDeviceTypes>" + types + L"</DtmDeviceTypes></DtmInfo></FDT>",
               information);
}

// The path is only checked for null; whatever it names, the whole document is returned.
HRESULT CHartDeviceDtm::GetParameters(BSTR parameterPath, BSTR* parameters)
{
    if (!parameterPath || !parameters)
        return E_INVALIDARG;
    *parameters = nullptr;
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_type == 0)
        return E_FAIL;
    return Out(m_document, parameters);
}

HRESULT CHartDeviceDtm::SetParameters(BSTR parameterPath, BSTR parameters, VARIANT_BOOL* result)
{
    if (!parameterPath || !parameters || !result)
        return E_INVALIDARG;
    *result = VARIANT_FALSE;
    const std::wstring document = Text(parameters);
    CComPtr<IFrameContainer> container;
    std::wstring tag;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // The refusing type answers as a device that keeps its own settings.
        if (m_type == 0 || m_type == TYPE_REFUSING || document.find(kParameterNamespace) == std::wstring::npos)
            return S_OK;
        m_document = document;
        container = m_container;
        tag = m_tag;
    }
    *result = VARIANT_TRUE;
    // The frame keeps the new document with the project, as it keeps any
    // changed data set it is asked to save.
    if (container) {
        // The lock is released by now because a frame may answer by calling Save on this object,
        // which takes the same non-recursive mutex and would deadlock. The frame's answer does not
        // alter the result.
        VARIANT_BOOL saved = VARIANT_FALSE;
        container->SaveRequest(CComBSTR(tag.c_str()), &saved);
    }
    return S_OK;
}

}  // namespace zv7::hartdevice
