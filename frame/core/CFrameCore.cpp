/*
 * Keeps a frame's nodes behind one mutex and answers, by tag, which nodes are related and who has
 * been given a DTM. Methods mostly copy what they need under m_lock, then check documents, write
 * files or record events after leaving it. Notifications and print requests for a DTM are put off:
 * a closure is posted, the wake function is called, and RunFollowUps later works through the queue
 * on its caller's thread. The core must be owned by a shared_ptr, because containers and queued
 * closures refer back to it weakly.
 */
#include "frame/core/CFrameCore.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cwctype>
#include <fstream>

#include <nlohmann/json.hpp>

#include "frame/core/CFrameContainer.h"
#include "frame/core/FrameDocuments.h"
#include "platform/com/CComBSTR.h"
#include "platform/com/Guid.h"
#include "platform/com/Utf8.h"
#include "platform/fdt/IDtmDocumentation.h"
#include "platform/fdt/IFdtEvents.h"
#include "platform/win/Files.h"
#include "platform/win/Path.h"

namespace zv7::frame {

std::string Narrow(const std::wstring& text)
{
    return zv7::com::WideToUtf8(text);
}
std::wstring Widen(const std::string& text)
{
    return zv7::com::Utf8ToWide(text);
}

namespace {

// The invoke id under which a DTM reports transfers it started itself; the
// frame never hands it out.
constexpr const wchar_t* kInternalInvokeId = L"0619C9BF-F0E3-4CB6-96A5-A28CC11BB58F";

// Brings an id to the form in which it is stored, so that lookups compare plain strings.
// {0619c9bf-f0e3-4cb6-96a5-a28cc11bb58f}, 38 characters with braces, becomes the 36 upper-case
// characters of kInternalInvokeId. Text of another shape is upper-cased but not rejected.
std::wstring CanonicalInvokeId(std::wstring id)
{
    if (id.size() == 38 && id.front() == L'{' && id.back() == L'}')
        id = id.substr(1, 36);
    std::transform(id.begin(), id.end(), id.begin(), [](wchar_t c) { return static_cast<wchar_t>(std::towupper(c)); });
    return id;
}

std::string UtcNow()
{
    using namespace std::chrono;
    // The first floor drops fractions of a second, the second finds midnight, and the difference
    // is the time of day. 90123 seconds after the epoch is day 1 plus 3723 seconds, printed as
    // 1970-01-02T01:02:03Z.
    const auto now = floor<seconds>(system_clock::now());
    const auto day = floor<days>(now);
    const year_month_day date{day};
    const hh_mm_ss time{now - day};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02ld:%02ld:%02ldZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<long>(time.hours().count()), static_cast<long>(time.minutes().count()),
                  static_cast<long>(time.seconds().count()));
    return text;
}

}  // namespace

std::shared_ptr<CFrameCore> CFrameCore::Create()
{
    // make_shared cannot reach the private constructor. The shared_ptr made here also sets up
    // weak_from_this for later use.
    return std::shared_ptr<CFrameCore>(new CFrameCore());
}

CFrameCore::~CFrameCore() = default;

void CFrameCore::SetSchemaFolder(const std::wstring& folder)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_schemaFolder = folder;
    m_checker = folder.empty() ? nullptr : std::make_shared<CDocumentChecker>(folder);
}

std::wstring CFrameCore::SchemaFolder() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_schemaFolder;
}

void CFrameCore::SetCheckDocuments(bool check)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_checkDocuments = check;
}

void CFrameCore::SetOutputFolder(const std::wstring& folder)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_outputFolder = folder;
}

void CFrameCore::SetAuditTrail(const std::wstring& file, const std::wstring& user)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_auditFile = file;
    m_user = user;
}

// Looks for the tag twice: first to avoid making a container for a tag already taken, then again
// because another thread may have added the same tag while the lock was free. The local container
// pointer is declared ahead of both guards, so a refused container is released with the lock
// already left.
bool CFrameCore::AddNode(FrameNode node)
{
    CComPtr<IFrameContainer> container;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        for (const FrameNode& present : m_nodes)
            if (present.tag == node.tag)
                return false;
    }
    // The container is made outside the lock: it only keeps a weak reference.
    container.Attach(CFrameContainer::Make(weak_from_this(), node.tag));
    std::lock_guard<std::mutex> guard(m_lock);
    for (const FrameNode& present : m_nodes)
        if (present.tag == node.tag)
            return false;
    node.container = container;
    m_nodes.push_back(std::move(node));
    return true;
}

