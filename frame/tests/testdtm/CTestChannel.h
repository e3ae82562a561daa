// One port of the test gateway: its path, one child below it that the frame
// must know, and a loop-back communication that answers every request with
// the request itself on a thread of its own.
#pragma once

#include <memory>
#include <string>

#include "frame/tests/testdtm/TestDtmShared.h"
#include "platform/com/ComObject.h"
#include "platform/com/Dispatch.h"
#include "platform/fdt/IFdtChannel.h"
#include "platform/fdt/IFdtChannelScan.h"
#include "platform/fdt/IFdtChannelSubTopology.h"
#include "platform/fdt/IFdtCommunication.h"

namespace zv7::frametest {

// Two of the four interfaces bring a ScanRequest. The one without a scan document refuses on all
// ports; the one with it behaves by port.
class CTestChannel final
    : public zv7::com::ComObject<CTestChannel, zv7::com::DispatchImpl<IFdtChannel>,
                                 zv7::com::DispatchImpl<IFdtChannelSubTopology>,
                                 zv7::com::DispatchImpl<IFdtCommunication>, zv7::com::DispatchImpl<IFdtChannelScan>> {
public:
    // A new channel has no shared state yet, so SetContext has to follow before it is handed out.
    CTestChannel() = default;
    void SetContext(std::shared_ptr<TestDtmShared> shared, std::size_t port);
    // Turns the zero-based index into the name seen outside: 0 gives "Port 1", 3 gives "Port 4".
    static std::wstring PortName(std::size_t port) { return L"Port " + std::to_wstring(port + 1); }

    // IFdtChannel
    HRESULT GetChannelPath(BSTR* channelPath) override;
    HRESULT GetChannelParameters(BSTR parameterPath, BSTR protocolId, BSTR* document) override;
    HRESULT SetChannelParameters(BSTR parameterPath, BSTR protocolId, BSTR document, VARIANT_BOOL* result) override;

    // IFdtChannelSubTopology
    HRESULT ScanRequest(BSTR invokeId, VARIANT_BOOL* result) override;
    // Asks without changing anything; OnAddChild is what records the child.
    HRESULT ValidateAddChild(BSTR childSystemTag, VARIANT_BOOL* result) override;
    HRESULT ValidateRemoveChild(BSTR childSystemTag, VARIANT_BOOL* result) override;
    HRESULT OnAddChild(BSTR childSystemTag) override;
    HRESULT OnRemoveChild(BSTR childSystemTag) override;

    // IFdtCommunication
    HRESULT AbortRequest(BSTR communicationReference) override;
    HRESULT ConnectRequest(IFdtCommunicationEvents* callback, BSTR invokeId, BSTR protocolId, BSTR request,
                           VARIANT_BOOL* result) override;
    HRESULT DisconnectRequest(BSTR invokeId, BSTR request, VARIANT_BOOL* result) override;
    // Needs an earlier ConnectRequest, else result stays VARIANT_FALSE.
    HRESULT TransactionRequest(BSTR invokeId, BSTR request, VARIANT_BOOL* result) override;
    HRESULT GetSupportedProtocols(BSTR* protocols) override;
    HRESULT SequenceBegin(BSTR invokeId, VARIANT_BOOL* result) override;
    HRESULT SequenceEnd(BSTR invokeId, VARIANT_BOOL* result) override;
    HRESULT SequenceStart(BSTR invokeId, VARIANT_BOOL* result) override;

    // IFdtChannelScan: "Port 1" reports through IFrameScanEvents, "Port 2"
    // through IFrameEvents, "Port 3" refuses and "Port 4" never reports.
    HRESULT ScanRequest(BSTR invokeId, BSTR scanRequest, VARIANT_BOOL* result) override;
    // Refuses on every port, so a scan on "Port 4" cannot be ended this way.
    HRESULT CancelScan(BSTR invokeId, VARIANT_BOOL* result) override;

private:
    enum class Answer {
        Connect,
        Disconnect,
        Transaction
    };
    // Callers check the arguments and set result to VARIANT_FALSE beforehand, because an
    // unconnected channel returns without writing it.
    HRESULT LoopBack(Answer kind, BSTR invokeId, BSTR request, VARIANT_BOOL* result);
    // Calls into the frame, so the shared lock must not be held.
    bool ChildKnownToFrame(const std::wstring& child);

    // Work that has been started holds its own reference to this state.
    std::shared_ptr<TestDtmShared> m_shared;
    std::size_t m_port = 0;
    // Guards m_callback; the child tags are under the lock in the shared state.
    std::mutex m_lock;
    // Null before the first connect and again after a disconnect.
    CComPtr<IFdtCommunicationEvents> m_callback;
};

}  // namespace zv7::frametest
