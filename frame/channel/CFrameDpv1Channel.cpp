/*
 * Gives a DTM one DPV1 connection at a time to a station. Requests check the link state and go
 * through the adapter to the transport; answers return through the On... methods, which update the
 * state and pass them to the callback parked at connect. m_requestLock lets one request run at a
 * time and is taken before m_lock, which guards the state and the reference; the callback is
 * called with neither held. Closing aborts what is open, tells the DTM and then ends the
 * transport.
 */
#include "frame/channel/CFrameDpv1Channel.h"

#include <cwctype>

#include "common/xmlhelperclass/FDTXMLMsg.h"
#include "dtmcore/CFDTDPV1Adapter.h"
#include "frame/channel/CIdentSplitter.h"
#include "kpxdtm/CDPV1ClientSocket.h"
#include "platform/com/GlobalInterfaceTable.h"
#include "platform/net/Winsock.h"

namespace zv7::frame {

namespace {

// A null BSTR reads as empty. The length comes from the string itself, so embedded zeros do not
// cut it short.
std::wstring Text(BSTR text)
{
    return text ? std::wstring(text, ::SysStringLen(text)) : std::wstring();
}

// GUID texts compare without braces and case.
std::wstring GuidKey(std::wstring text)
{
    // 38 characters are the 36 of a GUID and its two braces. Text of another form is only put into
    // upper case, so it still compares, but as it stands.
    if (text.size() == 38 && text.front() == L'{' && text.back() == L'}')
        text = text.substr(1, 36);
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towupper(c));
    return text;
}

// The TCP link and the station address it reads at each connect.
struct StationLink {
    // The socket gets a pointer to this field, so it is declared first and thereby destroyed after
    // the socket. The struct lives on the heap, where its address does not change.
    DWORD address = 0;
    std::unique_ptr<CDPV1ClientSocket> socket;
};

}  // namespace

// The settings are captured by value, so the factory can run after the caller's are gone. An
// address that does not parse gives back an empty transport, which Create reports as an error.
FrameTransportFactory StationTransport(const FrameChannelSettings& settings)
{
    return [settings](IDPV1CommunicationEvent* receiver) {
        FrameChannelTransport made;
        std::uint32_t address = 0;
        if (!zv7::net::ParseIPv4(settings.address.c_str(), &address))
            return made;
        auto link = std::make_shared<StationLink>();
        link->address = address;
        link->socket =
            std::make_unique<CDPV1ClientSocket>(receiver, &link->address, settings.servicebusPort, settings.hartPort);
        // A plain pointer into the link, valid only while owner holds the link; the two must be
        // kept and dropped together.
        made.transport = link->socket.get();
        made.owner = link;
        return made;
    };
}

// Checks the address before anything is built, so the user reads which address is wrong rather
// than the general transport error a failing factory leads to.
CComPtr<CFrameDpv1Channel> CFrameDpv1Channel::Create(const FrameChannelSettings& settings, std::string& error)
{
    std::uint32_t address = 0;
    if (!zv7::net::ParseIPv4(settings.address.c_str(), &address)) {
        error = "\"" + settings.address + "\" is no IPv4 address";
        return {};
    }
    return Create(settings, StationTransport(settings), error);
}

// The parts depend on each other in a ring: the adapter needs the documents and the splitter, the
// transport needs the adapter as its receiver, and the splitter needs both of these. That is why
// the splitter is made early but attached last.
CComPtr<CFrameDpv1Channel> CFrameDpv1Channel::Create(const FrameChannelSettings& settings,
                                                     const FrameTransportFactory& factory, std::string& error)
{
    CComPtr<CFrameDpv1Channel> channel(new CFrameDpv1Channel);
    try {
        channel->m_documents = std::make_unique<FDTXMLMsg>(CComBSTR(settings.schemaFolder.c_str()));
    } catch (...) {
        error = "the parent channel finds no FDT schemas";
        return {};
    }
    channel->m_splitter = std::make_unique<CIdentSplitter>(settings.manufacturerId, settings.orderNumber);
    channel->m_adapter =
        std::make_unique<CFDTDPV1Adapter>(channel->m_documents.get(), channel.p, channel->m_splitter.get());
    channel->m_transport = factory(channel->m_adapter.get());
    if (!channel->m_transport.transport) {
        error = "the parent channel's transport cannot be made";
        channel->Close();
        return {};
    }
    channel->m_splitter->Attach(channel->m_adapter.get(), channel->m_transport.transport);
    return channel;
}

