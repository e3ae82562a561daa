// The world above an I/O-module DTM, as its parent link and channel scan
// call it: the frame core, whose topology lends the parent, and a parent
// central-module DTM that answers the I/O module's half of the private
// interfaces and records its calls in order ("Method ARGS").
#pragma once

#include "frame/core/CFrameCore.h"
#include "platform/com/CComBSTR.h"
#include "platform/com/CComPtr.h"
#include "platform/com/ComObject.h"
#include "platform/fdt/IBRENK_PrivateOnlineAccess.h"
#include "platform/fdt/IBRENK_PrivateOnlineAccess2.h"
#include "platform/fdt/IBRENK_Properties.h"
#include "platform/fdt/IFrameContainer.h"
#include "platform/fdt/IFrameEvents.h"
#include "platform/fdt/IFrameTopology.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace grtdtm_test {

// An ordered list of calls that several threads can write and read, needed because the scan's
// worker and the test both reach the fakes.
class CallLog {
public:
    void Add(std::wstring call)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back(std::move(call));
    }
    // Returns a copy made under the lock, so the caller can walk it while other threads go on
    // adding.
    std::vector<std::wstring> Calls()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }
    // Takes the lock through Calls() and must not hold it itself, since std::mutex cannot be
    // locked twice by one thread.
    std::vector<std::wstring> CallsOf(const std::wstring& method)
    {
        std::vector<std::wstring> found;
        // An entry matches if it is the bare name or the name followed by a space: "addClient"
        // finds "addClient GRT1", "isOffline" finds itself, and a longer method name with the same
        // beginning is not taken.
        for (const auto& call : Calls())
            if (call.rfind(method + L" ", 0) == 0 || call == method)
                found.push_back(call);
        return found;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.clear();
    }

private:
    std::mutex m_mutex;
    std::vector<std::wstring> m_calls;
};

// A null BSTR stands for an empty text, and std::wstring must not be built from a null pointer.
inline std::wstring Text(BSTR text)
{
    return text ? std::wstring(text) : std::wstring();
}

