/*
 * Carries one scan from the frame's request to its answer. StartScan claims the state, engages the
 * parent and starts Worker, which pauses and then has the coder connect. The connect answer keeps
 * the identity and asks for the disconnect, whose answer ends the scan, as an abort does.
 * SendResult and CancelScan both end a scan by moving m_state to StateIdle in one atomic step, so
 * only one of them can finish it. m_lock guards the invoke id, the identity and the found flag,
 * and is released before the frame or the coder is called.
 */
#include "grtdtm/CGRTScanEvents.h"

#include "common/helperclass/CThread.h"
#include "common/xmlhelperclass/FDTXMLMsg.h"
#include "dtmcore/CDtmProperties.h"
#include "dtmcore/CLanguageResources.h"
#include "grtdtm/CGRTParameter.h"
#include "platform/com/ComRuntime.h"
#include "platform/fdt/IFrameEvents.h"
#include "platform/win/Synch.h"

#include <cwchar>
#include <memory>

namespace {

constexpr SHORT ProgressStarted = 12;
constexpr SHORT ProgressAsking = 50;
constexpr SHORT ProgressAnswered = 75;
constexpr SHORT ProgressEnded = 100;
constexpr SHORT Show = -1;
constexpr SHORT Hide = 0;

// Missing properties, a missing container or a container without IFrameEvents all give an empty
// pointer, so callers test only the result.
CComPtr<IFrameEvents> FrameEvents(CDtmProperties* properties)
{
    CComPtr<IFrameEvents> events;
    if (!properties)
        return events;
    CComPtr<IFrameContainer> container = properties->GetContainer();
    if (container)
        container->QueryInterface(&events);
    return events;
}

}  // namespace

// With a given transport m_link stays null and its reset in the destructor does nothing. The coder
// gets this object as the receiver of its answers.
CGRTScanEvents::CGRTScanEvents(IDPV1Communication* transport, CDtmProperties* properties, FDTXMLMsg* document,
                               CGRTParameter* const* dataSet, CLanguageResources* language, const LONG* slot,
                               LONG channel)
    : m_properties(properties),
      m_document(document),
      m_dataSet(dataSet),
      m_language(language),
      m_channel(channel),
      m_coder(transport, this, slot, channel)
{
}

CGRTScanEvents::~CGRTScanEvents()
{
    // Worker uses the coder and the transport behind it, so it must have ended before the link
    // goes. Member order alone would destroy m_link after m_coder, because it is declared first.
    m_workers.WaitForZero();
    // The connection goes before the coder it answers.
    m_link.reset();
}

HRESULT CGRTScanEvents::StartScan(BSTR invokeId)
{
    try {
        // The id first: a text that is no GUID leaves the parent untouched.
        const CGUID id{CComBSTR(invokeId)};
        LONG idle = StateIdle;
        // Only one caller can move the state from 0 to 1; a second StartScan fails here, before it
        // touches the parent or the running scan's id.
        if (!m_state.compare_exchange_strong(idle, StateStarted))
            return E_FAIL;
        CGRTParameter* dataSet = m_dataSet ? *m_dataSet : nullptr;
        if (!dataSet || !dataSet->ConnectToParent(m_properties) || !dataSet->StartParentCyclicRead()) {
            m_state = StateIdle;
            return E_FAIL;
        }
        {
            // Clears what an earlier scan kept; otherwise an abort before the connect answer would
            // report the old device.
            std::lock_guard<std::mutex> lock(m_lock);
            m_invokeId = id;
            m_identity = {};
            m_found = false;
        }
        ReportProgress(ProgressStarted, Show);

        // Counted before the thread exists: if Worker counted itself, a destructor running in
        // between would see zero and not wait. When Start fails, Worker never runs, so the count
        // is taken back here.
        m_workers.Increment();
        CThread worker;
        Corvel::Delegate0<CGRTScanEvents, void> work(this, &CGRTScanEvents::Worker);
        if (!worker.Start(work)) {
            m_workers.Decrement();
            m_state = StateIdle;
            dataSet->StopParentCyclicRead();
            return E_FAIL;
        }
        worker.Close();
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

void CGRTScanEvents::Worker()
{
    const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    try {
        // A cancel does not cut this pause short, and the destructor may have to wait for the rest
        // of it.
        Sleep(m_pause.load());
        // No service-bus request is sent: the pause alone lets the station settle.
        OnServicebusResponse(T_SB_JOB());
    } catch (...) {
    }
    // Only a successful CoInitializeEx, S_FALSE included, may be balanced with CoUninitialize.
    if (SUCCEEDED(com))
        CoUninitialize();
    // The last touch of this object: its destructor waits for the count.
    m_workers.Decrement();
}

void CGRTScanEvents::OnServicebusResponse(T_SB_JOB)
{
    try {
        ReportProgress(ProgressAsking, Show);
        if (m_state.load() == StateIdle)
            return;
        CGUID id;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            id = m_invokeId;
        }
        if (m_coder.Connect(id, CComBSTR(L""), 0)) {
            // The answer can arrive on another thread before Connect returns and end the scan. A
            // plain store would then turn 0 back into 2 and block later scans; the exchange
            // changes only a state that is still 1.
            LONG started = StateStarted;
            m_state.compare_exchange_strong(started, StateConnecting);
        } else {
            SendResult(false);
        }
    } catch (...) {
    }
}

bool CGRTScanEvents::DisconnectDevice(const CGUID& communicationReference)
{
    CGUID disconnectId;
    return m_coder.Disconnect(disconnectId, communicationReference);
}

bool CGRTScanEvents::OnConnectResponse(CGUID, LONG answerKind, CComBSTR, BYTE, BYTE, CGUID communicationReference,
                                       BYTE, T_HART_LONG_ADDRESS longAddress, LONG errorCode,
                                       CommunicationErrorElement)
{
    try {
        if (answerKind != 0 || errorCode != 0) {
            {
                std::lock_guard<std::mutex> lock(m_lock);
                m_found = false;
            }
            // Progress goes before the result, because SendResult sets StateIdle and
            // ReportProgress is silent from then on.
            ReportProgress(ProgressEnded, Hide);
            SendResult(false);
            return true;
        }
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_identity = longAddress;
            m_found = true;
        }
        ReportProgress(ProgressAnswered, Show);
        // The state is not checked first: after a cancel the connection still has to be closed,
        // while the progress and result calls find StateIdle and do nothing.
        if (DisconnectDevice(communicationReference))
            return true;
        // No disconnect answer will come: the scan ends with what it has.
        ReportProgress(ProgressEnded, Hide);
        SendResult(true);
        return false;
    } catch (...) {
        return false;
    }
}