CFrameDpv1Channel::CFrameDpv1Channel() = default;

// Tells no callback anything, unlike FinalRelease. After a Close the swap in StopTransport takes
// out an empty transport.
CFrameDpv1Channel::~CFrameDpv1Channel()
{
    StopTransport();
}

void CFrameDpv1Channel::FinalRelease()
{
    Close();
}

void CFrameDpv1Channel::StopTransport()
{
    // No request uses the transport once it is taken out under the request
    // lock; it ends outside that lock, since its worker may be waiting for
    // the lock with an answer.
    FrameChannelTransport transport;
    {
        std::lock_guard<std::mutex> request(m_requestLock);
        std::swap(transport, m_transport);
    }
    // The splitter was given the transport's pointer in Attach, so it is stopped while the
    // transport still exists.
    if (m_splitter)
        m_splitter->Stop();
    transport = {};
}

// The state leaves Pending or Connected under m_lock before anyone is told, so a connect answer or
// an abort arriving later finds it changed and is not passed on. A pending connect has no
// reference yet: no abort document is sent, and the callback gets an empty reference.
void CFrameDpv1Channel::AbortOpen()
{
    CComPtr<IFdtCommunicationEvents> callback;
    std::wstring reference;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_state != LinkState::Pending && m_state != LinkState::Connected)
            return;
        reference = m_reference;
        m_state = LinkState::Idle;
        m_reference.clear();
    }
    // Fetched before Forget, which revokes the table entry it comes from.
    callback = Callback();
    Forget();
    if (!reference.empty() && m_documents && m_adapter) {
        CComBSTR document;
        m_documents->CreateAbort(CComBSTR(reference.c_str()), document);
        // Taken only after m_lock was released; holding m_lock here would reverse the lock order
        // the requests use and could deadlock with them.
        std::lock_guard<std::mutex> request(m_requestLock);
        // An exception from the adapter is dropped so that the callback is still told and closing
        // goes on.
        try {
            m_adapter->Abort(document);
        } catch (...) {
        }
    }
    if (callback) {
        CComBSTR text(reference.c_str());
        callback->OnAbort(text);
    }
}

// Closed differs from Idle, so a ConnectRequest that comes later is turned down. The second Forget
// is for a callback still parked when AbortOpen found nothing open and returned early.
void CFrameDpv1Channel::Close()
{
    AbortOpen();
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_state = LinkState::Closed;
    }
    Forget();
    StopTransport();
}

bool CFrameDpv1Channel::IsConnected() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_state == LinkState::Connected;
}

// The callback is parked in the process's table itself, which, unlike the
// class-object route, serves threads that never joined an apartment (a
// DTM's worker threads often have not).
CComPtr<IFdtCommunicationEvents> CFrameDpv1Channel::Callback() const
{
    // Cookie 0 means that nothing is parked. Then, or when the table cannot deliver, the result is
    // empty, so callers must test it.
    std::lock_guard<std::mutex> guard(m_callbackLock);
    CComPtr<IFdtCommunicationEvents> callback;
    if (m_callbackCookie != 0)
        zv7::com::GlobalInterfaceTable()->GetInterfaceFromGlobal(m_callbackCookie, IID_IFdtCommunicationEvents,
                                                                 reinterpret_cast<void**>(&callback));
    return callback;
}

bool CFrameDpv1Channel::Keep(IFdtCommunicationEvents* callback)
{
    std::lock_guard<std::mutex> guard(m_callbackLock);
    IGlobalInterfaceTable* table = zv7::com::GlobalInterfaceTable();
    if (m_callbackCookie != 0)
        table->RevokeInterfaceFromGlobal(m_callbackCookie);
    // Cleared before the new registration, so a failure leaves "none" behind and not a cookie
    // already revoked.
    m_callbackCookie = 0;
    DWORD cookie = 0;
    if (table->RegisterInterfaceInGlobal(callback, IID_IFdtCommunicationEvents, &cookie) != S_OK)
        return false;
    m_callbackCookie = cookie;
    return true;
}

