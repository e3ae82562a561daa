/*
 * Runs a DTM as a small state machine that a frame drives through COM calls. A new data set goes
 * through InitNew, Environment, the second InitNew and Config; a stored one goes through Load,
 * Environment and Config; SetCommunication then connects it. Refused steps mostly answer S_OK with
 * a false result. Long work runs on threads that hold the shared state, not the object, and report
 * back through the container's IFrameEvents. The state, counters, flags and container are guarded
 * by the one shared lock, so helpers that take it must be called without it.
 */
#include "frame/tests/testdtm/CTestDtm.h"

#include <chrono>
#include <sstream>

#include "frame/tests/testdtm/CTestChannel.h"
#include "frame/tests/testdtm/CTestChannelCollection.h"
#include "frame/tests/testdtm/TestDtmIds.h"
#include "frame/tests/testdtm/TestDtmStationFunctions.h"
#include "platform/com/CComBSTR.h"
#include "platform/com/Utf8.h"
#include "platform/fdt/IFrameAuditTrail.h"
#include "platform/fdt/IFrameEvents.h"
#include "platform/fdt/IFrameTopology.h"

namespace zv7::frametest {

namespace {

// The numeric order matters, because many methods test a range. Released (5) and deleting (6) lie
// below configured (7), so a test for less than kConfigured refuses a finished DTM as well as one
// not yet configured. Tests against kEnvironment or kTypeSet still let both through.
constexpr int kCreated = 0, kNew = 1, kLoaded = 2, kEnvironment = 3, kTypeSet = 4, kReleased = 5, kDeleting = 6,
              kConfigured = 7, kCommunication = 8;
// Load compares the first line with this text exactly, so changing it makes data sets saved
// earlier unloadable.
constexpr const char* kStreamHeader = "ZV7TESTDTM 1";

// Takes the length from the BSTR itself, so embedded null characters survive; a null BSTR, which
// is a valid empty string in COM, becomes an empty string.
std::wstring Text(BSTR text)
{
    return text ? std::wstring(text, SysStringLen(text)) : std::wstring();
}

// Hands the caller a new BSTR that it must free. Empty text still yields an allocated string, so a
// null result means that memory ran out.
HRESULT Out(const std::wstring& text, BSTR* out)
{
    *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

// An attribute (any prefix) of the first element of that local name, read
// from the text: the test DTM keeps to the frame's interfaces and needs no
// XML library of its own for the few values it reads.
std::wstring FindAttribute(const std::wstring& document, const wchar_t* element, const wchar_t* attribute)
{
    // Only the first element with the local name counts: if it lacks the attribute, the result is
    // empty even when a later one has it. A missing element, a missing attribute and an empty
    // value look the same to the caller. Entities in the value are returned undecoded.
    const std::wstring name(element);
    for (std::size_t at = document.find(L'<'); at != std::wstring::npos; at = document.find(L'<', at + 1)) {
        // For a closing tag the slash ends the name at once, so the name is empty and does not
        // match.
        std::size_t end = document.find_first_of(L" \t\r\n/>", at + 1);
        if (end == std::wstring::npos)
            return {};
        std::wstring qualified = document.substr(at + 1, end - at - 1);
        const auto colon = qualified.find(L':');
        if ((colon == std::wstring::npos ? qualified : qualified.substr(colon + 1)) != name)
            continue;
        // The tag is cut at the first closing bracket, so the elements read here must not carry
        // that character inside an attribute value.
        const std::size_t close = document.find(L'>', at);
        const std::wstring tag = document.substr(at, close == std::wstring::npos ? std::wstring::npos : close - at);
        for (std::size_t pos = tag.find(L'='); pos != std::wstring::npos; pos = tag.find(L'=', pos + 1)) {
            // Searching back from the equals sign to a blank or colon drops the prefix:
            // func:functionId="6" is compared as functionId. Blanks around the equals sign are not
            // accepted.
            std::size_t start = tag.find_last_of(L" \t\r\n:", pos);
            if (start == std::wstring::npos || tag.substr(start + 1, pos - start - 1) != attribute)
                continue;
            if (pos + 1 >= tag.size() || (tag[pos + 1] != L'"' && tag[pos + 1] != L'\''))
                continue;
            // The value ends at the same kind of quote that opened it, so the other kind may
            // appear inside.
            const std::size_t stop = tag.find(tag[pos + 1], pos + 2);
            if (stop == std::wstring::npos)
                return {};
            return tag.substr(pos + 2, stop - pos - 2);
        }
        return {};
    }
    return {};
}

std::wstring FunctionCall(long id)
{
    return L"<FDT xmlns=\"x-schema:DTMFunctionCallSchema.xml\" xmlns:func=\"x-schema:DTMFunctionsSchema.xml\">"
           L"<FDTFunctionCall func:functionId=\"" +
           std::to_wstring(id) + L"\"/></FDT>";
}

struct FunctionEntry {
    long id;
    const wchar_t* label;
};
// InvokeFunctionRequest refuses an id that is not listed here, and RunFunction needs a case for
// each one, so a new function goes into both. GetFunctions puts the labels into XML attributes
// unescaped; they must stay free of markup characters and double quotes.
constexpr FunctionEntry kFunctions[] = {
    {1, L"Request a save"},
    {2, L"Lock and unlock"},
    {3, L"Audit entry"},
    {4, L"Error messages"},
    {5, L"Progress"},
    {6, L"Print"},
    {7, L"Topology"},
    {8, L"Ask to continue"},
    {10, L"Fail"},
    {11, L"Never end"},
    {12, L"Fail the next save"},
    {13, L"Hang the next release"},
    {14, L"Station identity"},
    {15, L"Save to a file"},
};

// Reports to the frame a moment later from a thread of the DTM, as the
// station's DTMs report the end of long operations.
template <class Report>
void ReportLater(const std::shared_ptr<TestDtmShared>& shared, Report report)
{
    // The thread keeps the shared state alive through its own pointer, so a report does not depend
    // on the DTM object still existing.
    shared->Start([shared, report] {
        std::this_thread::sleep_for(std::chrono::milliseconds(kReportDelayMs));
        // The container is fetched after the delay, not before: if it has been given back
        // meanwhile, the report is dropped.
        CComQIPtr<IFrameEvents> events(shared->Container());
        if (!events)
            return;
        CComBSTR tag(shared->Tag().c_str());
        report(events, tag);
    });
}

}  // namespace

std::wstring XmlEscape(const std::wstring& text)
{
    // Works in one pass over the input, so the ampersands it inserts are not escaped again.
    // Apostrophes stay as they are, which is why the documents here put attribute values in double
    // quotes.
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

CTestDtm::CTestDtm() : m_shared(std::make_shared<TestDtmShared>()) { }

void CTestDtm::FinalRelease()
{
    // The threads come first, since they still reach the container through the shared state; only
    // then are the references dropped.
    m_shared->JoinAll();
    m_channels.Release();
    m_communication.Release();
    m_shared->communication.Release();
    std::lock_guard<std::mutex> guard(m_shared->lock);
    m_shared->container.Release();
}

int CTestDtm::State()
{
    // The answer is a snapshot that another thread may outdate at once. Methods that must test the
    // state and change data together take the lock themselves instead of calling this.
    std::lock_guard<std::mutex> guard(m_shared->lock);
    return m_state;
}

bool CTestDtm::Move(std::initializer_list<int> from, int to)
{
    // Test and change happen under one lock, so of two callers competing for the same step only
    // one gets true. On false the state is untouched.
    std::lock_guard<std::mutex> guard(m_shared->lock);
    for (int state : from)
        if (state == m_state) {
            m_state = to;
            return true;
        }
    return false;
}

void CTestDtm::MakeChannels()
{
    // Called after each step that can settle the type: Environment for a loaded data set, the
    // second InitNew for a new one. A second call keeps the existing collection, and a device gets
    // none.
    if (m_channels)
        return;
    long type = 0;
    {
        // The type is copied out in a short block, so the lock is not held while the channels are
        // built.
        std::lock_guard<std::mutex> guard(m_shared->lock);
        type = m_shared->type;
    }
    if (type != kGatewayType)
        return;
    auto* collection = new CTestChannelCollection();
    // The interface pointer owns the collection from here on, while the plain pointer is kept for
    // Add, which takes each channel with its name.
    CComPtr<IFdtChannelCollection> hold(collection);
    for (std::size_t port = 0; port < kPortCount; ++port) {
        auto* channel = new CTestChannel();
        CComPtr<IFdtChannel> held(channel);
        channel->SetContext(m_shared, port);
        collection->Add(held, CTestChannel::PortName(port));
    }
    // Published only when all ports are in, so GetChannels cannot hand out a half-filled
    // collection.
    m_channels = hold;
}

// --- IPersistStreamInit ----------------------------------------------------------------

HRESULT CTestDtm::GetClassID(CLSID* clsid)
{
    if (!clsid)
        return E_POINTER;
    *clsid = CLSID_FrameTestDtm;
    return S_OK;
}

HRESULT CTestDtm::InitNew()
{
    // A data set starts either here or in Load, not both: each accepts only the created state.
    return Move({kCreated}, kNew) ? S_OK : E_UNEXPECTED;
}

HRESULT CTestDtm::Load(IStream* stream)
{
    if (!stream)
        return E_POINTER;
    if (State() != kCreated)
        return E_UNEXPECTED;
    // Everything is parsed into locals and stored in one step at the end, so a failed Load leaves
    // the object in the created state with its old values.
    std::string bytes;
    char buffer[4096];
    for (;;) {
        // The stream may deliver less than asked for; only a read of zero bytes counts as its end.
        ULONG read = 0;
        if (FAILED(stream->Read(buffer, sizeof buffer, &read)))
            return E_FAIL;
        if (read == 0)
            break;
        bytes.append(buffer, read);
        // Bounds the memory a wrong stream can take: more than 1,048,576 bytes is refused.
        if (bytes.size() > (1u << 20))
            return E_FAIL;
    }
    std::istringstream in(bytes);
    std::string line;
    if (!std::getline(in, line) || line != kStreamHeader)
        return E_FAIL;
    // The start values make two keys mandatory: without a type line the type stays 0 and without a
    // changes line the counter stays -1, and both are refused below. A missing childChanges just
    // counts as 0.
    long type = 0, changes = -1, childChanges = 0;
    std::array<std::wstring, kPortCount> children;
    while (std::getline(in, line)) {
        // The first equals sign splits the line, so a child's tag may contain more of them. A line
        // without one, even a blank line, fails the whole load.
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            return E_FAIL;
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        // The number conversion throws on text without digits and on overflow; no exception may
        // leave a COM method, so it becomes a failure code. An unknown key is refused too. For a
        // child, child2 fills index 1, and the digit must lie within the port count.
        try {
            if (key == "type")
                type = std::stol(value);
            else if (key == "changes")
                changes = std::stol(value);
            else if (key == "childChanges")
                childChanges = std::stol(value);
            else if (key.size() == 6 && key.compare(0, 5, "child") == 0 && key[5] >= '1' &&
                     key[5] < static_cast<char>('1' + kPortCount))
                children[static_cast<std::size_t>(key[5] - '1')] = zv7::com::Utf8ToWide(value);
            else
                return E_FAIL;
        } catch (...) {
            return E_FAIL;
        }
    }
    if ((type != kGatewayType && type != kDeviceType) || changes < 0)
        return E_FAIL;
    {
        std::lock_guard<std::mutex> guard(m_shared->lock);
        m_shared->type = type;
        m_shared->changes = changes;
        m_shared->childChanges = childChanges;
        m_shared->children = children;
        m_state = kLoaded;
    }
    return S_OK;
}

HRESULT CTestDtm::Save(IStream* stream, BOOL)
{
    if (!stream)
        return E_POINTER;
    std::string text;
    {
        // The text is built under the lock so that the counters and children belong together, and
        // written after it, so a slow stream does not hold up the other threads.
        std::lock_guard<std::mutex> guard(m_shared->lock);
        if (m_state == kReleased)
            return S_OK;  // a released data set writes nothing
        if (m_state < kConfigured)
            return E_UNEXPECTED;
        // Armed by function 12 and cleared when used: exactly one save fails and the next one
        // works again. A save refused for its state does not use it up.
        if (m_shared->failNextSave) {
            m_shared->failNextSave = false;
            return E_FAIL;
        }
        text = std::string(kStreamHeader) + "\ntype=" + std::to_string(m_shared->type) +
               "\nchanges=" + std::to_string(m_shared->changes) +
               "\nchildChanges=" + std::to_string(m_shared->childChanges) + "\n";
        // Ports without a child are left out; Load leaves their entries empty, so the round trip
        // keeps them.
        for (std::size_t port = 0; port < kPortCount; ++port)
            if (!m_shared->children[port].empty())
                text +=
                    "child" + std::to_string(port + 1) + "=" + zv7::com::WideToUtf8(m_shared->children[port]) + "\n";
    }
    ULONG written = 0;
    return stream->Write(text.data(), static_cast<ULONG>(text.size()), &written);
}

// --- IDtm ----------------------------------------------------------------------------------

HRESULT CTestDtm::Environment(BSTR systemTag, IFrameContainer* container, VARIANT_BOOL* result)
{
    if (!systemTag || !container || !result)
        return E_INVALIDARG;
    *result = VARIANT_FALSE;
    {
        std::lock_guard<std::mutex> guard(m_shared->lock);
        if (m_state != kNew && m_state != kLoaded)
            return S_OK;
        // A new data set still needs its type from the second InitNew, while a loaded one brought
        // it along and skips that step.
        m_state = m_state == kNew ? kEnvironment : kTypeSet;
        m_shared->tag = Text(systemTag);
        m_shared->container = container;
    }
    // Called after the block has ended because it takes the same lock, which is not recursive. For
    // a new data set the type is still unset here and no channels result.
    MakeChannels();
    *result = VARIANT_TRUE;
    return S_OK;
}

HRESULT CTestDtm::InitNew(BSTR deviceType, VARIANT_BOOL* result)
{
    if (!deviceType || !result)
        return E_INVALIDARG;
    *result = VARIANT_FALSE;
    // The values 1 and 2 are the subDeviceType numbers that GetInformation lists; anything else,
    // or a document without the attribute, gives 0 and is refused with the state unchanged.
    const std::wstring sub = FindAttribute(Text(deviceType), L"DtmDeviceType", L"subDeviceType");
    const long type = sub == L"1" ? kGatewayType : sub == L"2" ? kDeviceType : 0;
    if (!type)
        return S_OK;
    {
        std::lock_guard<std::mutex> guard(m_shared->lock);
        if (m_state != kEnvironment)
            return S_OK;
        m_shared->type = type;
        m_state = kTypeSet;
    }
    MakeChannels();
    *result = VARIANT_TRUE;
    return S_OK;
}

HRESULT CTestDtm::Config(BSTR userInformation, VARIANT_BOOL* result)
{
    // The user information must be present but is not read. This step opens most of the interface:
    // saving, functions and parameters need the configured state.
    if (!userInformation || !result)
        return E_INVALIDARG;
    *result = Move({kTypeSet}, kConfigured) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT CTestDtm::SetCommunication(IFdtCommunication* communication, VARIANT_BOOL* result)
{
    if (!result)
        return E_INVALIDARG;
    *result = VARIANT_FALSE;
    {
        std::lock_guard<std::mutex> guard(m_shared->lock);
        // The device reaches its station only through its parent's channel.
        if (m_state != kConfigured || (m_shared->type == kDeviceType && !communication))
            return S_OK;
        // The reference is kept twice: in the shared state, where threads can reach it, and in the
        // object. ReleaseCommunication has to drop both.
        m_state = kCommunication;
        m_shared->communication = communication;
    }
    m_communication = communication;
    *result = VARIANT_TRUE;
    return S_OK;
}

HRESULT CTestDtm::PrepareToRelease(VARIANT_BOOL* result)
{
    if (!result)
        return E_INVALIDARG;
    *result = VARIANT_FALSE;
    // Any state but released is accepted, so this works without a prior ReleaseCommunication; a
    // second call gets false.
    bool hang = false;
    {
        std::lock_guard<std::mutex> guard(m_shared->lock);
        if (m_state == kReleased)
            return S_OK;
        m_state = kReleased;
        hang = m_shared->hangNextRelease;
        m_shared->hangNextRelease = false;
        // Set under the lock and announced after it, this ends the wait of function 11, which
        // would otherwise keep its thread for good.
        m_shared->stop = true;
    }
    m_shared->stopped.notify_all();
    *result = VARIANT_TRUE;
    // After function 13 the frame is told true, yet OnPreparedToRelease does not follow, so its
    // handling of a DTM that hangs can be tested. The container is also kept then, until
    // FinalRelease.
    if (hang)
        return S_OK;
    std::weak_ptr<TestDtmShared> weak = m_shared;
    // The frame is told first and the container dropped afterwards; the call itself runs on the
    // reference ReportLater holds. From then on threads find no container and end without
    // reporting.
    ReportLater(m_shared, [weak](IFrameEvents* events, BSTR tag) {
        events->OnPreparedToRelease(tag);
        // Released: the container is given back.
        if (auto shared = weak.lock()) {
            std::lock_guard<std::mutex> guard(shared->lock);
            shared->container.Release();
        }
    });
    return S_OK;
}

HRESULT CTestDtm::PrepareToReleaseCommunication(VARIANT_BOOL* result)
{
    if (!result)
        return E_INVALIDARG;
    *result = VARIANT_FALSE;
    // This only announces; the state stays connected until the frame calls ReleaseCommunication.
    if (State() != kCommunication)
        return S_OK;
    ReportLater(m_shared, [](IFrameEvents* events, BSTR tag) { events->OnPreparedToReleaseCommunication(tag); });
    *result = VARIANT_TRUE;
    return S_OK;
}

HRESULT CTestDtm::ReleaseCommunication(VARIANT_BOOL* result)
{
    if (!result)
        return E_INVALIDARG;
    *result = Move({kCommunication}, kConfigured) ? VARIANT_TRUE : VARIANT_FALSE;
    if (*result) {
        // The move back to configured comes first, so only the caller that made it releases the
        // references, and SetCommunication can connect again later.
        m_communication.Release();
        std::lock_guard<std::mutex> guard(m_shared->lock);
        m_shared->communication.Release();
    }
    return S_OK;
}

HRESULT CTestDtm::PrepareToDelete(VARIANT_BOOL* result)
{
    // A connected DTM is refused: the frame must release the communication first. Afterwards the
    // state lies below configured, so saving and functions are refused as well.
    if (!result)
        return E_INVALIDARG;
    *result = Move({kConfigured}, kDeleting) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT CTestDtm::SetLanguage(LONG languageId, VARIANT_BOOL* result)
{
    if (!result)
        return E_INVALIDARG;
    *result = VARIANT_FALSE;
    // The two accepted ids are fixed, and the language is not stored: the labels stay the same,
    // and only the exchange with the frame is tested.
    const int state = State();
    if ((languageId != 1031 && languageId != 1033) || state < kConfigured)
        return S_OK;
    // The function texts change with the language: the frame must agree.
    CComQIPtr<IFrameEvents> events(m_shared->Container());
    CComBSTR tag(m_shared->Tag().c_str());
    if (events && events->OnFunctionChanged(tag) == S_OK)
        *result = VARIANT_TRUE;
    return S_OK;
}

HRESULT CTestDtm::GetFunctions(BSTR, BSTR* functions)
{
    if (!functions)
        return E_INVALIDARG;
    *functions = nullptr;
    // Too early is not an error here: the answer is S_OK with a null string. The operation phase
    // is ignored, so the list is the same in all phases.
    if (State() < kConfigured)
        return S_OK;
    std::wstring text = L"<FDT xmlns=\"x-schema:DTMFunctionsSchema.xml\" xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\">"
                        L"<Functions label=\"Test functions\">";
    for (const FunctionEntry& f : kFunctions)
        text += L"<Function label=\"" + std::wstring(f.label) + L"\" functionId=\"" + std::to_wstring(f.id) + L"\"/>";
    text += L"</Functions></FDT>";
    return Out(text, functions);
}

HRESULT CTestDtm::InvokeFunctionRequest(BSTR invokeId, BSTR functionCall, VARIANT_BOOL* result)
{
    if (!invokeId || !functionCall || !result)
        return E_INVALIDARG;
    *result = VARIANT_FALSE;
    const int state = State();
    if (state < kConfigured)
        return S_OK;
    // True means only that the function was started; its outcome arrives later through
    // OnInvokedFunctionFinished with the same invoke id.
    long id = 0;
    try {
        // An empty or non-numeric id makes the conversion throw, which ends as an ordinary
        // refusal.
        id = std::stol(FindAttribute(Text(functionCall), L"FDTFunctionCall", L"functionId"));
    } catch (...) {
        return S_OK;
    }
    bool known = false;
    for (const FunctionEntry& f : kFunctions)
        known = known || f.id == id;
    if (!known)
        return S_OK;
    // Copied because the BSTR belongs to the caller and may be gone when the thread reads it.
    const std::wstring invoke = Text(invokeId);
    std::shared_ptr<TestDtmShared> shared = m_shared;
    m_shared->Start([shared, id, invoke] {
        // RunFunction is static and gets the shared state, so the thread does not touch the
        // object.
        const bool success = RunFunction(shared, id);
        if (id == 11)
            return;  // never reports
        // Fetched again rather than reused, as the container may have been given back while the
        // function ran.
        CComQIPtr<IFrameEvents> events(shared->Container());
        if (!events)
            return;
        CComBSTR invokeText(invoke.c_str());
        events->OnInvokedFunctionFinished(invokeText, success ? VARIANT_TRUE : VARIANT_FALSE);
    });
    *result = VARIANT_TRUE;
    return S_OK;
}

bool CTestDtm::RunFunction(const std::shared_ptr<TestDtmShared>& shared, long id)
{
    // Runs on a worker thread. Where a case needs shared data it takes the lock briefly and lets
    // go before calling the frame, because the frame may call back into methods that take the same
    // lock.
    CComPtr<IFrameContainer> container = shared->Container();
    if (!container)
        return false;
    CComBSTR tag(shared->Tag().c_str());
    CComQIPtr<IFrameEvents> events(container);
    switch (id) {
    case 1: {  // a change the frame grants: counted, then reported
        VARIANT_BOOL granted = VARIANT_FALSE;
        if (container->SaveRequest(tag, &granted) != S_OK || granted != VARIANT_TRUE)
            return false;
        {
            // The change counts from the grant on, even if the frame then rejects the report. The
            // lock ends before OnParameterChanged, so a save made during that call can write the
            // new counter.
            std::lock_guard<std::mutex> guard(shared->lock);
            ++shared->changes;
        }
        CComBSTR empty(L"");
        return events && events->OnParameterChanged(tag, empty) == S_OK;
    }
    case 2: {
        VARIANT_BOOL locked = VARIANT_FALSE, unlocked = VARIANT_FALSE;
        container->LockDataSet(tag, &locked);
        if (locked != VARIANT_TRUE)
            return false;
        container->UnlockDataSet(tag, &unlocked);
        return unlocked == VARIANT_TRUE;
    }
    case 3: {
        CComQIPtr<IFrameAuditTrail> audit(container);
        if (!audit)
            return false;
        VARIANT_BOOL begun = VARIANT_FALSE, ended = VARIANT_FALSE;
        const HRESULT begin = audit->Begin(tag, &begun);
        // A frame without an audit trail passes: there is nothing to test, and End must not
        // follow.
        if (begin == E_NOTIMPL)
            return true;
        if (begun != VARIANT_TRUE)
            return false;
        CComBSTR document(
            (L"<FDT xmlns=\"x-schema:DTMAuditTrailSchema.xml\" xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\">"
             L"<AuditTrailEvent><AuditTrailFunctionEvent fdt:display=\"Test function carried out on " +
             XmlEscape(shared->Tag()) + L"\"/></AuditTrailEvent></FDT>")
                .c_str());
        const HRESULT added = audit->AddEvent(tag, document);
        // End is called even when the entry was refused, so an audit that was begun does not stay
        // open.
        audit->End(tag, &ended);
        return added == S_OK && ended == VARIANT_TRUE;
    }
    case 4: {  // messages from short-lived threads, in any order
        // Each thread gets its own copy of the tag and number, and all are joined before the
        // function reports its end. The frame's answers are not judged.
        std::vector<std::thread> threads;
        for (int n = 1; n <= 3; ++n)
            threads.emplace_back([events, tag = shared->Tag(), n] {
                CComBSTR t(tag.c_str()), text((L"Test message " + std::to_wstring(n)).c_str());
                events->OnErrorMessage(t, text);
            });
        for (std::thread& thread : threads)
            thread.join();
        return true;
    }
    case 5: {
        CComBSTR title(L"Test progress");
        // The call stands before the && so that a refused step does not skip the later ones: all
        // four reach the frame, and one failure makes the result false.
        bool good = events->OnProgress(tag, title, 0, -1) == S_OK;
        good = events->OnProgress(tag, title, 50, -1) == S_OK && good;
        good = events->OnProgress(tag, title, 100, -1) == S_OK && good;
        return events->OnProgress(tag, title, 100, 0) == S_OK && good;
    }
    case 6: {
        CComBSTR call(FunctionCall(6).c_str());
        return events->OnPrint(tag, call) == S_OK;
    }
    case 7: {  // parents and children, each lent and given back
        CComQIPtr<IFrameTopology> topology(container);
        if (!topology)
            return false;
        std::vector<std::wstring> related;
        CComBSTR parents;
        if (topology->GetParentNodes(tag, &parents) != S_OK)
            return false;
        // No parent is a valid answer and adds nothing to the list.
        const std::wstring parent = FindAttribute(Text(parents), L"DtmPrimaryParentSystemTag", L"systemTag");
        if (!parent.empty())
            related.push_back(parent);
        long type = 0;
        {
            std::lock_guard<std::mutex> guard(shared->lock);
            type = shared->type;
        }
        if (type == kGatewayType)
            for (std::size_t port = 0; port < kPortCount; ++port) {
                // A port is addressed as the node's own tag, a slash and the port name. Only the
                // first child in the answer is taken.
                CComBSTR path((shared->Tag() + L"/" + CTestChannel::PortName(port)).c_str()), children;
                if (topology->GetChildNodes(tag, path, &children) != S_OK)
                    return false;
                const std::wstring child = FindAttribute(Text(children), L"DtmSystemTag", L"systemTag");
                if (!child.empty())
                    related.push_back(child);
            }
        for (const std::wstring& other : related) {
            CComBSTR otherTag(other.c_str());
            CComPtr<IUnknown> dtm;
            if (topology->GetDtmForSystemTag(otherTag, &dtm) != S_OK || !dtm)
                return false;
            // Each node obtained is given back before the next is asked for, so at most one is on
            // loan at a time.
            VARIANT_BOOL back = VARIANT_FALSE;
            if (topology->ReleaseDtmForSystemTag(otherTag, &back) != S_OK || back != VARIANT_TRUE)
                return false;
        }
        return true;
    }
    case 8: return AskToContinue(shared);
    case 10: return false;
    case 11: {
        std::unique_lock<std::mutex> guard(shared->lock);
        // The wait frees the lock while it sleeps, so the rest of the DTM keeps working. It
        // returns at once if the release has already begun.
        shared->stopped.wait(guard, [&] { return shared->stop; });
        return false;
    }
    case 12: {
        std::lock_guard<std::mutex> guard(shared->lock);
        // Only arms the flag: this function itself succeeds, and the failure appears in the next
        // Save.
        shared->failNextSave = true;
        return true;
    }
    case 13: {
        std::lock_guard<std::mutex> guard(shared->lock);
        // Likewise only armed here; PrepareToRelease uses and clears it.
        shared->hangNextRelease = true;
        return true;
    }
    case 14: return ExchangeWithStation(shared);
    case 15: return SaveTagToChosenFile(shared);
    default: return false;
    }
}

HRESULT CTestDtm::PrivateDialogEnabled(VARIANT_BOOL, VARIANT_BOOL* result)
{
    if (!result)
        return E_INVALIDARG;
    *result = VARIANT_TRUE;
    return S_OK;
}

// --- information, channels, parameters -----------------------------------------------------

HRESULT CTestDtm::GetInformation(BSTR* information)
{
    if (!information)
        return E_INVALIDARG;
    *information = nullptr;
    // Allowed before a type is chosen, since the frame needs this list to choose one for the
    // second InitNew.
    if (State() < kEnvironment)
        return S_OK;
    const std::wstring version = L"vendor=\"ZV7\" version=\"1.0.0.0\" date=\"2026-01-01\"";
    return Out(L"<FDT xmlns=\"x-schema:DTMInformationSchema.xml\" xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\">"
               L"<DtmInfo><FDTVersion major=\"1\" minor=\"2\"/>"
               L"<fdt:VersionInformation name=\"ZV7 frame test DTM\" " +
                   version +
                   L"/><DtmDeviceTypes>"
                   L"<fdt:DtmDeviceType subDeviceType=\"1\"><fdt:VersionInformation name=\"Test gateway\" " +
                   version +
                   L"/></fdt:DtmDeviceType>"
                   L"<fdt:DtmDeviceType subDeviceType=\"2\"><fdt:VersionInformation name=\"Test device\" " +
                   version +
                   L"/></fdt:DtmDeviceType>"
                   L"</DtmDeviceTypes></DtmInfo></FDT>",
               information);
}

HRESULT CTestDtm::GetChannels(IFdtChannelCollection** channels)
{
    if (!channels)
        return E_INVALIDARG;
    *channels = nullptr;
    const int state = State();
    // A device has no collection, so it answers with a failure and not with an empty one. On
    // success the caller receives its own reference.
    if (state < kTypeSet || !m_channels)
        return E_FAIL;
    *channels = m_channels;
    (*channels)->AddRef();
    return S_OK;
}

HRESULT CTestDtm::GetParameters(BSTR parameterPath, BSTR* parameters)
{
    if (!parameterPath || !parameters)
        return E_INVALIDARG;
    *parameters = nullptr;
    if (State() < kConfigured)
        return E_FAIL;
    // The values are copied in one locked step, so the document shows them as they stood at one
    // moment.
    std::wstring tag;
    long type = 0, changes = 0, childChanges = 0;
    {
        std::lock_guard<std::mutex> guard(m_shared->lock);
        tag = m_shared->tag;
        type = m_shared->type;
        changes = m_shared->changes;
        childChanges = m_shared->childChanges;
    }
    // Compare reads this layout back as text, looking for the name and then the next string
    // attribute. Changing either here breaks the comparison.
    auto variable = [](const wchar_t* name, long value) {
        return std::wstring(L"<fdt:DtmVariable name=\"") + name + L"\"><fdt:Value><fdt:Display string=\"" +
               std::to_wstring(value) + L"\"/></fdt:Value></fdt:DtmVariable>";
    };
    return Out(L"<FDT xmlns=\"x-schema:DTMParameterSchema.xml\" xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\" "
               L"fdt:storageState=\"persistent\" fdt:dataSetState=\"allDataLoaded\">"
               L"<DtmDevice fdt:tag=\"" +
                   XmlEscape(tag) + L"\"><ExportedVariables><fdt:DtmVariables name=\"Test\">" +
                   variable(L"type", type) + variable(L"changes", changes) + variable(L"childChanges", childChanges) +
                   L"</fdt:DtmVariables></ExportedVariables></DtmDevice></FDT>",
               parameters);
}

HRESULT CTestDtm::SetParameters(BSTR parameterPath, BSTR parameters, VARIANT_BOOL* result)
{
    if (!parameterPath || !parameters || !result)
        return E_INVALIDARG;
    *result = VARIANT_FALSE;  // the test data set is changed by its functions only
    return S_OK;
}

HRESULT CTestDtm::OnChildParameterChanged(BSTR childSystemTag)
{
    if (!childSystemTag)
        return E_INVALIDARG;
    std::lock_guard<std::mutex> guard(m_shared->lock);
    // Not tied to a state. A tag listed under two ports counts twice, and one that matches no port
    // is ignored without an error.
    for (const std::wstring& child : m_shared->children)
        if (child == Text(childSystemTag))
            ++m_shared->childChanges;
    return S_OK;
}

HRESULT CTestDtm::Reserved4(BSTR, BSTR, VARIANT_BOOL* result)
{
    if (!result)
        return E_POINTER;
    *result = VARIANT_FALSE;
    return S_OK;
}

HRESULT CTestDtm::GetDocumentation(BSTR functionCall, BSTR* documentation)
{
    if (!functionCall || !documentation)
        return E_INVALIDARG;
    *documentation = nullptr;
    if (State() < kConfigured)
        return E_FAIL;
    long changes = 0;
    {
        std::lock_guard<std::mutex> guard(m_shared->lock);
        changes = m_shared->changes;
    }
    return Out(L"<FDT xmlns=\"x-schema:DTMDocumentationSchema.xml\" xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\" "
               L"title=\"Test data set\"><fdt:VersionInformation name=\"ZV7 frame test DTM\"/>"
               L"<DocumentVariables fdt:name=\"Test\"><DocumentVariable fdt:name=\"changes\" fdt:display=\"" +
                   std::to_wstring(changes) + L"\"/></DocumentVariables></FDT>",
               documentation);
}

HRESULT CTestDtm::GetActiveXGuid(BSTR functionCall, BSTR* classId)
{
    if (!functionCall || !classId)
        return E_INVALIDARG;
    // An empty string with S_OK tells the frame that there is no class id; the stub control is
    // offered by program id only.
    return Out(L"", classId);
}

HRESULT CTestDtm::GetActiveXProgId(BSTR functionCall, BSTR* progId)
{
    if (!functionCall || !progId)
        return E_INVALIDARG;
    // Functions 9001 and 9002 have the frame's stub user interface.
    const std::wstring call(functionCall, SysStringLen(functionCall));
    // The quotes belong to the search, so 19001 does not match 9001. Neither id is in the function
    // table, so InvokeFunctionRequest refuses both.
    for (const wchar_t* id : {L"\"9001\"", L"\"9002\""})
        if (call.find(id) != std::wstring::npos)
            return Out(L"ZV7Test.StubControl", progId);
    return Out(L"", progId);
}

// --- transfers ----------------------------------------------------------------------------------

HRESULT CTestDtm::CancelAction(BSTR, VARIANT_BOOL* result)
{
    if (!result)
        return E_FAIL;
    *result = VARIANT_FALSE;
    return S_OK;
}

HRESULT CTestDtm::Verify(VARIANT_BOOL* result)
{
    // Checks the state only; the data set's values are not examined.
    if (!result)
        return E_POINTER;
    *result = State() >= kConfigured ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT CTestDtm::InitCompare(BSTR systemTag, VARIANT_BOOL* result)
{
    if (!systemTag || !result)
        return E_INVALIDARG;
    *result = VARIANT_FALSE;
    // One comparison at a time: while a partner is held, a second call gets false and leaves the
    // first in place.
    if (State() < kConfigured || m_partner)
        return S_OK;
    CComQIPtr<IFrameTopology> topology(m_shared->Container());
    IUnknown* partner = nullptr;
    if (!topology || topology->GetDtmForSystemTag(systemTag, &partner) != S_OK || !partner)
        return S_OK;
    // Attach takes over the reference the frame returned without adding another. The tag is kept
    // because ReleaseCompare must name the node to give it back.
    m_partner.Attach(partner);
    m_partnerTag = Text(systemTag);
    *result = VARIANT_TRUE;
    return S_OK;
}

HRESULT CTestDtm::Compare(VARIANT_BOOL* result)
{
    if (!result)
        return E_INVALIDARG;
    *result = VARIANT_FALSE;
    // Without a partner, or with one that offers no IDtmParameter, the query yields null and the
    // call fails.
    CComQIPtr<IDtmParameter> partner(m_partner);
    if (!partner)
        return E_FAIL;
    CComBSTR path(L"FDT"), own, other;
    if (GetParameters(path, &own) != S_OK || partner->GetParameters(path, &other) != S_OK)
        return E_FAIL;
    // The tag and the children's changes are the node's, not its data set's.
    auto value = [](const std::wstring& document, const std::wstring& name) {
        // With name="changes" followed by string="3" the result is 3; the 8 added is the length of
        // string=" up to and including the quote. The quote before the name keeps childChanges
        // from matching changes.
        const std::size_t at = document.find(L"name=\"" + name + L"\"");
        const std::size_t display = document.find(L"string=\"", at);
        return at == std::wstring::npos || display == std::wstring::npos
                   ? std::wstring()
                   : document.substr(display + 8, document.find(L'"', display + 8) - display - 8);
    };
    // Values are compared as text. An empty one counts as unequal, so two documents that both lack
    // a value do not pass as the same.
    bool equal = true;
    for (const wchar_t* name : {L"type", L"changes"})
        equal = equal && value(Text(own), name) == value(Text(other), name) && !value(Text(own), name).empty();
    *result = equal ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT CTestDtm::ReleaseCompare(VARIANT_BOOL* result)
{
    if (!result)
        return E_INVALIDARG;
    *result = VARIANT_FALSE;
    if (!m_partner)
        return S_OK;
    // The own reference goes first, then the frame is told that the node is free. The tag is
    // cleared whatever the frame answers, so a new InitCompare can follow; the caller gets the
    // frame's answer, or false if the topology is gone.
    m_partner.Release();
    CComQIPtr<IFrameTopology> topology(m_shared->Container());
    CComBSTR tag(m_partnerTag.c_str());
    VARIANT_BOOL released = VARIANT_FALSE;
    if (topology)
        topology->ReleaseDtmForSystemTag(tag, &released);
    m_partnerTag.clear();
    *result = released;
    return S_OK;
}

HRESULT CTestDtm::Compare(BSTR* result)
{
    if (!result)
        return E_INVALIDARG;
    *result = nullptr;
    if (State() != kCommunication)
        return E_FAIL;
    bool equal = false;
    {
        std::lock_guard<std::mutex> guard(m_shared->lock);
        // With changes at 2, a download stores 2 and the answer is equal; after function 1 raises
        // changes to 3, it is notEqual until the next download.
        equal = m_shared->changes == m_shared->downloaded;
    }
    return Out(std::wstring(L"<FDT xmlns=\"x-schema:DTMOnlineCompareSchema.xml\"><CompareResult statusFlag=\"") +
                   (equal ? L"equal" : L"notEqual") + L"\"/></FDT>",
               result);
}

HRESULT CTestDtm::Transfer(const char* which, BSTR invokeId, VARIANT_BOOL* result)
{
    if (!result)
        return E_FAIL;
    *result = VARIANT_FALSE;
    if (!invokeId || State() != kCommunication)
        return S_OK;
    // Any word but upload is treated as a download; the two request methods pass the only words in
    // use.
    const bool upload = std::string(which) == "upload";
    if (!upload) {
        std::lock_guard<std::mutex> guard(m_shared->lock);
        // The counter is taken at the request, not at the delayed report, so a change made in
        // between shows up as a difference.
        m_shared->downloaded = m_shared->changes;
    }
    ReportLater(m_shared, [upload, invoke = Text(invokeId)](IFrameEvents* events, BSTR tag) {
        CComBSTR id(invoke.c_str());
        if (upload) {
            // What the device held is the data set now: saved before the end is told.
            CComQIPtr<IFrameContainer> container(events);
            VARIANT_BOOL granted = VARIANT_FALSE;
            if (container && container->SaveRequest(tag, &granted) == S_OK && granted == VARIANT_TRUE)
                events->OnParameterChanged(tag, CComBSTR(L""));
            // Sent even when the save was not granted: the upload still ends with success, and
            // only OnParameterChanged is left out.
            events->OnUploadFinished(id, VARIANT_TRUE);
        } else
            events->OnDownloadFinished(id, VARIANT_TRUE);
    });
    *result = VARIANT_TRUE;
    return S_OK;
}

HRESULT CTestDtm::DownloadRequest(BSTR invokeId, BSTR, VARIANT_BOOL* result)
{
    return Transfer("download", invokeId, result);
}

HRESULT CTestDtm::UploadRequest(BSTR invokeId, BSTR, VARIANT_BOOL* result)
{
    return Transfer("upload", invokeId, result);
}

}  // namespace zv7::frametest
