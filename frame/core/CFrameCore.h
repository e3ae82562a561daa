// The frame's shared state: the nodes of the project with their DTMs and
// containers, the recorder, the answer switches, the schema folder, the
// audit trail and the queue of follow-ups that only the main thread runs.
//
// One mutex guards the nodes, the invoke ids and the queue; it is never held
// while the frame calls a DTM. Tests of other folders use the core as their
// fake frame: AddFakeNode gives a node with a container around any object,
// Answers() switches grants, Recorder().WaitFor waits for a call.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "frame/core/CDocumentChecker.h"
#include "frame/core/CFrameAnswers.h"
#include "frame/core/CFrameRecorder.h"
#include "frame/core/CUserDialogRules.h"
#include "platform/com/CComPtr.h"
#include "platform/fdt/IFrameContainer.h"

namespace zv7::frame {

// DTM states as the frame follows them (the DTMs' own numbering).
enum FrameNodeState : int {
    NODE_CREATED = 0,
    NODE_NEW = 1,
    NODE_LOADED = 2,
    NODE_ENVIRONMENT = 3,
    NODE_TYPE_SET = 4,
    NODE_RELEASED = 5,
    NODE_DELETING = 6,
    NODE_CONFIGURED = 7,
    NODE_COMMUNICATION_SET = 8,
    NODE_ONLINE = 11,
};

struct FrameNode {
    std::wstring tag;
    std::wstring progId;
    long deviceType = 0;
    std::wstring parent;  // empty for a node at the top
    long channel = 0;  // 1-based position of the parent's channel
    std::wstring channelPath;  // the parent channel's path at placement
    CComPtr<IUnknown> dtm;
    CComPtr<IFrameContainer> container;
    long handOuts = 0;
    long locks = 0;
    int state = NODE_CREATED;
    bool listed = true;  // false while a child is being placed
    bool changed = false;  // to be saved
    bool inSave = false;  // the frame's own Save runs
    bool auditOpen = false;
    bool functionsStale = false;
    std::string stream;  // the data set as last saved
};

class CFrameCore : public std::enable_shared_from_this<CFrameCore> {
public:
    static std::shared_ptr<CFrameCore> Create();
    ~CFrameCore();

    CFrameRecorder& Recorder() { return m_recorder; }
    CFrameAnswers& Answers() { return m_answers; }
    // How UserDialog picks its button.
    CUserDialogRules& DialogRules() { return m_dialogRules; }

    // The schema folder with its trailing separator; an empty text leaves
    // built documents unvalidated.
    void SetSchemaFolder(const std::wstring& folder);
    std::wstring SchemaFolder() const;
    // Validate every document received (failures are DocumentInvalid entries).
    void SetCheckDocuments(bool check);
    // Where documentation of printed functions goes (TAG-FUNCTIONID.xml).
    void SetOutputFolder(const std::wstring& folder);
    // The project's audit file (JSON lines) and the user named in its entries.
    void SetAuditTrail(const std::wstring& file, const std::wstring& user);

    // --- nodes ----------------------------------------------------------------
    // Adds a node and makes its container; false when the tag is taken.
    bool AddNode(FrameNode node);
    // A node listed below parent's channelPath (empty: a root), state 7,
    // around any object; for tests that play the frame.
    bool AddFakeNode(const std::wstring& tag, IUnknown* dtm, const std::wstring& parent = {},
                     const std::wstring& channelPath = {});
    // Forgets the node; its DTM and container references go with it.
    bool RemoveNode(const std::wstring& tag);
    std::optional<FrameNode> Node(const std::wstring& tag) const;
    // Every node in placement order (parents before their children).
    std::vector<FrameNode> Nodes() const;
    // Changes a node under the lock; false for an unknown tag.
    bool UpdateNode(const std::wstring& tag, const std::function<void(FrameNode&)>& change);
    CComPtr<IFrameContainer> Container(const std::wstring& tag) const;