bool CFrameCore::AddFakeNode(const std::wstring& tag, IUnknown* dtm, const std::wstring& parent,
                             const std::wstring& channelPath)
{
    FrameNode node;
    node.tag = tag;
    node.dtm = dtm;
    node.parent = parent;
    node.channelPath = channelPath;
    node.state = NODE_CONFIGURED;
    return AddNode(std::move(node));
}

bool CFrameCore::RemoveNode(const std::wstring& tag)
{
    FrameNode removed;  // released after the lock is left
    // Locals are destroyed in reverse order, so the guard goes before the removed node. Declared
    // the other way round, a DTM's last Release could run under the lock.
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = std::find_if(m_nodes.begin(), m_nodes.end(), [&](const FrameNode& n) { return n.tag == tag; });
    if (it == m_nodes.end())
        return false;
    removed = std::move(*it);
    m_nodes.erase(it);
    return true;
}

// The copy holds its own references to the DTM and the container, so they stay usable even if
// another thread removes the node. Later changes to the stored node do not show in it.
std::optional<FrameNode> CFrameCore::Node(const std::wstring& tag) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    for (const FrameNode& node : m_nodes)
        if (node.tag == tag)
            return node;
    return std::nullopt;
}

std::vector<FrameNode> CFrameCore::Nodes() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_nodes;
}

// The callback gets the stored node itself while m_lock is held. It must not call core methods
// that take m_lock, since std::mutex is not recursive, and it must keep tags unique.
bool CFrameCore::UpdateNode(const std::wstring& tag, const std::function<void(FrameNode&)>& change)
{
    std::lock_guard<std::mutex> guard(m_lock);
    for (FrameNode& node : m_nodes)
        if (node.tag == tag) {
            change(node);
            return true;
        }
    return false;
}

CComPtr<IFrameContainer> CFrameCore::Container(const std::wstring& tag) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    for (const FrameNode& node : m_nodes)
        if (node.tag == tag)
            return node.container;
    return {};
}

std::wstring CFrameCore::NewInvokeId(const std::wstring& tag)
{
    std::wstring id;
    // kInternalInvokeId is already in canonical form, so a plain comparison is enough; a match
    // draws another GUID.
    do {
        id = CanonicalInvokeId(zv7::com::GuidToString(zv7::com::NewGuid(), false));
    } while (id == kInternalInvokeId);
    std::lock_guard<std::mutex> guard(m_lock);
    m_invokeIds.emplace_back(id, tag);
    return id;
}

// RemoveNode leaves the invoke ids alone, so the tag found here need not belong to a node that is
// still present.
std::wstring CFrameCore::TagOfInvokeId(const std::wstring& invokeId) const
{
    const std::wstring id = CanonicalInvokeId(invokeId);
    std::lock_guard<std::mutex> guard(m_lock);
    for (const auto& [known, tag] : m_invokeIds)
        if (known == id)
            return tag;
    return {};
}

// A node at the top gets an empty list and S_OK; an unknown tag gets E_INVALIDARG and leaves the
// list untouched. On E_FAIL the list already holds the document that failed its check.
HRESULT CFrameCore::ParentNodes(const std::wstring& tag, std::wstring& list)
{
    std::wstring parent;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        auto it = std::find_if(m_nodes.begin(), m_nodes.end(), [&](const FrameNode& n) { return n.tag == tag; });
        if (it == m_nodes.end())
            return E_INVALIDARG;
        parent = it->parent;
    }
    list = parent.empty() ? BuildSystemTagList({}) : BuildSystemTagList({parent}, parent);
    return CheckBuilt(tag, "DTMSystemTagList", list) ? S_OK : E_FAIL;
}

HRESULT CFrameCore::ChildNodes(const std::wstring& tag, const std::wstring& channelPath, std::wstring& list)
{
    std::vector<std::wstring> children;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Tells an unknown tag from a node without children, which gets an empty list and S_OK.
        if (std::none_of(m_nodes.begin(), m_nodes.end(), [&](const FrameNode& n) { return n.tag == tag; }))
            return E_INVALIDARG;
        // An empty channelPath accepts children on every channel. Nodes with listed false are
        // skipped, so a child still being placed does not appear.
        for (const FrameNode& node : m_nodes)
            if (node.listed && node.parent == tag && (channelPath.empty() || node.channelPath == channelPath))
                children.push_back(node.tag);
    }
    list = BuildSystemTagList(children);
    return CheckBuilt(tag, "DTMSystemTagList", list) ? S_OK : E_FAIL;
}

