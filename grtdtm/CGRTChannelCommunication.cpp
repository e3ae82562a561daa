/*
 * Takes the requests of child DTMs down to HART channels and brings the answers back up to them. A
 * connect creates a channel and registers it in the pool under its invoke id; a successful answer
 * files it under the communication reference, by which disconnects and transactions find it later.
 * Answers find their channel by invoke id. Requests and answers hold the lock for reading, while
 * Abort and OnAbort hold it for writing, so no channel is in use by a request or answer while the
 * pool aborts. Scans go straight to m_scan without taking this lock.
 */
#include "grtdtm/CGRTChannelCommunication.h"

#include "common/xmlhelperclass/FDTXMLMsg.h"
#include "common/xmlhelperclass/XmlValueCopy.h"
#include "dtmcore/CFDTMessageRouter.h"
#include "grtdtm/AbortWait.h"
#include "grtdtm/CGRTHartChannel.h"

namespace {

// Releases the lock taken for one request or answer, read or write.
template <void (CReaderWriterLock::*Release)()>
class Held {
public:
    // Does not acquire anything: the caller must already hold the lock in the mode that Release
    // gives back.
    explicit Held(CReaderWriterLock& lock) : m_lock(lock) { }
    ~Held() { (m_lock.*Release)(); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

private:
    CReaderWriterLock& m_lock;
};
using ReadHeld = Held<&CReaderWriterLock::ReleaseRead>;
using WriteHeld = Held<&CReaderWriterLock::ReleaseWrite>;

}  // namespace

CGRTChannelCommunication::CGRTChannelCommunication(const LONG* slot, LONG channel, CConnectionManagement* management,
                                                   CFDTMessageRouter* router, CServicebusAdapter* servicebus,
                                                   FDTXMLMsg* document, CDtmProperties* properties,
                                                   CGRTParameter* const* dataSet, CLanguageResources* language)
    : m_channel(channel),
      m_router(router),
      m_management(management),
      m_servicebus(servicebus),
      m_document(document),
      m_slot(slot),
      m_pool(document, router),
      m_scan(router, management, properties, document, dataSet, language, slot, channel),
      m_abortWaitStep(AbortWaitStepMilliseconds)
{
}

CGRTChannelCommunication::~CGRTChannelCommunication() = default;

HRESULT CGRTChannelCommunication::ConnectRequest(IFdtCommunicationEvents* callback, BSTR invokeId, BSTR protocolId,
                                                 BSTR request, VARIANT_BOOL* accepted)
{
    return RunRequest(accepted, [&] {
        const CGUID id{CComBSTR(invokeId)};
        auto* channel = new CGRTHartChannel(m_slot, m_channel, m_router, m_document, m_management, this);
        // A channel the pool did not register still belongs to this method and is deleted here.
        // *accepted keeps the 0 set by RunRequest, so the child sees a refusal although the result
        // is S_OK.
        if (!m_pool.AddRequest(id, channel)) {
            delete channel;
            return S_OK;
        }
        // The request is registered before it is sent, so an answer that comes before this call
        // returns already finds its channel.
        channel->ConnectRequest(callback, invokeId, protocolId, request, accepted);
        if (*accepted == 0) {
            // No answer will come for it.
            m_pool.RemoveRequest(id);
            // Comes after RemoveRequest, so that the invoke id no longer leads to a channel being
            // disposed of.
            m_pool.DisposeChannel(channel);
        }
        return S_OK;
    });
}

// Must run inside RunRequest, which has set *accepted to 0 and holds the read lock. The invoke id
// and its reference are registered before the call, since the answer may arrive during it. An
// unknown reference or a failed registration therefore ends as S_OK with *accepted 0.
template <class Call>
HRESULT CGRTChannelCommunication::ForwardRequest(const CGUID& invokeId, const CGUID& reference,
                                                 VARIANT_BOOL* accepted, Call call)
{
    CGRTHartChannel* channel = nullptr;
    if (!m_pool.FindChannel(reference, &channel))
        return S_OK;
    if (!m_pool.AddRequest(invokeId, channel))
        return S_OK;
    if (!m_pool.AddInvokeReference(invokeId, reference)) {
        // Undoes the registration just made; otherwise the pool would keep a request that was
        // never sent.
        m_pool.RemoveRequest(invokeId);
        return S_OK;
    }
    const HRESULT result = call(channel);
    // The test is on *accepted and not on the result: a refused request gets no answer that would
    // clear its two entries, whatever HRESULT the channel gave.
    if (*accepted == 0) {
        m_pool.RemoveRequest(invokeId);
        m_pool.RemoveInvokeReference(invokeId);
    }
    return result;
}

template <class Body>
HRESULT CGRTChannelCommunication::RunRequest(VARIANT_BOOL* accepted, Body body)
{
    if (accepted)
        *accepted = 0;
    // With a null accepted the lock is not even tried, so there is nothing to release. Past this
    // line the body may write through accepted without a check.
    if (!accepted || !m_lock.TryAcquireRead())
        return S_OK;
    ReadHeld held(m_lock);
    try {
        return body();
    } catch (...) {
        *accepted = 0;
        // The body may have set *accepted before it threw, which is why it is cleared again above.
        return S_OK;
    }
}

HRESULT CGRTChannelCommunication::DisconnectRequest(BSTR invokeId, BSTR request, VARIANT_BOOL* accepted)
{
    return RunRequest(accepted, [&] {
        CComBSTR reference;
        if (!m_document->ReadHartDisconnectRequest(CComBSTR(request), reference))
            return S_OK;
        CComBSTR document;
        // The channel gets a document built by the pool from the reference, not the child's own
        // text.
        m_pool.CreateDisconnectDocument(reference, document);
        return ForwardRequest(CGUID(CComBSTR(invokeId)), CGUID(reference), accepted, [&](CGRTHartChannel* channel) {
            return channel->DisconnectRequest(invokeId, document, accepted);
        });
    });
}

HRESULT CGRTChannelCommunication::TransactionRequest(BSTR invokeId, BSTR request, VARIANT_BOOL* accepted)
{
    return RunRequest(accepted, [&] {
        DataExchangeRequestElement exchange;
        CommunicationDataElement data;
        if (!m_document->ReadHartDataExchangeRequest(CComBSTR(request), exchange, data))
            return S_OK;
        CComBSTR document;
        m_pool.CreateTransactionDocument(exchange, data, document);
        // The second attribute of the exchange element serves as the communication reference, so
        // this index depends on the order in which ReadHartDataExchangeRequest fills the
        // attributes.
        const CGUID reference{XmlTextValue(exchange.attributes[1])};
        return ForwardRequest(CGUID(CComBSTR(invokeId)), reference, accepted, [&](CGRTHartChannel* channel) {
            return channel->TransactionRequest(invokeId, document, accepted);
        });
    });
}

HRESULT CGRTChannelCommunication::Abort(BSTR request)
{
    // An abort waits for its turn where a request would be refused. The step comes from a member
    // so that it can be shortened.
    AcquireWriteWhilePumping(m_lock, m_abortWaitStep);
    WriteHeld held(m_lock);
    try {
        AbortElement abort;
        // A document that cannot be read aborts nothing, and the child still gets S_OK.
        if (m_document->ReadHartAbort(CComBSTR(request), abort))
            m_pool.Abort(CGUID(abort.GetCommunicationReference()));
    } catch (...) {
    }
    return S_OK;
}

HRESULT CGRTChannelCommunication::ScanRequest(BSTR invokeId, BSTR, ULONG, VARIANT_BOOL* started)
{
    try {
        if (started)
            *started = 0;
        const HRESULT result = m_scan.StartScan(invokeId);
        // Only S_OK counts as started. With S_FALSE the caller gets that code back and *started
        // stays 0; -1 is VARIANT_TRUE.
        if (result == S_OK && started)
            *started = -1;
        return result;
    } catch (...) {
        return E_FAIL;
    }
}

bool CGRTChannelCommunication::StartScan(CGUID invokeId)
{
    try {
        // The same scan as ScanRequest, reduced to a bool: success codes other than S_OK also give
        // false.
        return m_scan.StartScan(invokeId.GetString()) == S_OK;
    } catch (...) {
        return false;
    }
}

HRESULT CGRTChannelCommunication::CancelScan(BSTR invokeId, VARIANT_BOOL* cancelled)
{
    try {
        return m_scan.CancelScan(invokeId, cancelled);
    } catch (...) {
        return E_FAIL;
    }
}

bool CGRTChannelCommunication::OnConnectResponse(CGUID invokeId, LONG answerKind, CComBSTR tag, BYTE preambleCount,
                                                 BYTE primaryMaster, CGUID communicationReference, BYTE shortAddress,
                                                 T_HART_LONG_ADDRESS longAddress, LONG errorCode,
                                                 CommunicationErrorElement error)
{
    // Answers wait for the lock, unlike requests, which give up at once: a refused request can be
    // repeated by the child, a dropped answer would be lost.
    m_lock.AcquireRead();
    ReadHeld held(m_lock);
    try {
        CGRTHartChannel* channel = nullptr;
        if (!m_pool.FindRequest(invokeId, &channel))
            return false;
        // The pool is asked to take the channel only for a clean answer: kind 0 with error code 5
        // stops before TakeConnectedChannel and leaves connected false. Filing it before the
        // channel handles the answer lets a request sent from that handler find it by reference.
        const bool connected = answerKind == 0 && errorCode == 0 &&
                               m_pool.TakeConnectedChannel(communicationReference, channel);
        m_pool.RemoveRequest(invokeId);
        const bool result = channel->OnConnectResponse(invokeId, answerKind, tag, preambleCount, primaryMaster,
                                                       communicationReference, shortAddress, longAddress, errorCode,
                                                       error);
        // A channel that did not connect is disposed of only now, because it had to handle the
        // answer first.
        if (!connected)
            m_pool.DisposeChannel(channel);
        return result;
    } catch (...) {
        return false;
    }
}

bool CGRTChannelCommunication::OnDisconnectResponse(CGUID invokeId, LONG answerKind, CGUID communicationReference,
                                                    LONG errorCode, CommunicationErrorElement error)
{
    m_lock.AcquireRead();
    ReadHeld held(m_lock);
    try {
        CGRTHartChannel* channel = nullptr;
        // CompleteRequest can return false and still supply a channel; such an answer is passed
        // on. Only false together with no channel ends here.
        if (!m_pool.CompleteRequest(invokeId, &channel) && !channel)
            return false;
        const bool result =
            channel->OnDisconnectResponse(invokeId, answerKind, communicationReference, errorCode, error);
        // Done after the channel has handled the answer, since the pointer is used until then. It
        // happens for any answer kind or error code, so a failed disconnect also drops the
        // channel.
        m_pool.RemoveChannel(communicationReference);
        return result;
    } catch (...) {
        return false;
    }
}

bool CGRTChannelCommunication::OnTransactionResponse(CGUID invokeId, LONG answerKind, CGUID communicationReference,
                                                     LONG errorCode, BYTE command, BYTE responseCode,
                                                     BYTE deviceStatus, CComBSTR data,
                                                     CommunicationErrorElement error)
{
    m_lock.AcquireRead();
    ReadHeld held(m_lock);
    try {
        CGRTHartChannel* channel = nullptr;
        if (!m_pool.CompleteRequest(invokeId, &channel) && !channel)
            return false;
        // The channel stays in the pool, ready for the next transaction.
        return channel->OnTransactionResponse(invokeId, answerKind, communicationReference, errorCode, command,
                                              responseCode, deviceStatus, data, error);
    } catch (...) {
        return false;
    }
}

bool CGRTChannelCommunication::OnAbort(CGUID communicationReference)
{
    // Waits without pumping messages, unlike Abort.
    m_lock.AcquireWrite();
    WriteHeld held(m_lock);
    try {
        return m_pool.OnAbort(communicationReference);
    } catch (...) {
        return false;
    }
}