bool CGRTScanEvents::OnDisconnectResponse(CGUID, LONG, CGUID, LONG, CommunicationErrorElement)
{
    EndWithKeptDevice();
    return true;
}

bool CGRTScanEvents::OnTransactionResponse(CGUID, LONG, CGUID communicationReference, LONG, BYTE, BYTE, BYTE,
                                           CComBSTR, CommunicationErrorElement)
{
    try {
        {
            // Cleared before the disconnect, since its answer may reach EndWithKeptDevice before
            // SendResult below runs; both then report no device.
            std::lock_guard<std::mutex> lock(m_lock);
            m_found = false;
        }
        ReportProgress(ProgressAnswered, Show);
        const bool accepted = DisconnectDevice(communicationReference);
        SendResult(false);
        return accepted;
    } catch (...) {
        return false;
    }
}

bool CGRTScanEvents::OnAbort(CGUID)
{
    EndWithKeptDevice();
    return true;
}

void CGRTScanEvents::EndWithKeptDevice()
{
    try {
        bool found = false;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            found = m_found;
        }
        ReportProgress(ProgressEnded, Hide);
        SendResult(found);
    } catch (...) {
    }
}

bool CGRTScanEvents::SendResult(bool found)
{
    // A failed exchange reloads state, so the loop ends either by taking the scan or by seeing
    // that another thread has ended it.
    LONG state = m_state.load();
    do {
        if (state == StateIdle)
            return false;
    } while (!m_state.compare_exchange_weak(state, StateIdle));

    CGUID invokeId;
    T_HART_LONG_ADDRESS identity{};
    {
        std::lock_guard<std::mutex> lock(m_lock);
        invokeId = m_invokeId;
        identity = m_identity;
    }
    try {
        CComBSTR document;
        m_document->CreateTopologyScan(document);
        // Without a device the frame still gets the document, so a scan that found nothing is
        // answered too. Only the first two bytes of the kept long address go into the device
        // element.
        if (found)
            m_document->AddTopologyScanHartDevice(HartDeviceElement(identity[0], identity[1], 0), document);
        CComPtr<IFrameEvents> events = FrameEvents(m_properties);
        if (events)
            events->OnScanResponse(invokeId.GetString(), document);
    } catch (...) {
    }
    // Outside the try, so that the cyclic reading begun by StartScan stops even when building or
    // sending the document throws.
    CGRTParameter* dataSet = m_dataSet ? *m_dataSet : nullptr;
    if (dataSet)
        dataSet->StopParentCyclicRead();
    return true;
}

void CGRTScanEvents::ReportProgress(SHORT percent, SHORT show)
{
    try {
        if (m_state.load() == StateIdle)
            return;
        CComBSTR format;
        if (m_language)
            m_language->LoadText(TextScanningChannel, std::addressof(format));
        // Stays an empty title when no text was loaded. With "Scanning channel %i" and channel 3
        // it becomes "Scanning channel 3"; the cast to int matches the %i.
        wchar_t title[260] = {};
        if (!format.IsEmpty())
            std::swprintf(title, 260, format.m_str, static_cast<int>(m_channel));
        CComPtr<IFrameEvents> events = FrameEvents(m_properties);
        if (events)
            events->OnProgress(m_properties->GetSystemTag(), CComBSTR(title), percent, show);
    } catch (...) {
    }
}

HRESULT CGRTScanEvents::CancelScan(BSTR invokeId, VARIANT_BOOL* cancelled)
{
    try {
        ReportProgress(ProgressEnded, Hide);
        const CGUID id{CComBSTR(invokeId)};
        if (cancelled)
            *cancelled = 0;
        CGUID running;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            running = m_invokeId;
        }
        if (id != running)
            return S_OK;
        // If SendResult reached StateIdle first, cancelled stays 0, because the frame is already
        // getting its result.
        LONG state = m_state.load();
        do {
            if (state == StateIdle)
                return S_OK;
        } while (!m_state.compare_exchange_weak(state, StateIdle));
        // The parent reads cyclically for this scan only until it ends.
        CGRTParameter* dataSet = m_dataSet ? *m_dataSet : nullptr;
        if (dataSet)
            dataSet->StopParentCyclicRead();
        if (cancelled)
            *cancelled = -1;
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}