// The caller gets a COM reference of its own and must release it; handOuts is a separate tally. A
// node without a DTM gives E_FAIL and an unknown tag E_INVALIDARG, both with the out pointer null.
HRESULT CFrameCore::HandOut(const std::wstring& tag, IUnknown** dtm)
{
    if (!dtm)
        return E_POINTER;
    *dtm = nullptr;
    std::lock_guard<std::mutex> guard(m_lock);
    for (FrameNode& node : m_nodes)
        if (node.tag == tag) {
            if (!node.dtm)
                return E_FAIL;
            ++node.handOuts;
            *dtm = node.dtm;
            (*dtm)->AddRef();
            return S_OK;
        }
    return E_INVALIDARG;
}

// Only counts, and releases no reference. After one HandOut, the first call takes handOuts from 1
// to 0 and answers VARIANT_TRUE; a second finds 0, answers VARIANT_FALSE and leaves a warning, yet
// still returns S_OK.
HRESULT CFrameCore::HandBack(const std::wstring& tag, VARIANT_BOOL* result)
{
    if (!result)
        return E_POINTER;
    *result = VARIANT_FALSE;
    bool known = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        for (FrameNode& node : m_nodes)
            if (node.tag == tag) {
                known = true;
                if (node.handOuts > 0) {
                    --node.handOuts;
                    *result = VARIANT_TRUE;
                }
            }
    }
    if (!known)
        return E_INVALIDARG;
    if (*result != VARIANT_TRUE)
        m_recorder.Warning(Narrow(tag), "DTM handed back that was not handed out");
    return S_OK;
}

bool CFrameCore::AppendAudit(const std::wstring& tag, const std::wstring& document)
{
    std::wstring file, user;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        file = m_auditFile;
        user = m_user;
    }
    if (file.empty())
        return true;
    nlohmann::ordered_json line;
    line["time"] = UtcNow();
    line["user"] = Narrow(user);
    line["tag"] = Narrow(tag);
    line["document"] = Narrow(document);
    std::string error;
    {
        // A separate mutex puts appends from several threads one after another without blocking
        // node lookups during file access. Indent -1 keeps the entry on one line, and the replace
        // handler substitutes invalid UTF-8 instead of throwing.
        std::lock_guard<std::mutex> guard(m_auditLock);
        if (zv7::win::AppendToFile(zv7::win::ToNativePath(file),
                                   line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + '\n', &error))
            return true;
    }
    {
        std::lock_guard<std::mutex> guard(m_lock);
        ++m_auditFailures;
        m_auditFailure = error;
    }
    m_recorder.Warning(Narrow(tag), "the audit entry cannot be written: " + error);
    return false;
}

// The count only grows, so a caller can compare it before and after a step to learn whether an
// entry was lost. The reason is read under the same lock and therefore fits the count returned.
std::size_t CFrameCore::AuditFailures(std::string* lastReason) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (lastReason)
        *lastReason = m_auditFailure;
    return m_auditFailures;
}

void CFrameCore::CheckReceived(const std::wstring& tag, const std::string& what, const std::wstring& document)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_checkDocuments || !m_checker)
            return;
    }
    // The result is dropped: an invalid received document is recorded but does not stop the
    // caller.
    CheckBuilt(tag, what, document);
}

// Holding its own shared_ptr, the check runs unlocked and survives a SetSchemaFolder on another
// thread. An empty error text means valid, and without a checker every document passes.
bool CFrameCore::CheckBuilt(const std::wstring& tag, const std::string& what, const std::wstring& document)
{
    std::shared_ptr<CDocumentChecker> checker;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        checker = m_checker;
    }
    if (!checker)
        return true;
    const std::string error = checker->Check(document);
    if (error.empty())
        return true;
    FrameEvent event;
    event.dir = "frame";
    event.method = "DocumentInvalid";
    event.tag = Narrow(tag);
    event.args = {{"document", what}, {"reason", error}, {"text", Narrow(document)}};
    m_recorder.Record(std::move(event));
    return false;
}

void CFrameCore::RecordOut(const std::wstring& tag, const std::string& interfaceName, const std::string& method,
                           std::vector<std::pair<std::string, std::string>> args, HRESULT hr, std::optional<int> result)
{
    FrameEvent event;
    event.dir = "out";
    event.interfaceName = interfaceName;
    event.method = method;
    event.tag = Narrow(tag);
    event.args = std::move(args);
    event.hr = hr;
    event.result = result;
    m_recorder.Record(std::move(event));
}

void CFrameCore::Post(std::function<void()> followUp)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_followUps.push_back(std::move(followUp));
    }
    // Must come after the guard's block, because Wake takes the same mutex.
    Wake();
}

void CFrameCore::SetWake(std::function<void()> wake)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_wake = std::move(wake);
}

void CFrameCore::Wake()
{
    std::function<void()> wake;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        wake = m_wake;
    }
    if (wake)
        wake();
}

