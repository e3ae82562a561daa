/*
 * Answers a caller at once through result and, for accepted scans and communication requests,
 * later through a callback from work handed to the shared state's Start. SetContext must come
 * before the other calls, since nearly all of them reach for that state. Two locks are in play:
 * the shared one guards the child tags of the ports, the channel's own guards the communication
 * callback. A refusal mostly comes as S_OK with VARIANT_FALSE, while error codes report bad
 * arguments.
 */
#include "frame/tests/testdtm/CTestChannel.h"

#include "platform/com/CComBSTR.h"
#include "platform/fdt/IFrameEvents.h"
#include "platform/fdt/IFrameScanEvents.h"
#include "platform/fdt/IFrameTopology.h"

namespace zv7::frametest {

namespace {
std::wstring Text(BSTR text)
{
    // The stored length is used instead of the terminator, so embedded null characters survive; a
    // null BSTR becomes an empty string.
    return text ? std::wstring(text, SysStringLen(text)) : std::wstring();
}
}  // namespace

void CTestChannel::SetContext(std::shared_ptr<TestDtmShared> shared, std::size_t port)
{
    m_shared = std::move(shared);
    m_port = port;
}

HRESULT CTestChannel::GetChannelPath(BSTR* channelPath)
{
    if (!channelPath)
        return E_POINTER;
    // With the tag GW1 and port index 1 the path is "GW1/Port 2".
    const std::wstring path = m_shared->Tag() + L"/" + PortName(m_port);
    *channelPath = SysAllocString(path.c_str());
    return S_OK;
}

HRESULT CTestChannel::GetChannelParameters(BSTR, BSTR, BSTR* document)
{
    // The channel has no parameters: a null document together with S_OK says so.
    if (!document)
        return E_INVALIDARG;
    *document = nullptr;
    return S_OK;
}

HRESULT CTestChannel::SetChannelParameters(BSTR, BSTR, BSTR, VARIANT_BOOL* result)
{
    if (!result)
        return E_INVALIDARG;
    *result = VARIANT_FALSE;
    return S_OK;
}

HRESULT CTestChannel::ScanRequest(BSTR, VARIANT_BOOL* result)
{
    if (!result)
        return E_INVALIDARG;
    *result = VARIANT_FALSE;
    return S_OK;
}

HRESULT CTestChannel::ScanRequest(BSTR invokeId, BSTR, VARIANT_BOOL* result)
{
    if (!invokeId || !result)
        return E_INVALIDARG;
    *result = VARIANT_FALSE;
    // Ports count from zero, so index 2 is "Port 3", which refuses while the call itself succeeds.
    if (m_port == 2)
        return S_OK;
    *result = VARIANT_TRUE;
    if (m_port == 3)
        return S_OK;  // accepted, never reported
    // The BSTR belongs to the caller and may be gone when the work runs, so its text is copied.
    const std::wstring id = Text(invokeId);
    const bool profibus = m_port == 0;
    // The work captures the shared state and not this channel, so it can still finish after the
    // channel has been released.
    m_shared->Start([shared = m_shared, id, profibus] {
        CComPtr<IFrameContainer> container = shared->Container();
        CComBSTR idText(id.c_str());
        if (profibus) {
            // A container that lacks the interface leaves events null, and the scan then ends
            // without a report.
            CComQIPtr<IFrameScanEvents> events(container);
            CComBSTR document(
                L"<FDT xmlns=\"x-schema:FDTProfibusScanIdentSchema.xml\" xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\">"
                L"<ScanIdentifications fdt:busCategory=\"036D1499-387B-11D4-86E1-00E0987270B9\" resultState=\"final\"/>"
                L"</FDT>");
            if (events)
                events->OnScanResponse(idText, document);
        } else {
            CComQIPtr<IFrameEvents> events(container);
            CComBSTR document(L"<TopologyScan xmlns=\"x-schema:DTMTopologyScanSchema.xml\"/>");
            if (events)
                events->OnScanResponse(idText, document);
        }
    });
    return S_OK;
}

HRESULT CTestChannel::CancelScan(BSTR, VARIANT_BOOL* result)
{
    if (!result)
        return E_INVALIDARG;
    *result = VARIANT_FALSE;
    return S_OK;
}

// Looks the child up in the frame and hands it straight back. Both steps must succeed, so a frame
// that fails to take the DTM back makes ValidateAddChild refuse the child.
bool CTestChannel::ChildKnownToFrame(const std::wstring& child)
{
    CComQIPtr<IFrameTopology> topology(m_shared->Container());
    if (!topology)
        return false;
    CComBSTR tag(child.c_str());
    CComPtr<IUnknown> dtm;
    if (topology->GetDtmForSystemTag(tag, &dtm) != S_OK || !dtm)
        return false;
    VARIANT_BOOL handedBack = VARIANT_FALSE;
    topology->ReleaseDtmForSystemTag(tag, &handedBack);
    return handedBack == VARIANT_TRUE;
}

HRESULT CTestChannel::ValidateAddChild(BSTR childSystemTag, VARIANT_BOOL* result)
{
    if (!childSystemTag || !result)
        return E_INVALIDARG;
    *result = VARIANT_FALSE;
    {
        // The lock ends with this block, before the frame is asked below. The mutex is not
        // recursive, so a frame that called back into the channel on the same thread would
        // otherwise block.
        std::lock_guard<std::mutex> guard(m_shared->lock);
        if (!m_shared->children[m_port].empty())
            return S_OK;  // one child a port
    }
    if (ChildKnownToFrame(Text(childSystemTag)))
        *result = VARIANT_TRUE;
    return S_OK;
}

HRESULT CTestChannel::ValidateRemoveChild(BSTR childSystemTag, VARIANT_BOOL* result)
{
    if (!childSystemTag || !result)
        return E_INVALIDARG;
    std::lock_guard<std::mutex> guard(m_shared->lock);
    *result = m_shared->children[m_port] == Text(childSystemTag) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT CTestChannel::OnAddChild(BSTR childSystemTag)
{
    if (!childSystemTag)
        return E_INVALIDARG;
    std::lock_guard<std::mutex> guard(m_shared->lock);
    // The tag is stored without a check and replaces an earlier one; the decision belongs to
    // ValidateAddChild.
    m_shared->children[m_port] = Text(childSystemTag);
    return S_OK;
}

HRESULT CTestChannel::OnRemoveChild(BSTR childSystemTag)
{
    if (!childSystemTag)
        return E_INVALIDARG;
    std::lock_guard<std::mutex> guard(m_shared->lock);
    // A tag that is not the port's child leaves the port unchanged, and the call still returns
    // S_OK.
    if (m_shared->children[m_port] == Text(childSystemTag))
        m_shared->children[m_port].clear();
    return S_OK;
}

HRESULT CTestChannel::AbortRequest(BSTR communicationReference)
{
    return communicationReference ? S_OK : E_POINTER;
}

HRESULT CTestChannel::ConnectRequest(IFdtCommunicationEvents* callback, BSTR invokeId, BSTR, BSTR request,
                                     VARIANT_BOOL* result)
{
    if (!result)
        return E_INVALIDARG;
    *result = VARIANT_FALSE;
    if (!callback || !invokeId || !request)
        return S_OK;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // The callback is stored before LoopBack runs, because LoopBack reads it to decide whether
        // the channel is connected. A second connect replaces the first callback.
        m_callback = callback;
    }
    return LoopBack(Answer::Connect, invokeId, request, result);
}

HRESULT CTestChannel::DisconnectRequest(BSTR invokeId, BSTR request, VARIANT_BOOL* result)
{
    if (!result)
        return E_INVALIDARG;
    *result = VARIANT_FALSE;
    if (!invokeId || !request)
        return S_OK;
    return LoopBack(Answer::Disconnect, invokeId, request, result);
}

HRESULT CTestChannel::TransactionRequest(BSTR invokeId, BSTR request, VARIANT_BOOL* result)
{
    if (!result)
        return E_INVALIDARG;
    *result = VARIANT_FALSE;
    if (!invokeId || !request)
        return E_INVALIDARG;
    return LoopBack(Answer::Transaction, invokeId, request, result);
}

HRESULT CTestChannel::LoopBack(Answer kind, BSTR invokeId, BSTR request, VARIANT_BOOL* result)
{
    // The copy taken under the lock gives the work its own reference, so an answer still arrives
    // after a disconnect has cleared the member.
    CComPtr<IFdtCommunicationEvents> callback;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        callback = m_callback;
    }
    if (!callback)
        return S_OK;  // not connected
    *result = VARIANT_TRUE;
    // The answer carries the request text unchanged; kind merely selects the callback method.
    m_shared->Start([callback, kind, id = Text(invokeId), text = Text(request)] {
        CComBSTR invoke(id.c_str()), answer(text.c_str());
        if (kind == Answer::Connect)
            callback->OnConnectResponse(invoke, answer);
        else if (kind == Answer::Disconnect)
            callback->OnDisconnectResponse(invoke, answer);
        else
            callback->OnTransactionResponse(invoke, answer);
    });
    if (kind == Answer::Disconnect) {
        std::lock_guard<std::mutex> guard(m_lock);
        // From here on a transaction finds no callback and gets S_OK with VARIANT_FALSE until the
        // next connect.
        m_callback.Release();
    }
    return S_OK;
}

HRESULT CTestChannel::GetSupportedProtocols(BSTR* protocols)
{
    if (!protocols)
        return E_INVALIDARG;
    *protocols = SysAllocString(L"");
    return S_OK;
}

// Sequences are refused; SequenceEnd and SequenceStart forward here and so give the same answer.
HRESULT CTestChannel::SequenceBegin(BSTR, VARIANT_BOOL* result)
{
    if (!result)
        return E_INVALIDARG;
    *result = VARIANT_FALSE;
    return S_OK;
}

HRESULT CTestChannel::SequenceEnd(BSTR invokeId, VARIANT_BOOL* result)
{
    return SequenceBegin(invokeId, result);
}
HRESULT CTestChannel::SequenceStart(BSTR invokeId, VARIANT_BOOL* result)
{
    return SequenceBegin(invokeId, result);
}

}  // namespace zv7::frametest
