// The scan of one channel of the I/O module: which HART device answers at
// polling address 0 below it. The scan binds the module to its parent and
// starts the parent's cyclic station reading, connects to the device
// through a HART coder of its own (whose connect reads the device's
// identity with command 0), disconnects again and hands the frame a
// DTMTopologyScan document with at most one HART device. The frame sees
// progress 12 (started), 50 (after a pause that lets the station settle),
// 75 (the device answered) and 100 (ended).
//
// One scan runs at a time per channel. Requests come on the frame's
// threads, the pause on a worker of the scan's own, the coder's answers on
// the connection layer's threads; the state and the kept identity are
// atomics or locked.
#pragma once

#include "common/helperclass/CGUID.h"
#include "common/helperclass/CThreadCounter.h"
#include "grtdtm/CHartCoder.h"
#include "grtdtm/IHartKommunikationEvent.h"
#include "platform/com/CComBSTR.h"
#include "platform/win/WinTypes.h"
#include "servicebus/IServicebusAdapterResponse.h"

#include <atomic>
#include <memory>
#include <mutex>

class CConnectionManagement;
class CGRTDPV1Link;
class CDtmProperties;
class CFDTMessageRouter;
class CGRTParameter;
class CLanguageResources;
class FDTXMLMsg;

class CGRTScanEvents : public IHartKommunikationEvent, public IServicebusAdapterResponse {
public:
    static constexpr LONG StateIdle = 0;
    static constexpr LONG StateStarted = 1;
    static constexpr LONG StateConnecting = 2;
    // The pause before the device is asked.
    static constexpr DWORD WorkerPauseMilliseconds = 1500;
    // "Scanning channel %i".
    static constexpr LONG TextScanningChannel = 226;

    // The scan's coder talks through a client connection of its own on the
    // module's shared upstream connection. dataSet: where the DTM keeps its
    // data set. Nothing is owned.
    CGRTScanEvents(CFDTMessageRouter* router, CConnectionManagement* management, CDtmProperties* properties,
                   FDTXMLMsg* document, CGRTParameter* const* dataSet, CLanguageResources* language, const LONG* slot,
                   LONG channel);
    // The coder talks through the given DP-V1 transport.
    CGRTScanEvents(IDPV1Communication* transport, CDtmProperties* properties, FDTXMLMsg* document,
                   CGRTParameter* const* dataSet, CLanguageResources* language, const LONG* slot, LONG channel);
    // Waits for the worker, dispatching the thread's messages.
    ~CGRTScanEvents() override;
    CGRTScanEvents(const CGRTScanEvents&) = delete;
    CGRTScanEvents& operator=(const CGRTScanEvents&) = delete;

    // S_OK when the scan started; E_FAIL while one runs, for an invoke id
    // that is no GUID, or when the parent cannot be reached or refuses its
    // cyclic reading.
    HRESULT StartScan(BSTR invokeId);
    // -1 when the id is the running scan's, which ends without a result;
    // 0 for any other id. E_FAIL when the text is no GUID.
    HRESULT CancelScan(BSTR invokeId, VARIANT_BOOL* cancelled);

    bool OnConnectResponse(CGUID invokeId, LONG answerKind, CComBSTR tag, BYTE preambleCount, BYTE primaryMaster,
                           CGUID communicationReference, BYTE shortAddress, T_HART_LONG_ADDRESS longAddress,
                           LONG errorCode, CommunicationErrorElement error) override;
    bool OnDisconnectResponse(CGUID invokeId, LONG answerKind, CGUID communicationReference, LONG errorCode,
                              CommunicationErrorElement error) override;
    bool OnTransactionResponse(CGUID invokeId, LONG answerKind, CGUID communicationReference, LONG errorCode,
                               BYTE command, BYTE responseCode, BYTE deviceStatus, CComBSTR data,
                               CommunicationErrorElement error) override;
    bool OnAbort(CGUID communicationReference) override;
    // The second step, after the pause: asks the coder to connect.
    void OnServicebusResponse(T_SB_JOB job) override;

    // Where the scan's DP-V1 transport delivers its answers.
    IDPV1CommunicationEvent* GetCoderEvents() { return &m_coder; }
    LONG GetState() const { return m_state.load(); }
    // Tests shorten the pause.
    void SetWorkerPause(DWORD milliseconds) { m_pause = milliseconds; }

private:
    void Worker();
    void ReportProgress(SHORT percent, SHORT show);
    // Ends a running scan with its document; false when none runs.
    bool SendResult(bool found);
    // Progress 100 and the result with what the scan has found so far.
    void EndWithKeptDevice();
    bool DisconnectDevice(const CGUID& communicationReference);

    CDtmProperties* const m_properties;
    FDTXMLMsg* const m_document;
    CGRTParameter* const* const m_dataSet;
    CLanguageResources* const m_language;
    const LONG m_channel;
    std::atomic<LONG> m_state{StateIdle};
    std::atomic<DWORD> m_pause{WorkerPauseMilliseconds};
    std::mutex m_lock;
    CGUID m_invokeId;
    T_HART_LONG_ADDRESS m_identity{};
    bool m_found = false;
    // Made before the coder, which talks through it; let go before it.
    std::unique_ptr<CGRTDPV1Link, void (*)(CGRTDPV1Link*)> m_link{nullptr, nullptr};
    CHartCoder m_coder;
    // Last: the worker ends before anything it uses goes.
    CThreadCounter m_workers;
};
