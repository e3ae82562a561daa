// What one channel of the I/O module does for the HART device DTMs below
// it: each child connection becomes a HART channel of the channel's pool,
// tunnelled through the parent central module; a scan asks which device
// answers at polling address 0.
//
// Requests and answers share the channel's readers-writer lock; an abort
// owns it. A child request that meets an abort in progress is refused at
// once (the child may try again); an abort that meets another keeps the
// frame's thread alive while it waits.
#pragma once

#include "common/helperclass/CChannelCommunication.h"
#include "common/helperclass/CReaderWriterLock.h"
#include "grtdtm/CGRTHartChannelPool.h"
#include "grtdtm/CGRTScanEvents.h"
#include "grtdtm/IHartKommunikationEvent.h"

class CConnectionManagement;
class CFDTMessageRouter;
class CServicebusAdapter;
class CDtmProperties;
class CGRTParameter;
class CLanguageResources;
class FDTXMLMsg;

class CGRTChannelCommunication : public CChannelCommunication, public IHartKommunikationEvent {
public:
    // slot: the data set's slot field; dataSet: where the DTM keeps its data
    // set. Nothing is owned; the communication object's parts outlive this.
    CGRTChannelCommunication(const LONG* slot, LONG channel, CConnectionManagement* management,
                             CFDTMessageRouter* router, CServicebusAdapter* servicebus, FDTXMLMsg* document,
                             CDtmProperties* properties, CGRTParameter* const* dataSet, CLanguageResources* language);
    ~CGRTChannelCommunication() override;
    CGRTChannelCommunication(const CGRTChannelCommunication&) = delete;
    CGRTChannelCommunication& operator=(const CGRTChannelCommunication&) = delete;

    HRESULT Abort(BSTR request) override;
    HRESULT ConnectRequest(IFdtCommunicationEvents* callback, BSTR invokeId, BSTR protocolId, BSTR request,
                           VARIANT_BOOL* accepted) override;
    HRESULT DisconnectRequest(BSTR invokeId, BSTR request, VARIANT_BOOL* accepted) override;
    HRESULT TransactionRequest(BSTR invokeId, BSTR request, VARIANT_BOOL* accepted) override;
    HRESULT ScanRequest(BSTR invokeId, BSTR protocolId, ULONG channel, VARIANT_BOOL* started) override;
    bool StartScan(CGUID invokeId) override;
    HRESULT CancelScan(BSTR invokeId, VARIANT_BOOL* cancelled) override;

    // Answers of the HART channels' coders.
    bool OnConnectResponse(CGUID invokeId, LONG answerKind, CComBSTR tag, BYTE preambleCount, BYTE primaryMaster,
                           CGUID communicationReference, BYTE shortAddress, T_HART_LONG_ADDRESS longAddress,
                           LONG errorCode, CommunicationErrorElement error) override;
    bool OnDisconnectResponse(CGUID invokeId, LONG answerKind, CGUID communicationReference, LONG errorCode,
                              CommunicationErrorElement error) override;
    bool OnTransactionResponse(CGUID invokeId, LONG answerKind, CGUID communicationReference, LONG errorCode,
                               BYTE command, BYTE responseCode, BYTE deviceStatus, CComBSTR data,
                               CommunicationErrorElement error) override;
    bool OnAbort(CGUID communicationReference) override;

    CGRTHartChannelPool& GetPool() { return m_pool; }
    CGRTScanEvents& GetScan() { return m_scan; }
    // Tests shorten the abort's wait steps.
    void SetAbortWaitStep(DWORD milliseconds) { m_abortWaitStep = milliseconds; }

private:
    // A child's request under the read lock; refused at once (S_OK,
    // accepted 0) while an abort holds the lock, and on an exception.
    template <class Body>
    HRESULT RunRequest(VARIANT_BOOL* accepted, Body body);
    // Registers the request of a connected channel and hands it the document.
    template <class Call>
    HRESULT ForwardRequest(const CGUID& invokeId, const CGUID& reference, VARIANT_BOOL* accepted, Call call);

    const LONG m_channel;
    CFDTMessageRouter* const m_router;
    CConnectionManagement* const m_management;
    [[maybe_unused]] CServicebusAdapter* const m_servicebus;
    FDTXMLMsg* const m_document;
    const LONG* const m_slot;
    CGRTHartChannelPool m_pool;
    CGRTScanEvents m_scan;
    CReaderWriterLock m_lock;
    DWORD m_abortWaitStep;
};