void CFrameDpv1Channel::Forget()
{
    std::lock_guard<std::mutex> guard(m_callbackLock);
    if (m_callbackCookie != 0)
        zv7::com::GlobalInterfaceTable()->RevokeInterfaceFromGlobal(m_callbackCookie);
    m_callbackCookie = 0;
}

// --- requests -----------------------------------------------------------------------

HRESULT CFrameDpv1Channel::AbortRequest(BSTR communicationReference)
{
    // Held to the end, so that no other request reaches the adapter between the change of state
    // and the abort.
    std::lock_guard<std::mutex> request(m_requestLock);
    std::wstring reference;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Only the connection this channel holds; another reference changes nothing.
        if (m_state != LinkState::Connected || GuidKey(m_reference) != GuidKey(Text(communicationReference)))
            return S_OK;
        reference = m_reference;
        // Idle before the adapter is called: an OnAbort for the same reference then returns
        // without telling the DTM, which asked for the abort itself.
        m_state = LinkState::Idle;
        m_reference.clear();
    }
    Forget();
    CComBSTR document;
    if (!m_documents->CreateAbort(CComBSTR(reference.c_str()), document))
        return S_OK;
    try {
        m_adapter->Abort(document);
    } catch (...) {
    }
    return S_OK;
}

// A refusal is S_OK with a false result: no callback, another protocol, or a link that is not
// Idle. Errors in the HRESULT are kept for a null result pointer and for what the adapter returns
// or throws.
HRESULT CFrameDpv1Channel::ConnectRequest(IFdtCommunicationEvents* callback, BSTR invokeId, BSTR protocolId,
                                          BSTR request, VARIANT_BOOL* result)
{
    if (!result)
        return E_POINTER;
    *result = VARIANT_FALSE;
    if (!callback || GuidKey(Text(protocolId)) != GuidKey(FDT_PROTOCOL_PROFIBUS_DPV1))
        return S_OK;
    std::lock_guard<std::mutex> requestGuard(m_requestLock);
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_state != LinkState::Idle)
            return S_OK;
        // Claims the link before the adapter is called; OnConnectResponse accepts an answer only
        // in this state.
        m_state = LinkState::Pending;
    }
    VARIANT_BOOL accepted = VARIANT_FALSE;
    HRESULT hr = S_OK;
    // The callback is parked first because the answer looks for it there. If parking fails,
    // accepted stays false and the block below undoes the claim.
    if (Keep(callback)) {
        try {
            hr = m_adapter->ConnectRequest(this, invokeId, protocolId, request, &accepted);
        } catch (...) {
            hr = E_INVALIDARG;  // an invoke id that is no GUID
        }
    }
    // Returns to Idle and gives up the callback, so that the DTM can try to connect again.
    if (hr != S_OK || accepted != VARIANT_TRUE) {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_state = LinkState::Idle;
        }
        Forget();
    }
    *result = hr == S_OK ? accepted : VARIANT_FALSE;
    return hr;
}

// The state stays Connected until OnDisconnectResponse arrives, so a refused disconnect leaves the
// connection usable.
HRESULT CFrameDpv1Channel::DisconnectRequest(BSTR invokeId, BSTR request, VARIANT_BOOL* result)
{
    if (!result)
        return E_POINTER;
    *result = VARIANT_FALSE;
    std::lock_guard<std::mutex> requestGuard(m_requestLock);
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_state != LinkState::Connected)
            return S_OK;
    }
    try {
        return m_adapter->DisconnectRequest(this, invokeId, request, result);
    } catch (...) {
        *result = VARIANT_FALSE;
        return E_INVALIDARG;
    }
}

// Needs an established connection: while the connect is still pending, the result is false with
// S_OK. The answer comes later through OnTransactionResponse.
HRESULT CFrameDpv1Channel::TransactionRequest(BSTR invokeId, BSTR request, VARIANT_BOOL* result)
{
    if (!result)
        return E_POINTER;
    *result = VARIANT_FALSE;
    std::lock_guard<std::mutex> requestGuard(m_requestLock);
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_state != LinkState::Connected)
            return S_OK;
    }
    try {
        return m_adapter->TransactionRequest(this, invokeId, request, result);
    } catch (...) {
        *result = VARIANT_FALSE;
        return E_INVALIDARG;
    }
}

