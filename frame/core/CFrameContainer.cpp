/*
 * Turns the calls a DTM makes on its container into recorded events and answers. The usual path is
 * to lock the weak pointer to the core, build the event, clear the out parameter, let a forced
 * failure end the call, act on the core and finish through Done. Grantable calls share Switched,
 * plain reports share Notice and reports under an invoke id share InvokeNotice. The container
 * itself keeps only the core pointer and its tag; node state lives in the core and is changed
 * through UpdateNode. Once the core is gone, these calls answer E_UNEXPECTED and record nothing.
 */
#include "frame/core/CFrameContainer.h"

#include "frame/core/CFrameCore.h"
#include "frame/core/FrameDocuments.h"
#include "platform/com/CComBSTR.h"

#include <atomic>
#include <string_view>
#include <thread>

namespace zv7::frame {

namespace {

// The length comes from the BSTR, so embedded null characters survive. A null BSTR reads as empty
// text, as COM convention has it.
std::wstring Text(BSTR text)
{
    return text ? std::wstring(text, SysStringLen(text)) : std::wstring();
}
std::string Utf8(BSTR text)
{
    return Narrow(Text(text));
}
// Any nonzero value is written as "-1", the numeric form of VARIANT_TRUE, so a DTM that passes 1
// is recorded the same way.
std::string Bool(VARIANT_BOOL value)
{
    return value ? "-1" : "0";
}

// The test seam of SlowDtmThreads.
std::atomic<long long> g_dtmThreadDelayMs{0};
// A default id belongs to no running thread. It is compared only while a delay is set.
std::atomic<std::thread::id> g_unslowedThread{};

// Starts an incoming event and, when a test asks for it, holds the calling thread first. The wait
// therefore comes before the forced failure and before any change to the node. With a delay of 50
// ms, OnProgress from a worker thread sleeps 50 ms here, while GetParentNodes from that thread
// does not, as its interface is not one of the two named.
FrameEvent InEvent(const char* interfaceName, const char* method, std::string tag,
                   std::vector<std::pair<std::string, std::string>> args = {})
{
    // As a string_view the name is compared by its characters; comparing the raw pointers would
    // depend on how literals are stored.
    const std::string_view reporting = interfaceName;
    if (const long long delay = g_dtmThreadDelayMs.load();
        delay > 0 && (reporting == "IFrameEvents" || reporting == "IFrameContainer") &&
        std::this_thread::get_id() != g_unslowedThread)
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    FrameEvent event;
    event.dir = "in";
    event.interfaceName = interfaceName;
    event.method = method;
    event.tag = std::move(tag);
    event.args = std::move(args);
    return event;
}

// Empty text gives an allocated empty BSTR, so null in *out means that the allocation failed. The
// receiver of the string has to free it with SysFreeString.
HRESULT OutText(const std::wstring& text, BSTR* out)
{
    *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

// The exempt thread is stored before the delay, so a thread that already sees the new delay also
// sees whom it spares.
void CFrameContainer::SlowDtmThreads(std::chrono::milliseconds delay)
{
    g_unslowedThread = std::this_thread::get_id();
    g_dtmThreadDelayMs = delay.count();
}

// The AddRef provides the reference that goes with the returned pointer; the caller owns it and
// must release it. The core is held weakly, so a DTM that keeps its container too long does not
// keep the core alive.
IFrameContainer* CFrameContainer::Make(std::weak_ptr<CFrameCore> core, std::wstring tag)
{
    auto* container = new CFrameContainer();
    container->m_core = std::move(core);
    container->m_tag = std::move(tag);
    IFrameContainer* itf = container;
    itf->AddRef();
    return itf;
}

// The HRESULT is copied out first because the event is moved into the recorder; callers must not
// use the event afterwards. Recording comes before Wake so that the woken loop already finds the
// event.
HRESULT CFrameContainer::Done(std::shared_ptr<CFrameCore>& core, FrameEvent& event)
{
    const HRESULT hr = event.hr;
    core->Recorder().Record(std::move(event));
    core->Wake();
    return hr;
}

// When this returns a value, the event has been recorded and moved away, so the caller must return
// that value at once. Callers test whether a value is present and not FAILED, since a forced code
// may be a success code.
std::optional<HRESULT> CFrameContainer::Fault(std::shared_ptr<CFrameCore>& core, FrameEvent& event)
{
    const auto failure = core->Answers().Failure(event.method);
    if (failure) {
        event.hr = *failure;
        Done(core, event);
    }
    return failure;
}

// The switches are read at each query, so withholding an interface does not take back pointers a
// DTM already holds. IUnknown and IDispatch are not in the table and cannot be withheld. Without a
// core there are no switches to ask, and the base class answers alone.
HRESULT CFrameContainer::QueryInterface(REFIID riid, void** ppv)
{
    static const std::pair<const IID*, const char*> names[] = {
        {&IID_IFrameContainer, "IFrameContainer"},  {&IID_IFrameEvents, "IFrameEvents"},
        {&IID_IFrameTopology, "IFrameTopology"},    {&IID_IFrameGUI, "IFrameGUI"},
        {&IID_IFrameDialog, "IFrameDialog"},        {&IID_IFrameAuditTrail, "IFrameAuditTrail"},
        {&IID_IFrameScanEvents, "IFrameScanEvents"}};
    if (auto core = m_core.lock())
        for (const auto& [iid, name] : names)
            if (riid == *iid && core->Answers().IsWithheld(name)) {
                // COM wants the out pointer cleared when an interface is denied.
                if (ppv)
                    *ppv = nullptr;
                return E_NOINTERFACE;
            }
    return ComObject::QueryInterface(riid, ppv);
}

// A mismatch only warns: the calls that use this go on with m_tag, not with the tag they were
// given. A null tag counts as empty text and so warns on a container with a nonempty tag.
void CFrameContainer::CheckTag(CFrameCore& core, BSTR systemTag, const char* method)
{
    if (Text(systemTag) != m_tag)
        core.Recorder().Warning(Narrow(m_tag), std::string(method) + " for tag \"" + Utf8(systemTag) +
                                                   "\" on the container of \"" + Narrow(m_tag) + "\"");
}

// Runs a call that answers yes or no. The grant callback is a plain function pointer, so the
// lambdas passed in cannot capture and get the core and tag as arguments. Both a refusal and a
// grant that returns false give S_OK with VARIANT_FALSE; only a missing result pointer or a forced
// failure changes the HRESULT.
HRESULT CFrameContainer::Switched(const char* interfaceName, const char* method, BSTR systemTag, VARIANT_BOOL* result,
                                  bool (*grant)(CFrameCore&, const std::wstring&))
{
    auto core = m_core.lock();
    if (!core)
        return E_UNEXPECTED;
    CheckTag(*core, systemTag, method);
    FrameEvent event = InEvent(interfaceName, method, Narrow(m_tag));
    // The pointer is tested before the forced failure, so a null result gives E_POINTER even when
    // a failure is set for the method.
    if (!result) {
        event.hr = E_POINTER;
        return Done(core, event);
    }
    *result = VARIANT_FALSE;
    if (auto failed = Fault(core, event))
        return *failed;
    // The refusal is tested first so that a refused call never runs grant and leaves the node
    // untouched.
    if (!core->Answers().IsRefused(method) && grant(*core, m_tag))
        *result = VARIANT_TRUE;
    event.result = *result;
    return Done(core, event);
}

// --- IFrameContainer ---------------------------------------------------------------

HRESULT CFrameContainer::SaveRequest(BSTR systemTag, VARIANT_BOOL* result)
{
    return Switched("IFrameContainer", "SaveRequest", systemTag, result, [](CFrameCore& core, const std::wstring& tag) {
        // Granting only marks the node as changed; this call writes no data itself.
        return core.UpdateNode(tag, [](FrameNode& node) { node.changed = true; });
    });
}

HRESULT CFrameContainer::LockDataSet(BSTR systemTag, VARIANT_BOOL* result)
{
    return Switched("IFrameContainer", "LockDataSet", systemTag, result, [](CFrameCore& core, const std::wstring& tag) {
        // A count and not a flag: two granted locks need two unlocks before the node is free.
        return core.UpdateNode(tag, [](FrameNode& node) { ++node.locks; });
    });
}

HRESULT CFrameContainer::UnlockDataSet(BSTR systemTag, VARIANT_BOOL* result)
{
    return Switched("IFrameContainer", "UnlockDataSet", systemTag, result,
                    [](CFrameCore& core, const std::wstring& tag) {
                        // Set only when a lock was really taken off, so the answer does not depend
                        // on what UpdateNode returns. With one lock held, the first unlock brings
                        // the count from 1 to 0 and answers true; a second finds 0, leaves it
                        // there, warns and answers false.
                        bool released = false;
                        core.UpdateNode(tag, [&](FrameNode& node) {
                            if (node.locks > 0) {
                                --node.locks;
                                released = true;
                            }
                        });
                        if (!released)
                            core.Recorder().Warning(Narrow(tag), "unlock without a lock");
                        return released;
                    });
}

// There is no tag argument to check, so the event goes under the container's own tag. The path is
// recorded before it is copied out, and stays in the event even if the copy fails with
// E_OUTOFMEMORY.
HRESULT CFrameContainer::GetXmlSchemaPath(BSTR* path)
{
    auto core = m_core.lock();
    if (!core)
        return E_UNEXPECTED;
    FrameEvent event = InEvent("IFrameContainer", "GetXmlSchemaPath", Narrow(m_tag));
    if (!path) {
        event.hr = E_POINTER;
        return Done(core, event);
    }
    *path = nullptr;
    if (auto failed = Fault(core, event))
        return *failed;
    const std::wstring folder = core->SchemaFolder();
    event.args = {{"path", Narrow(folder)}};
    event.hr = OutText(folder, path);
    return Done(core, event);
}

// --- IFrameEvents ----------------------------------------------------------------------

HRESULT CFrameContainer::OnParameterChanged(BSTR systemTag, BSTR document)
{
    auto core = m_core.lock();
    if (!core)
        return E_UNEXPECTED;
    CheckTag(*core, systemTag, "OnParameterChanged");
    FrameEvent event = InEvent("IFrameEvents", "OnParameterChanged", Narrow(m_tag), {{"document", Utf8(document)}});
    if (auto failed = Fault(core, event))
        return *failed;
    // A null or empty document is accepted as a change without content; it skips the schema check
    // but still reaches ParameterChanged below.
    if (!Text(document).empty())
        core->CheckReceived(m_tag, "OnParameterChanged", Text(document));
    // Taken before ParameterChanged runs, so the event shows the state in which the report
    // arrived.
    const bool inSave = core->Node(m_tag).value_or(FrameNode{}).inSave;
    event.args.emplace_back("inSave", inSave ? "1" : "0");
    // The core learns of the change before Done wakes the main loop.
    core->ParameterChanged(m_tag);
    return Done(core, event);
}

HRESULT CFrameContainer::Notice(const char* method, BSTR systemTag,
                                std::vector<std::pair<std::string, std::string>> args)
{
    auto core = m_core.lock();
    if (!core)
        return E_UNEXPECTED;
    CheckTag(*core, systemTag, method);
    FrameEvent event = InEvent("IFrameEvents", method, Narrow(m_tag), std::move(args));
    if (auto failed = Fault(core, event))
        return *failed;
    return Done(core, event);
}

// The node is found through the invoke id, so the event can carry another tag than this
// container's. An unknown id gives an empty tag; the report is then recorded with a warning and
// still answers S_OK.
HRESULT CFrameContainer::InvokeNotice(const char* method, BSTR invokeId, std::optional<VARIANT_BOOL> success,
                                      BSTR document)
{
    auto core = m_core.lock();
    if (!core)
        return E_UNEXPECTED;
    const std::wstring tag = core->TagOfInvokeId(Text(invokeId));
    FrameEvent event = InEvent("IFrameEvents", method, Narrow(tag), {{"invokeId", Utf8(invokeId)}});
    // An absent success value leaves the argument out of the event, which keeps reports without an
    // outcome apart from failed ones.
    if (success)
        event.args.emplace_back("success", Bool(*success));
    if (document)
        event.args.emplace_back("document", Utf8(document));
    if (auto failed = Fault(core, event))
        return *failed;
    if (tag.empty())
        core->Recorder().Warning({}, std::string(method) + " for an unknown invoke id " + Utf8(invokeId));
    // The test is on the pointer, so an empty but non-null document is checked too.
    if (document)
        core->CheckReceived(tag, method, Text(document));
    return Done(core, event);
}

HRESULT CFrameContainer::OnErrorMessage(BSTR systemTag, BSTR text)
{
    return Notice("OnErrorMessage", systemTag, {{"text", Utf8(text)}});
}

HRESULT CFrameContainer::OnProgress(BSTR systemTag, BSTR title, SHORT percent, SHORT show)
{
    return Notice("OnProgress", systemTag,
                  {{"title", Utf8(title)}, {"percent", std::to_string(percent)}, {"show", std::to_string(show)}});
}

HRESULT CFrameContainer::OnUploadFinished(BSTR invokeId, VARIANT_BOOL success)
{
    return InvokeNotice("OnUploadFinished", invokeId, success);
}

HRESULT CFrameContainer::OnDownloadFinished(BSTR invokeId, VARIANT_BOOL success)
{
    return InvokeNotice("OnDownloadFinished", invokeId, success);
}

HRESULT CFrameContainer::OnGUIClosed(BSTR invokeId)
{
    return InvokeNotice("OnGUIClosed", invokeId, std::nullopt);
}

HRESULT CFrameContainer::OnFunctionChanged(BSTR systemTag)
{
    auto core = m_core.lock();
    if (!core)
        return E_UNEXPECTED;
    CheckTag(*core, systemTag, "OnFunctionChanged");
    FrameEvent event = InEvent("IFrameEvents", "OnFunctionChanged", Narrow(m_tag));
    if (auto failed = Fault(core, event))
        return *failed;
    // The method has no result parameter, so a refusal can only show in the HRESULT. The node's
    // function list is then not marked stale.
    if (core->Answers().IsRefused("OnFunctionChanged")) {
        event.hr = E_FAIL;
        return Done(core, event);
    }
    // Only sets the mark; the functions are not read again inside the DTM's call.
    core->UpdateNode(m_tag, [](FrameNode& node) { node.functionsStale = true; });
    return Done(core, event);
}

HRESULT CFrameContainer::OnPrint(BSTR systemTag, BSTR functionCall)
{
    auto core = m_core.lock();
    if (!core)
        return E_UNEXPECTED;
    CheckTag(*core, systemTag, "OnPrint");
    FrameEvent event = InEvent("IFrameEvents", "OnPrint", Narrow(m_tag), {{"functionCall", Utf8(functionCall)}});
    if (auto failed = Fault(core, event))
        return *failed;
    // Checked before the id is looked for, so a malformed call is examined even if it is then
    // rejected.
    core->CheckReceived(m_tag, "OnPrint", Text(functionCall));
    // A function call without a readable id is answered with E_INVALIDARG and never becomes a
    // print request.
    if (!ReadFunctionCallId(Text(functionCall))) {
        event.hr = E_INVALIDARG;
        return Done(core, event);
    }
    core->PrintRequested(m_tag, Text(functionCall));
    return Done(core, event);
}

HRESULT CFrameContainer::OnOnlineStateChanged(BSTR systemTag, VARIANT_BOOL online)
{
    auto core = m_core.lock();
    if (!core)
        return E_UNEXPECTED;
    CheckTag(*core, systemTag, "OnOnlineStateChanged");
    FrameEvent event = InEvent("IFrameEvents", "OnOnlineStateChanged", Narrow(m_tag), {{"online", Bool(online)}});
    if (auto failed = Fault(core, event))
        return *failed;
    // Moves the node only between NODE_COMMUNICATION_SET and NODE_ONLINE. In any other state the
    // report is recorded but the state stays, so a late "offline" cannot lift a node that has
    // already left communication. The two conditions exclude each other through online, so one
    // report makes at most one step.
    core->UpdateNode(m_tag, [&](FrameNode& node) {
        if (online && node.state == NODE_COMMUNICATION_SET)
            node.state = NODE_ONLINE;
        if (!online && node.state == NODE_ONLINE)
            node.state = NODE_COMMUNICATION_SET;
    });
    return Done(core, event);
}

HRESULT CFrameContainer::OnPreparedToRelease(BSTR systemTag)
{
    auto core = m_core.lock();
    if (!core)
        return E_UNEXPECTED;
    CheckTag(*core, systemTag, "OnPreparedToRelease");
    FrameEvent event = InEvent("IFrameEvents", "OnPreparedToRelease", Narrow(m_tag));
    if (auto failed = Fault(core, event))
        return *failed;
    // Refused or not, the node stays as it is; only the HRESULT differs.
    if (core->Answers().IsRefused("OnPreparedToRelease"))
        event.hr = E_FAIL;
    return Done(core, event);
}

HRESULT CFrameContainer::OnPreparedToReleaseCommunication(BSTR systemTag)
{
    return Notice("OnPreparedToReleaseCommunication", systemTag);
}

HRESULT CFrameContainer::OnInvokedFunctionFinished(BSTR invokeId, VARIANT_BOOL success)
{
    return InvokeNotice("OnInvokedFunctionFinished", invokeId, success);
}

HRESULT CFrameContainer::OnScanResponse(BSTR invokeId, BSTR document)
{
    static OLECHAR empty[] = L"";
    return InvokeNotice("OnScanResponse", invokeId, std::nullopt, document ? document : empty);
}

// --- IFrameTopology -------------------------------------------------------------------

HRESULT CFrameContainer::GetParentNodes(BSTR systemTag, BSTR* systemTagList)
{
    auto core = m_core.lock();
    if (!core)
        return E_UNEXPECTED;
    // The tag argument names the node being asked about, which may differ from the container's
    // own. It is therefore not checked against m_tag, and the event is filed under the tag asked
    // for.
    FrameEvent event = InEvent("IFrameTopology", "GetParentNodes", Utf8(systemTag));
    if (!systemTagList) {
        event.hr = E_POINTER;
        return Done(core, event);
    }
    *systemTagList = nullptr;
    if (auto failed = Fault(core, event))
        return *failed;
    std::wstring list;
    event.hr = core->ParentNodes(Text(systemTag), list);
    // On failure the core's HRESULT is passed on, the list is not recorded and the out string
    // stays null.
    if (SUCCEEDED(event.hr)) {
        event.args = {{"list", Narrow(list)}};
        event.hr = OutText(list, systemTagList);
    }
    return Done(core, event);
}

HRESULT CFrameContainer::GetChildNodes(BSTR systemTag, BSTR channelPath, BSTR* systemTagList)
{
    auto core = m_core.lock();
    if (!core)
        return E_UNEXPECTED;
    FrameEvent event =
        InEvent("IFrameTopology", "GetChildNodes", Utf8(systemTag), {{"channelPath", Utf8(channelPath)}});
    if (!systemTagList) {
        event.hr = E_POINTER;
        return Done(core, event);
    }
    *systemTagList = nullptr;
    if (auto failed = Fault(core, event))
        return *failed;
    std::wstring list;
    event.hr = core->ChildNodes(Text(systemTag), Text(channelPath), list);
    if (SUCCEEDED(event.hr)) {
        // Appended, not assigned, so that channelPath stays in the event beside the list.
        event.args.emplace_back("list", Narrow(list));
        event.hr = OutText(list, systemTagList);
    }
    return Done(core, event);
}

HRESULT CFrameContainer::GetDtmForSystemTag(BSTR systemTag, IUnknown** dtm)
{
    auto core = m_core.lock();
    if (!core)
        return E_UNEXPECTED;
    FrameEvent event = InEvent("IFrameTopology", "GetDtmForSystemTag", Utf8(systemTag));
    // Cleared before a forced failure can return, so the DTM does not read a leftover pointer. A
    // null dtm is not rejected here but handed on to HandOut, whose HRESULT becomes the answer.
    if (dtm)
        *dtm = nullptr;
    if (auto failed = Fault(core, event))
        return *failed;
    event.hr = core->HandOut(Text(systemTag), dtm);
    return Done(core, event);
}

HRESULT CFrameContainer::ReleaseDtmForSystemTag(BSTR systemTag, VARIANT_BOOL* result)
{
    auto core = m_core.lock();
    if (!core)
        return E_UNEXPECTED;
    FrameEvent event = InEvent("IFrameTopology", "ReleaseDtmForSystemTag", Utf8(systemTag));
    if (result)
        *result = VARIANT_FALSE;
    if (auto failed = Fault(core, event))
        return *failed;
    event.hr = core->HandBack(Text(systemTag), result);
    // The event shows a result only if the caller gave a place for it; HandBack is called either
    // way.
    if (result)
        event.result = *result;
    return Done(core, event);
}

// --- IFrameGUI -----------------------------------------------------------------------------

HRESULT CFrameContainer::OpenGUIRequest(BSTR systemTag, BSTR functionCall, VARIANT_BOOL* result)
{
    auto core = m_core.lock();
    if (!core)
        return E_UNEXPECTED;
    CheckTag(*core, systemTag, "OpenGUIRequest");
    FrameEvent event = InEvent("IFrameGUI", "OpenGUIRequest", Narrow(m_tag), {{"functionCall", Utf8(functionCall)}});
    // Comes before the pointer and forced-failure tests, so the document is checked even in a call
    // that ends in one of them.
    core->CheckReceived(m_tag, "OpenGUIRequest", Text(functionCall));
    if (!result) {
        event.hr = E_POINTER;
        return Done(core, event);
    }
    *result = VARIANT_FALSE;
    if (auto failed = Fault(core, event))
        return *failed;
    // The host opens it later on the main thread; without a host (or
    // refused by the script) the request is declined.
    const bool open = !core->Answers().IsRefused("OpenGUIRequest") && core->RequestGuiOpen(m_tag, Text(functionCall));
    *result = open ? VARIANT_TRUE : VARIANT_FALSE;
    // VARIANT_TRUE says that the request was taken up, not that the window is open already.
    event.result = *result;
    return Done(core, event);
}

HRESULT CFrameContainer::CloseGUIRequest(BSTR invokeId)
{
    auto core = m_core.lock();
    if (!core)
        return E_UNEXPECTED;
    FrameEvent event = InEvent("IFrameGUI", "CloseGUIRequest", Narrow(core->TagOfInvokeId(Text(invokeId))),
                               {{"invokeId", Utf8(invokeId)}});
    if (auto failed = Fault(core, event))
        return *failed;
    // Recorded before the close is requested, so that this event precedes whatever the closing
    // itself reports. The answer is kept in hr and does not depend on how the close request fares.
    const HRESULT hr = Done(core, event);
    // Closing runs on the main thread; the host posts it there.
    core->RequestGuiClose(Text(invokeId));
    return hr;
}

// --- IFrameDialog ----------------------------------------------------------------------------

HRESULT CFrameContainer::UserDialog(BSTR systemTag, BSTR userMessage, BSTR* answer)
{
    auto core = m_core.lock();
    if (!core)
        return E_UNEXPECTED;
    CheckTag(*core, systemTag, "UserDialog");
    FrameEvent event = InEvent("IFrameDialog", "UserDialog", Narrow(m_tag), {{"message", Utf8(userMessage)}});
    if (!answer) {
        event.hr = E_POINTER;
        return Done(core, event);
    }
    *answer = nullptr;
    if (auto failed = Fault(core, event))
        return *failed;
    // A refusal comes before the message is checked or read, so it gives E_FAIL even for a message
    // that would be E_INVALIDARG.
    if (core->Answers().IsRefused("UserDialog")) {
        event.hr = E_FAIL;
        return Done(core, event);
    }
    core->CheckReceived(m_tag, "UserDialog", Text(userMessage));
    const auto message = ReadUserMessage(Text(userMessage));
    if (!message) {
        event.hr = E_INVALIDARG;
        return Done(core, event);
    }
    // The button and status come from the dialog rules, and the source is recorded as "by" to show
    // which rule decided.
    const UserDialogChoice choice = core->DialogRules().Choose(*message);
    // Built from the original message text as well as the choice. If no reply can be formed, the
    // DTM gets E_INVALIDARG and a null answer.
    const auto reply = BuildUserAnswer(Text(userMessage), choice.button, choice.status);
    if (!reply) {
        event.hr = E_INVALIDARG;
        return Done(core, event);
    }
    // The frame's own reply goes through a document check too, before it is handed out.
    core->CheckBuilt(m_tag, "UserDialog answer", *reply);
    event.args.emplace_back("button", Narrow(choice.button));
    event.args.emplace_back("status", Narrow(choice.status));
    event.args.emplace_back("by", choice.source);
    event.args.emplace_back("answer", Narrow(*reply));
    event.hr = OutText(*reply, answer);
    return Done(core, event);
}

// --- IFrameAuditTrail ---------------------------------------------------------------------------

HRESULT CFrameContainer::Begin(BSTR systemTag, VARIANT_BOOL* result)
{
    return Switched("IFrameAuditTrail", "Begin", systemTag, result, [](CFrameCore& core, const std::wstring& tag) {
        // A flag and not a count: a second Begin is granted again, and one End closes the trail.
        // AddEvent relies on this flag.
        return core.UpdateNode(tag, [](FrameNode& node) { node.auditOpen = true; });
    });
}

HRESULT CFrameContainer::AddEvent(BSTR systemTag, BSTR auditTrailDocument)
{
    auto core = m_core.lock();
    if (!core)
        return E_UNEXPECTED;
    CheckTag(*core, systemTag, "AddEvent");
    FrameEvent event = InEvent("IFrameAuditTrail", "AddEvent", Narrow(m_tag), {{"document", Utf8(auditTrailDocument)}});
    if (auto failed = Fault(core, event))
        return *failed;
    // Without an open trail the document is neither checked nor appended.
    if (!core->Node(m_tag).value_or(FrameNode{}).auditOpen) {
        core->Recorder().Warning(Narrow(m_tag), "audit event without Begin");
        event.hr = E_FAIL;
        return Done(core, event);
    }
    core->CheckReceived(m_tag, "DTMAuditTrail", Text(auditTrailDocument));
    // The check above does not stop the document from being appended; only a failed append turns
    // the answer into E_FAIL.
    if (!core->AppendAudit(m_tag, Text(auditTrailDocument)))
        event.hr = E_FAIL;
    return Done(core, event);
}

// Does not go through Switched, so a script cannot refuse it. A forced failure returns before the
// flag is cleared and leaves the trail open.
HRESULT CFrameContainer::End(BSTR systemTag, VARIANT_BOOL* result)
{
    auto core = m_core.lock();
    if (!core)
        return E_UNEXPECTED;
    CheckTag(*core, systemTag, "End");
    FrameEvent event = InEvent("IFrameAuditTrail", "End", Narrow(m_tag));
    if (!result) {
        event.hr = E_POINTER;
        return Done(core, event);
    }
    *result = VARIANT_FALSE;
    if (auto failed = Fault(core, event))
        return *failed;
    bool wasOpen = false;
    // The old value is taken before the flag is cleared, since it is the answer. After one Begin,
    // the first End gives VARIANT_TRUE; another End finds the flag down, warns and gives
    // VARIANT_FALSE, still with S_OK.
    core->UpdateNode(m_tag, [&](FrameNode& node) {
        wasOpen = node.auditOpen;
        node.auditOpen = false;
    });
    if (!wasOpen)
        core->Recorder().Warning(Narrow(m_tag), "audit End without Begin");
    *result = wasOpen ? VARIANT_TRUE : VARIANT_FALSE;
    event.result = *result;
    return Done(core, event);
}

}  // namespace zv7::frame