    // --- invoke ids -------------------------------------------------------------
    // A new invoke id (36 characters, no braces) for an operation of a node.
    std::wstring NewInvokeId(const std::wstring& tag);
    // The node's tag of an invoke id (case and braces ignored); empty when unknown.
    std::wstring TagOfInvokeId(const std::wstring& invokeId) const;

    // --- answers of the containers ------------------------------------------------
    HRESULT ParentNodes(const std::wstring& tag, std::wstring& list);
    HRESULT ChildNodes(const std::wstring& tag, const std::wstring& channelPath, std::wstring& list);
    HRESULT HandOut(const std::wstring& tag, IUnknown** dtm);
    HRESULT HandBack(const std::wstring& tag, VARIANT_BOOL* result);
    // Appends an audit entry; false when the file cannot be written, and
    // the reason is kept for the step that made the entry.
    bool AppendAudit(const std::wstring& tag, const std::wstring& document);
    // How many audit entries could not be written so far, and why the last
    // one could not: a change made without its entry is not to be saved.
    std::size_t AuditFailures(std::string* lastReason = nullptr) const;
    // Validates a received document when checking is on; records DocumentInvalid.
    void CheckReceived(const std::wstring& tag, const std::string& what, const std::wstring& document);
    // Validates a document the frame built; false (and DocumentInvalid) when invalid.
    bool CheckBuilt(const std::wstring& tag, const std::string& what, const std::wstring& document);

    // --- the frame's own calls on DTMs --------------------------------------------
    void RecordOut(const std::wstring& tag, const std::string& interfaceName, const std::string& method,
                   std::vector<std::pair<std::string, std::string>> args, HRESULT hr,
                   std::optional<int> result = std::nullopt);

    // --- follow-ups -----------------------------------------------------------------
    // Queued for the main thread; the wake function only tells the main
    // loop to look (it runs on the caller's thread, under no frame lock).
    void Post(std::function<void()> followUp);
    void SetWake(std::function<void()> wake);
    void Wake();
    // Runs the queued follow-ups (and those they queue) on the calling
    // thread; the number run.
    std::size_t RunFollowUps();

    // A child's parameters changed: its parent hears of it, the node is to be saved.
    void ParameterChanged(const std::wstring& tag);
    // A DTM asked to print: its documentation of that function is written out.
    void PrintRequested(const std::wstring& tag, const std::wstring& functionCall);

    // --- user interfaces ------------------------------------------------------------
    // The host of the user interfaces: open answers OpenGUIRequest (true:
    // the open is posted), close takes a CloseGUIRequest. Both are called on
    // the DTM's thread with no frame lock held and only post their work.
    struct GuiRequests {
        std::function<bool(const std::wstring& tag, const std::wstring& functionCall)> open;
        std::function<void(const std::wstring& invokeId)> close;
    };
    void SetGuiRequests(GuiRequests requests);
    // False without a host.
    bool RequestGuiOpen(const std::wstring& tag, const std::wstring& functionCall);
    void RequestGuiClose(const std::wstring& invokeId);

private:
    CFrameCore() = default;
    std::wstring Folder() const;

    mutable std::mutex m_lock;
    std::vector<FrameNode> m_nodes;
    std::vector<std::pair<std::wstring, std::wstring>> m_invokeIds;  // upper-case id, tag
    std::deque<std::function<void()>> m_followUps;
    std::function<void()> m_wake;
    GuiRequests m_gui;
    std::wstring m_schemaFolder;
    std::wstring m_outputFolder;
    std::wstring m_auditFile;
    std::wstring m_user;
    std::size_t m_auditFailures = 0;
    std::string m_auditFailure;
    bool m_checkDocuments = false;
    std::shared_ptr<CDocumentChecker> m_checker;
    std::mutex m_auditLock;

    CFrameRecorder m_recorder;
    CFrameAnswers m_answers;
    CUserDialogRules m_dialogRules;
};

std::string Narrow(const std::wstring& text);
std::wstring Widen(const std::string& text);

}  // namespace zv7::frame
