// The frame's parent channel of a root DTM: a PROFIBUS central module
// reaches its station only through it. FDT DP-V1 documents go through the
// DTMs' document adapter, the identification splitter and the TCP link to
// the station (the simulator in tests and demonstrations).
//
// One callback owns the connection: a connect is refused for another
// protocol and while a connection is open or pending. The callback is parked
// in the global interface table; every answer reaches it on the transport's
// thread, after the request call has returned.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "common/helperclass/IFDTCommunicationEvent.h"
#include "platform/com/CComPtr.h"
#include "platform/com/ComObject.h"
#include "platform/com/Dispatch.h"
#include "platform/fdt/IFdtCommunication.h"
#include "dtmcore/IDPV1Communication.h"
#include "dtmcore/IDPV1CommunicationEvent.h"

class FDTXMLMsg;
class CFDTDPV1Adapter;

namespace zv7::frame {

class CIdentSplitter;

struct FrameChannelSettings {
    std::string address = "127.0.0.1";  // dotted IPv4
    long servicebusPort = 50000;
    long hartPort = 50001;
    std::string orderNumber;  // empty: the identification record is not served
    std::uint16_t manufacturerId = 0;
    std::wstring schemaFolder;  // the frame's, with its trailing separator
};

// A transport under the channel, kept alive by its owner handle.
struct FrameChannelTransport {
    std::shared_ptr<void> owner;
    IDPV1Communication* transport = nullptr;
};
// Makes the transport that reports to the given receiver.
using FrameTransportFactory = std::function<FrameChannelTransport(IDPV1CommunicationEvent* receiver)>;

// The TCP link to the station of the settings.
FrameTransportFactory StationTransport(const FrameChannelSettings& settings);

class CFrameDpv1Channel final
    : public zv7::com::ComObject<CFrameDpv1Channel, zv7::com::DispatchImpl<IFdtCommunication>>,
      public IFDTCommunicationEvent {
public:
    // Null when the address does not read or the schema folder gives no
    // document object; the reason in error.
    static CComPtr<CFrameDpv1Channel> Create(const FrameChannelSettings& settings, std::string& error);
    static CComPtr<CFrameDpv1Channel> Create(const FrameChannelSettings& settings, const FrameTransportFactory& factory,
                                             std::string& error);

    CFrameDpv1Channel();
    ~CFrameDpv1Channel() override;
    void FinalRelease();

    // Aborts what is open (the callback hears OnAbort), forgets the callback
    // and stops the transport; later requests are refused. Main thread.
    void Close();
    // Aborts an open or pending connection; the callback hears OnAbort.
    void AbortOpen();
    bool IsConnected() const;

    // IFdtCommunication
    HRESULT AbortRequest(BSTR communicationReference) override;
    HRESULT ConnectRequest(IFdtCommunicationEvents* callback, BSTR invokeId, BSTR protocolId, BSTR request,
                           VARIANT_BOOL* result) override;
    HRESULT DisconnectRequest(BSTR invokeId, BSTR request, VARIANT_BOOL* result) override;
    HRESULT TransactionRequest(BSTR invokeId, BSTR request, VARIANT_BOOL* result) override;
    HRESULT GetSupportedProtocols(BSTR* protocols) override;
    HRESULT SequenceBegin(BSTR invokeId, VARIANT_BOOL* result) override;
    HRESULT SequenceEnd(BSTR invokeId, VARIANT_BOOL* result) override;
    HRESULT SequenceStart(BSTR invokeId, VARIANT_BOOL* result) override;

    // IFDTCommunicationEvent: the adapter's answers, on transport threads.
    HRESULT OnConnectResponse(BSTR invokeId, BSTR response) override;
    HRESULT OnDisconnectResponse(BSTR invokeId, BSTR response) override;
    HRESULT OnTransactionResponse(BSTR invokeId, BSTR response) override;
    HRESULT OnAbort(BSTR communicationReference) override;

private:
    enum class LinkState {
        Idle,
        Pending,
        Connected,
        Closed
    };

    // The callback of the connection; null when there is none.
    CComPtr<IFdtCommunicationEvents> Callback() const;
    bool Keep(IFdtCommunicationEvents* callback);
    void Forget();
    void StopTransport();

    // Held while a request runs, so that no answer overtakes its call.
    std::mutex m_requestLock;
    mutable std::mutex m_lock;
    LinkState m_state = LinkState::Idle;
    std::wstring m_reference;  // of the open connection
    mutable std::mutex m_callbackLock;
    DWORD m_callbackCookie = 0;  // in the global interface table; under m_callbackLock

    std::unique_ptr<FDTXMLMsg> m_documents;
    std::unique_ptr<CIdentSplitter> m_splitter;
    std::unique_ptr<CFDTDPV1Adapter> m_adapter;
    FrameChannelTransport m_transport;
};

}  // namespace zv7::frame