// The parent's properties as an object with its own reference count. It answers getDeviceInfo and
// isEthernet and logs both into the parent's log; its other methods return E_NOTIMPL and leave no
// entry, so a call to one of them shows as a failure and not in the log.
class FakeParentProperties final
    : public zv7::com::ComObject<FakeParentProperties, zv7::com::DispatchImpl<IBRENK_Properties>> {
public:
    // The log is borrowed, not owned.
    explicit FakeParentProperties(CallLog* log) : m_log(log) { }
    // Read at the moment of the call, so a test can change it after the binding; true is -1, as
    // usual for a VARIANT_BOOL.
    VARIANT_BOOL ethernet = 0;

    HRESULT getConnectionPicture(BSTR*, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT getAboutInfo(T_IF_ABOUT_INFO*) override { return E_NOTIMPL; }
    HRESULT getIMRecord(T_IF_IM_INFORMATION*, LONG*) override { return E_NOTIMPL; }
    HRESULT getComment(T_IF_COMMENT*) override { return E_NOTIMPL; }
    HRESULT setComment(T_IF_COMMENT) override { return E_NOTIMPL; }
    HRESULT getModulLabel(VARIANT_BOOL, T_IF_MODUL_LABEL*, LONG*) override { return E_NOTIMPL; }
    HRESULT getLabelSettings(T_IF_LABEL_SETTINGS*) override { return E_NOTIMPL; }
    HRESULT setLabelSettings(T_IF_LABEL_SETTINGS) override { return E_NOTIMPL; }
    HRESULT getStatus(LONG, T_IF_STATUS*) override { return E_NOTIMPL; }
    HRESULT getText(LONG, T_IF_TEXT*) override { return E_NOTIMPL; }
    // The strings are allocated anew for each call and belong to the caller, who has to free them.
    HRESULT getDeviceInfo(T_IF_DEVICE_INFO* info) override
    {
        m_log->Add(L"getDeviceInfo");
        info->flag = 1;
        info->moduleType = SysAllocString(L"KPX-30");
        info->moduleName = SysAllocString(L"KPX1");
        info->variant = SysAllocString(L"ZV7 KPX Ethernet");
        return S_OK;
    }
    HRESULT lockDataSet(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT unlockDataSet(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT getSignalListEntry(VARIANT_BOOL, T_IF_SIGNAL_LIST_ENTRY*, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT setSignalListEntry(T_IF_SIGNAL_LIST_ENTRY, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT getModuleConfigBMCP(T_IF_BMCP_CONFIG*) override { return E_NOTIMPL; }
    HRESULT getSignalItem(BYTE, T_IF_SIGNAL_ITEM*) override { return E_NOTIMPL; }
    HRESULT invokeFunction(LONG) override { return E_NOTIMPL; }
    HRESULT requestUpload(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT requestDownload(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT getHelpFile(BSTR*) override { return E_NOTIMPL; }
    HRESULT isEthernet(VARIANT_BOOL* answer) override
    {
        m_log->Add(L"isEthernet");
        *answer = ethernet;
        return S_OK;
    }
    HRESULT getRegisterCoilRanges(T_IF_REGISTER_COIL_RANGES*) override { return E_NOTIMPL; }
    HRESULT setRegisterCoilStart(LONG, LONG) override { return E_NOTIMPL; }
    HRESULT openSlotFunction(LONG) override { return E_NOTIMPL; }
    HRESULT getModulInfo(ULONG, T_IF_MODUL_INFO*, LONG*) override { return E_NOTIMPL; }

private:
    // Points into the FakeParentDtm that made this object, so calls here need that parent to be
    // alive.
    CallLog* m_log;
};

// The parent central-module DTM. Its IBRENK_Properties is a second object
// that can be withheld (offerProperties false).
class FakeParentDtm final
    : public zv7::com::ComObject<FakeParentDtm, zv7::com::DispatchImpl<IBRENK_PrivateOnlineAccess>,
                                 zv7::com::DispatchImpl<IBRENK_PrivateOnlineAccess2>> {
public:
    // Passing the log's address is fine because log is declared before m_properties: it is
    // constructed first and destroyed last.
    FakeParentDtm() : m_properties(new FakeParentProperties(&log)) { }

    CallLog log;
    // Looked at in each query for IBRENK_Properties, so a change takes effect at the next one;
    // interfaces handed out earlier keep working.
    bool offerProperties = true;
    // Returned after the call is logged, so a refused start still leaves its "startCyclicRead"
    // entry.
    HRESULT startCyclicReadAnswer = S_OK;
    // Independent of the offline flag, which is written even if this is a failure.
    HRESULT offlineAnswer = S_OK;
    USHORT changeId = 0x1234;
    // What isChangeIDChanged answers: the project's id still the station's
    // (0xFFFF) and not being read (0).
    USHORT changeIdConsistent = 0xFFFF;
    USHORT changeIdReading = 0;
    // What the station tests answer: the state test's flag and answer, the
    // module-error flag and the offline flag.
    VARIANT_BOOL writeAllowed = -1;
    // Returned together with the flag; a failure here does not keep writeAllowed from being
    // written.
    HRESULT writeAllowedAnswer = S_OK;
    VARIANT_BOOL moduleError = 0;
    VARIANT_BOOL offline = -1;
    // Reaches the properties object directly, even while offerProperties withholds it from
    // queries.
    FakeParentProperties& Properties() { return *m_properties; }

    // Passes a query for IBRENK_Properties to the second object, so the reference is counted there
    // and not on the parent. An unknown interface and withheld properties give the same
    // E_NOINTERFACE.
    HRESULT QueryOtherInterface(REFIID riid, void** ppv)
    {
        if (riid == IBRENK_Properties::iid && offerProperties)
            return m_properties->QueryInterface(riid, ppv);
        return E_NOINTERFACE;
    }

    // Both answers are USHORT. A caller that reads them as SHORT sees the default 0xFFFF as -1.
    HRESULT isChangeIDChanged(USHORT* changed, USHORT* busy) override
    {
        log.Add(L"isChangeIDChanged");
        *changed = changeIdConsistent;
        *busy = changeIdReading;
        return S_OK;
    }
    // The unsigned parameter decides the log text: a caller's -1 is recorded as "commitChangeID
    // 65535".
    HRESULT commitChangeID(USHORT keep) override
    {
        log.Add(L"commitChangeID " + std::to_wstring(keep));
        return S_OK;
    }
    // The argument is only logged; the id handed out is the changeId field and does not advance
    // from call to call.
    HRESULT getNewChangeID(USHORT value, LONG* id) override
    {
        log.Add(L"getNewChangeID " + std::to_wstring(value));
        *id = changeId;
        return S_OK;
    }
    HRESULT getConfigBlock(BYTE*) override { return E_NOTIMPL; }
    HRESULT getParameterBlock(BYTE*) override { return E_NOTIMPL; }
    HRESULT setConfigBlock(const BYTE*) override { return E_NOTIMPL; }
    HRESULT setParameterBlock(const BYTE*) override { return E_NOTIMPL; }
    HRESULT getProcessChannel(SHORT, BSTR*, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT getProcessChannelDescription(LONG, BSTR*) override { return E_NOTIMPL; }
    HRESULT getProcessChannelCount(LONG*) override { return E_NOTIMPL; }
    HRESULT requestSave() override { return E_NOTIMPL; }
    HRESULT getProcessChannelByIndex(LONG, BSTR*) override { return E_NOTIMPL; }
    HRESULT initProcessChannels(LONG, LONG, LONG) override { return E_NOTIMPL; }
    HRESULT getProcessDataLengths(LONG*, LONG*, LONG*) override { return E_NOTIMPL; }
    // The signed LONG keeps its sign in the log, so -1 gives "isWriteAllowed -1".
    HRESULT isWriteAllowed(LONG kind, VARIANT_BOOL* allowed) override
    {
        log.Add(L"isWriteAllowed " + std::to_wstring(kind));
        *allowed = writeAllowed;
        return writeAllowedAnswer;
    }
    // Answers "equal" for whatever slot is asked; the log shows which one it was. The message is
    // newly allocated and belongs to the caller.
    HRESULT getSlotCompareText(LONG slot, T_IF_COMPARE_TEXT* compare) override
    {
        log.Add(L"getSlotCompareText " + std::to_wstring(slot));
        compare->bEqual = 1;
        compare->message = SysAllocString(L"equal");
        return S_OK;
    }
    HRESULT getModulErrorFlag(VARIANT_BOOL* error) override
    {
        log.Add(L"getModulErrorFlag");
        *error = moduleError;
        return S_OK;
    }
    // Fixed at 0, so a test has to preset its variable to another value to see that the answer was
    // written.
    HRESULT getKPXStateFlag(VARIANT_BOOL* flag) override
    {
        log.Add(L"getKPXStateFlag");
        *flag = 0;
        return S_OK;
    }
    HRESULT openFunction() override { return E_NOTIMPL; }
    HRESULT setChannelProtected(LONG, SHORT) override { return E_NOTIMPL; }
    // A log with one start and one stop is how the scan tests check that the cyclic read is
    // paired.
    HRESULT startCyclicRead() override
    {
        log.Add(L"startCyclicRead");
        return startCyclicReadAnswer;
    }
    // The key comes as a pointer to a BSTR. The pointer must be valid, while a null BSTR behind it
    // is logged as "addClient " with nothing after the space.
    HRESULT addClient(BSTR* key) override
    {
        log.Add(L"addClient " + Text(*key));
        return S_OK;
    }
    HRESULT removeClient(BSTR* key) override
    {
        log.Add(L"removeClient " + Text(*key));
        return S_OK;
    }
    HRESULT stopCyclicRead() override
    {
        log.Add(L"stopCyclicRead");
        return S_OK;
    }
    // The parameter hides the member of the same name, hence this-> for the value.
    HRESULT isOffline(VARIANT_BOOL* offline) override
    {
        log.Add(L"isOffline");
        *offline = this->offline;
        return offlineAnswer;
    }

private:
    // Holds the second object for the parent's whole life, whether or not it is offered.
    CComPtr<FakeParentProperties> m_properties;
};

// The frame: the frame core with the central module "KPX1" around the
// parent object and the I/O module "GRT1" listed below parentTag (empty: no
// parent; a tag without a node: a parent the topology cannot lend).
inline std::shared_ptr<zv7::frame::CFrameCore> MakeFrame(IUnknown* parent, const std::wstring& parentTag = L"KPX1")
{
    auto frame = zv7::frame::CFrameCore::Create();
    // The tag of the parent's node is fixed. A parentTag of KPX9 therefore names a parent for
    // which the topology has no object to lend.
    frame->AddFakeNode(L"KPX1", parent);
    // The I/O module's node has no object of its own; the tests need it just for its container and
    // its place below parentTag.
    frame->AddFakeNode(L"GRT1", nullptr, parentTag);
    return frame;
}

// The calls the frame received after afterSeq, "Method ARGS" in order: the
// tag asked for or reported under, "OnProgress TITLE PERCENT SHOW" and
// "OnScanResponse INVOKEID".
inline std::vector<std::wstring> FrameLog(zv7::frame::CFrameCore& frame, std::uint64_t afterSeq = 0)
{
    // Turns the recorder's events into text lines that a test can compare as a whole.
    std::vector<std::wstring> calls;
    for (const zv7::frame::FrameEvent& event : frame.Recorder().Events()) {
        // The mark itself is excluded: with afterSeq 7 the first event taken is 8, so a test can
        // pass LastSeq() as it is. Events in the other direction are dropped.
        if (event.seq <= afterSeq || event.dir != "in")
            continue;
        // The space stays even if nothing follows it, and FrameLogOf matches such a line by its
        // "Method " beginning.
        std::string call = event.method + " ";
        // The title may contain spaces, as in "OnProgress Scanning channel 0 12 -1", where 12 is
        // the percentage and -1 the show flag. Compare the whole line instead of splitting it.
        if (event.method == "OnProgress")
            call += event.Arg("title") + " " + event.Arg("percent") + " " + event.Arg("show");
        else if (event.method == "OnScanResponse")
            call += event.Arg("invokeId");
        else
            call += event.tag;
        // Widened so that frame lines and the parent's CallLog entries have the same string type.
        calls.push_back(zv7::frame::Widen(call));
    }
    return calls;
}

// Filters by the same name rule as CallLog::CallsOf. Without afterSeq it counts from the frame's
// creation, so earlier steps of a test are included.
inline std::vector<std::wstring> FrameLogOf(zv7::frame::CFrameCore& frame, const std::wstring& method,
                                            std::uint64_t afterSeq = 0)
{
    std::vector<std::wstring> found;
    for (const std::wstring& call : FrameLog(frame, afterSeq))
        if (call.rfind(method + L" ", 0) == 0 || call == method)
            found.push_back(call);
    return found;
}

// The scan documents the frame received, in arrival order.
inline std::vector<std::wstring> ScanDocuments(zv7::frame::CFrameCore& frame)
{
    // Has no start mark: documents of earlier scans on the same frame stay in the list, and a test
    // that expects one document checks the size as well.
    std::vector<std::wstring> documents;
    for (const zv7::frame::FrameEvent& event : frame.Recorder().FindAll({"OnScanResponse", {}, {}}))
        documents.push_back(zv7::frame::Widen(event.Arg("document")));
    return documents;
}

}  // namespace grtdtm_test