// The caller owns the returned string and must free it; on failure it stays null.
HRESULT CFrameDpv1Channel::GetSupportedProtocols(BSTR* protocols)
{
    if (!protocols)
        return E_POINTER;
    *protocols = nullptr;
    CComBSTR document;
    if (!m_documents || !m_documents->CreateProtocols(0, FDT_COMMUNICATION_PROFIBUS_DPV1, document))
        return E_FAIL;
    *protocols = document.Detach();
    return S_OK;
}

// Request sequences are not offered.
HRESULT CFrameDpv1Channel::SequenceBegin(BSTR, VARIANT_BOOL* result)
{
    // A false result with S_OK says no without raising an error. SequenceEnd and SequenceStart
    // answer through this method too.
    if (!result)
        return E_POINTER;
    *result = VARIANT_FALSE;
    return S_OK;
}

HRESULT CFrameDpv1Channel::SequenceEnd(BSTR invokeId, VARIANT_BOOL* result)
{
    return SequenceBegin(invokeId, result);
}

HRESULT CFrameDpv1Channel::SequenceStart(BSTR invokeId, VARIANT_BOOL* result)
{
    return SequenceBegin(invokeId, result);
}

// --- answers ------------------------------------------------------------------------

HRESULT CFrameDpv1Channel::OnConnectResponse(BSTR invokeId, BSTR response)
{
    {
        // Taken and released at once: it waits until a request still running has returned, so the
        // state that request sets is in place. Keeping the lock longer would block a DTM that
        // sends its next request from inside the callback.
        std::lock_guard<std::mutex> request(m_requestLock);
    }
    LONG kind = DPV1_ANSWER_NONE;
    ConnectResponseElement connect;
    CommunicationErrorElement error;
    const bool read = m_documents->ParseConnectResponse(CComBSTR(response), kind, connect, error);
    // A document that cannot be parsed, an answer of another kind and a non-zero error code all
    // count as a failed connect and lead back to Idle.
    const bool good = read && kind == DPV1_ANSWER_CONNECT_RESPONSE && connect.GetErrorCode() == 0;
    CComPtr<IFdtCommunicationEvents> callback = Callback();
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_state != LinkState::Pending)
            return S_OK;  // aborted or closed meanwhile
        m_state = good ? LinkState::Connected : LinkState::Idle;
        m_reference = good ? Text(connect.GetCommunicationReference()) : std::wstring();
    }
    // Revokes the table entry only; the pointer fetched above still carries the failed answer to
    // the DTM.
    if (!good)
        Forget();
    return callback ? callback->OnConnectResponse(invokeId, response) : S_OK;
}

// The response is not parsed: whatever it says, a Connected link becomes Idle and the callback is
// given up after this last answer.
HRESULT CFrameDpv1Channel::OnDisconnectResponse(BSTR invokeId, BSTR response)
{
    {
        std::lock_guard<std::mutex> request(m_requestLock);
    }
    CComPtr<IFdtCommunicationEvents> callback = Callback();
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_state == LinkState::Connected) {
            m_state = LinkState::Idle;
            m_reference.clear();
        }
    }
    Forget();
    return callback ? callback->OnDisconnectResponse(invokeId, response) : S_OK;
}

// Leaves the state alone. An answer arriving after the callback was given up finds none and is
// dropped with S_OK.
HRESULT CFrameDpv1Channel::OnTransactionResponse(BSTR invokeId, BSTR response)
{
    {
        std::lock_guard<std::mutex> request(m_requestLock);
    }
    CComPtr<IFdtCommunicationEvents> callback = Callback();
    return callback ? callback->OnTransactionResponse(invokeId, response) : S_OK;
}

HRESULT CFrameDpv1Channel::OnAbort(BSTR communicationReference)
{
    {
        std::lock_guard<std::mutex> request(m_requestLock);
    }
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // The reference must match, so a late abort of an earlier connection does not end the
        // present one. Braces and case do not count in the comparison.
        if (m_state != LinkState::Connected || GuidKey(m_reference) != GuidKey(Text(communicationReference)))
            return S_OK;
        m_state = LinkState::Idle;
        m_reference.clear();
    }
    CComPtr<IFdtCommunicationEvents> callback = Callback();
    Forget();
    return callback ? callback->OnAbort(communicationReference) : S_OK;
}

}  // namespace zv7::frame
