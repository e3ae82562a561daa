// The frame's container of one DTM node: the one free-threaded object behind
// every frame interface the DTM reaches from the container it was given.
// Each call is recorded; topology questions are answered at once, anything
// that makes the frame call a DTM again is posted to the main thread.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/com/ComObject.h"
#include "platform/com/Dispatch.h"
#include "platform/fdt/IFrameAuditTrail.h"
#include "platform/fdt/IFrameContainer.h"
#include "platform/fdt/IFrameDialog.h"
#include "platform/fdt/IFrameEvents.h"
#include "platform/fdt/IFrameGUI.h"
#include "platform/fdt/IFrameScanEvents.h"
#include "platform/fdt/IFrameTopology.h"

namespace zv7::frame {

class CFrameCore;
struct FrameEvent;

class CFrameContainer final
    : public zv7::com::ComObject<CFrameContainer, zv7::com::DispatchImpl<IFrameContainer>,
                                 zv7::com::DispatchImpl<IFrameEvents>, zv7::com::DispatchImpl<IFrameTopology>,
                                 zv7::com::DispatchImpl<IFrameGUI>, zv7::com::DispatchImpl<IFrameDialog>,
                                 zv7::com::DispatchImpl<IFrameAuditTrail>, zv7::com::DispatchImpl<IFrameScanEvents>> {
public:
    static constexpr bool aggregatable = false;
    static constexpr bool counts_module_lock = false;

    // A container with one reference, for the node of that tag.
    static IFrameContainer* Make(std::weak_ptr<CFrameCore> core, std::wstring tag);
    // For tests, as on a slow machine: every report and data-set request
    // (IFrameEvents, IFrameContainer) that a DTM makes from a thread other
    // than the caller's of this function waits this long before it is
    // served. Zero: none.
    static void SlowDtmThreads(std::chrono::milliseconds delay);

    // Every frame interface but those the answer switches withhold.
    HRESULT QueryInterface(REFIID riid, void** ppv) override;

    // IFrameContainer
    HRESULT SaveRequest(BSTR systemTag, VARIANT_BOOL* result) override;
    HRESULT LockDataSet(BSTR systemTag, VARIANT_BOOL* result) override;
    HRESULT UnlockDataSet(BSTR systemTag, VARIANT_BOOL* result) override;
    HRESULT GetXmlSchemaPath(BSTR* path) override;

    // IFrameEvents (OnScanResponse serves IFrameScanEvents too)
    HRESULT OnParameterChanged(BSTR systemTag, BSTR document) override;
    HRESULT OnErrorMessage(BSTR systemTag, BSTR text) override;
    HRESULT OnProgress(BSTR systemTag, BSTR title, SHORT percent, SHORT show) override;
    HRESULT OnUploadFinished(BSTR invokeId, VARIANT_BOOL success) override;
    HRESULT OnDownloadFinished(BSTR invokeId, VARIANT_BOOL success) override;
    HRESULT OnGUIClosed(BSTR invokeId) override;
    HRESULT OnFunctionChanged(BSTR systemTag) override;
    HRESULT Reserved8() override { return E_NOTIMPL; }
    HRESULT OnPrint(BSTR systemTag, BSTR functionCall) override;
    HRESULT Reserved10() override { return E_NOTIMPL; }
    HRESULT OnOnlineStateChanged(BSTR systemTag, VARIANT_BOOL online) override;
    HRESULT OnPreparedToRelease(BSTR systemTag) override;
    HRESULT OnPreparedToReleaseCommunication(BSTR systemTag) override;
    HRESULT OnInvokedFunctionFinished(BSTR invokeId, VARIANT_BOOL success) override;
    HRESULT OnScanResponse(BSTR invokeId, BSTR document) override;

    // IFrameTopology
    HRESULT GetParentNodes(BSTR systemTag, BSTR* systemTagList) override;
    HRESULT GetChildNodes(BSTR systemTag, BSTR channelPath, BSTR* systemTagList) override;
    HRESULT Reserved3() override { return E_NOTIMPL; }
    HRESULT Reserved4() override { return E_NOTIMPL; }
    HRESULT GetDtmForSystemTag(BSTR systemTag, IUnknown** dtm) override;
    HRESULT Reserved6() override { return E_NOTIMPL; }
    HRESULT Reserved7() override { return E_NOTIMPL; }
    HRESULT ReleaseDtmForSystemTag(BSTR systemTag, VARIANT_BOOL* result) override;

    // IFrameGUI
    HRESULT OpenGUIRequest(BSTR systemTag, BSTR functionCall, VARIANT_BOOL* result) override;
    HRESULT CloseGUIRequest(BSTR invokeId) override;

    // IFrameDialog
    HRESULT UserDialog(BSTR systemTag, BSTR userMessage, BSTR* answer) override;

    // IFrameAuditTrail
    HRESULT Begin(BSTR systemTag, VARIANT_BOOL* result) override;
    HRESULT AddEvent(BSTR systemTag, BSTR auditTrailDocument) override;
    HRESULT End(BSTR systemTag, VARIANT_BOOL* result) override;

    CFrameContainer() = default;

private:
    // Records the call, wakes the main loop and gives the HRESULT back.
    HRESULT Done(std::shared_ptr<CFrameCore>& core, FrameEvent& event);
    // The failure set for the event's method, recorded; nothing when none is set.
    std::optional<HRESULT> Fault(std::shared_ptr<CFrameCore>& core, FrameEvent& event);
    // The tag of the call's node; a different tag argument is a warning.
    void CheckTag(CFrameCore& core, BSTR systemTag, const char* method);
    // A report of the node's DTM that the frame only records.
    HRESULT Notice(const char* method, BSTR systemTag, std::vector<std::pair<std::string, std::string>> args = {});
    // A report under an invoke id, recorded under its node's tag.
    HRESULT InvokeNotice(const char* method, BSTR invokeId, std::optional<VARIANT_BOOL> success,
                         BSTR document = nullptr);
    // A grantable call: the script's switch, then the answer.
    HRESULT Switched(const char* interfaceName, const char* method, BSTR systemTag, VARIANT_BOOL* result,
                     bool (*grant)(CFrameCore&, const std::wstring&));

    std::weak_ptr<CFrameCore> m_core;
    std::wstring m_tag;
};

}  // namespace zv7::frame