// Frees the lock before running each entry, so a follow-up can post more; those run in the same
// call, in posting order. One that throws leaves a warning, still counts and does not hold up the
// rest.
std::size_t CFrameCore::RunFollowUps()
{
    std::size_t run = 0;
    for (;;) {
        std::function<void()> next;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            if (m_followUps.empty())
                return run;
            next = std::move(m_followUps.front());
            m_followUps.pop_front();
        }
        try {
            next();
        } catch (...) {
            m_recorder.Warning({}, "a follow-up failed");
        }
        ++run;
    }
}

void CFrameCore::ParameterChanged(const std::wstring& tag)
{
    std::wstring parent;
    bool inSave = false;
    // An unknown tag leaves parent empty and so ends at the test below. A change reported while
    // inSave is set neither marks the node nor reaches the parent.
    UpdateNode(tag, [&](FrameNode& node) {
        inSave = node.inSave;
        if (!inSave)
            node.changed = true;
        parent = node.parent;
    });
    if (inSave || parent.empty())
        return;
    // The closure sits in the core's own queue, where a strong pointer would make the core keep
    // itself alive.
    std::weak_ptr<CFrameCore> weak = weak_from_this();
    Post([weak, tag, parent] {
        auto self = weak.lock();
        if (!self)
            return;
        // Looked up when the follow-up runs, since the parent may have been removed or have lost
        // its DTM after the posting.
        auto node = self->Node(parent);
        if (!node || !node->dtm)
            return;
        CComQIPtr<IFdtEvents> events(node->dtm);
        HRESULT hr = E_NOINTERFACE;
        if (events) {
            CComBSTR child(tag.c_str());
            hr = events->OnChildParameterChanged(child);
        }
        self->RecordOut(parent, "IFdtEvents", "OnChildParameterChanged", {{"child", Narrow(tag)}}, hr);
    });
}

std::wstring CFrameCore::Folder() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_outputFolder;
}

void CFrameCore::PrintRequested(const std::wstring& tag, const std::wstring& functionCall)
{
    std::weak_ptr<CFrameCore> weak = weak_from_this();
    Post([weak, tag, functionCall] {
        auto self = weak.lock();
        if (!self)
            return;
        auto node = self->Node(tag);
        if (!node || !node->dtm)
            return;
        const auto id = ReadFunctionCallId(functionCall);
        CComQIPtr<IDtmDocumentation> documentation(node->dtm);
        HRESULT hr = E_NOINTERFACE;
        CComBSTR text;
        if (documentation) {
            CComBSTR call(functionCall.c_str());
            hr = documentation->GetDocumentation(call, &text);
        }
        const std::wstring document = text ? std::wstring(text.m_str, text.Length()) : std::wstring();
        // Recorded ahead of the tests below, so that a missing interface, a failed call or an
        // empty document shows up too.
        self->RecordOut(tag, "IDtmDocumentation", "GetDocumentation",
                        {{"functionCall", Narrow(functionCall)}, {"documentation", Narrow(document)}}, hr);
        if (FAILED(hr) || document.empty()) {
            self->m_recorder.Warning(Narrow(tag), "no documentation to print");
            return;
        }
        self->CheckReceived(tag, "DTMDocumentation", document);
        std::wstring folder = self->Folder();
        if (!folder.empty() && folder.back() != L'/' && folder.back() != L'\\')
            folder += L'/';
        // Folder out, tag T1 and function id 5 give out/T1-5.xml; without an id the number is 0.
        // An empty folder leaves a bare file name, and printing the same function again yields the
        // same name.
        const std::wstring file = folder + tag + L"-" + (id ? std::to_wstring(*id) : std::wstring(L"0")) + L".xml";
        std::string error;
        if (!zv7::win::WriteOutputFile(zv7::win::ToNativePath(file), Narrow(document), false, &error))
            self->m_recorder.Warning(Narrow(tag), error);
    });
}

void CFrameCore::SetGuiRequests(GuiRequests requests)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_gui = std::move(requests);
}

// The callback is copied and then called unlocked, so the host may call back into the core. False
// means that there is no host or that the host declined.
bool CFrameCore::RequestGuiOpen(const std::wstring& tag, const std::wstring& functionCall)
{
    std::function<bool(const std::wstring&, const std::wstring&)> open;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        open = m_gui.open;
    }
    return open && open(tag, functionCall);
}

void CFrameCore::RequestGuiClose(const std::wstring& invokeId)
{
    std::function<void(const std::wstring&)> close;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        close = m_gui.close;
    }
    if (close)
        close(invokeId);
}

}  // namespace zv7::frame
