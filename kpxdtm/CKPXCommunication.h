// The one object through which the central-module DTM talks to its station.
// It owns the road shared by both station variants: the message router that
// carries the child DTMs' and its own requests upstream, the HART request
// queue, the service-bus queue with its adapter and connector, the
// connection management with the memory of the one upstream connection,
// and the flags the DTM object and the data set ask for. Upstream of the
// router the variants differ: Ethernet turns the FDT DP-V1 documents into
// calls on its own TCP transport, PROFIBUS hands them to the parent DTM's
// channel.
//
// No lock of its own: each member guards itself, the flags are atomics.
#pragma once

#include "common/helperclass/CCommunication.h"
#include "common/helperclass/CConnectionManagement.h"
#include "common/helperclass/CEventObject.h"
#include "common/helperclass/IFDTCommunication.h"
#include "dtmcore/CFDTMessageRouter.h"
#include "dtmcore/CHartRequestQueue.h"
#include "kpxdtm/CKPXServicebusConnector.h"
#include "kpxdtm/T_KPX_COMM_TIMING.h"
#include "servicebus/CDPV1ConnectionData.h"
#include "servicebus/CServicebusAdapter.h"
#include "servicebus/CServicebusRequestQueue.h"

#include <atomic>

class CBrenkHWDBProxy;
class CDtmProperties;
class CKPXParameter;
class CKPXTransactionQueue;
class FDTXMLMsg;
class ILanguageResources;
class IServicebusAdapterResponse;
class IStateTransition;
struct IUnknown;

class CKPXCommunication : public CCommunication, public IFDTCommunication {
public:
    // The link-state word while the station's answers are good.
    static constexpr LONG LinkGood = CServicebusAdapter::LinkGood;

    // Nothing is owned. dtm: the DTM object; dataSet: its bus-address field
    // and its error receiver; language: where the road's texts go.
    CKPXCommunication(IUnknown* dtm, CKPXParameter* dataSet, FDTXMLMsg* documents, CDtmProperties* properties,
                      IOnlineState* onlineState, IStateTransition* stateMachine, CBrenkHWDBProxy* database,
                      ILanguageResources* language, T_KPX_COMM_TIMING timing = T_KPX_COMM_TIMING());
    // The variant stops the threads first; then the members go in reverse.
    ~CKPXCommunication() override;
    CKPXCommunication(const CKPXCommunication&) = delete;
    CKPXCommunication& operator=(const CKPXCommunication&) = delete;

    // CCommunication, shared by both variants.
    bool PrepareToReleaseCommunication() override;
    bool SetCommunication() override;
    bool IsIdle() override;
    void StopThreads() override;
    void ResetStop() override;
    // Waits at most the timing's release wait for the upstream abort.
    void WaitReleaseDone() override;

    // The variant's transaction queue.
    virtual CKPXTransactionQueue& GetTransactionQueue() = 0;
    // From the router, in both variants: into the transaction queue, whose
    // answers go to the router.
    HRESULT TransactionRequest(IFDTCommunicationEvent* sink, BSTR invokeId, BSTR request,
                               VARIANT_BOOL* accepted) override;

    // What the data set asks; false on an exception.
    bool ServicebusWrite(IServicebusAdapterResponse* sink, unsigned int kind, BYTE length, const BYTE* data);
    bool ServicebusRead(IServicebusAdapterResponse* sink, unsigned int kind);
    bool HasServicebusError();
    bool IsConnectionActive();
    bool IsCommunicationSet() const { return m_communicationSet.load(); }
    // "no connection to KPX" is to be told now (true) or was told by the
    // link for this failure already (false). A variant whose link tells it
    // keeps one flag for both.
    virtual bool ClaimNoConnectionMessage() { return true; }

    // For the channel side and the data objects.
    CServicebusAdapter& GetServicebusAdapter() { return m_servicebusAdapter; }
    CHartRequestQueue& GetHartRequestQueue() { return m_hartQueue; }
    CServicebusRequestQueue& GetServicebusQueue() { return m_servicebusQueue; }
    CFDTMessageRouter& GetRouter() { return m_router; }
    CConnectionManagement& GetConnectionManagement() { return m_connectionManagement; }

protected:
    // The end of every upstream abort: a release waiting for it may go on.
    void ReleaseDone() { m_releaseEvent.Set(); }
    void ResetLinkState();
    void SendText(LONG textId);
    void ReportError(const wchar_t* step);

    CFDTMessageRouter m_router;
    CHartRequestQueue m_hartQueue;
    CServicebusRequestQueue m_servicebusQueue;
    CServicebusAdapter m_servicebusAdapter;
    CConnectionManagement m_connectionManagement;
    IUnknown* m_dtm;
    CDtmProperties* m_properties;
    // The service-bus adapter's module address: the central module itself.
    DWORD m_moduleAddress = 0;
    std::atomic<bool> m_communicationSet{false};
    std::atomic<bool> m_abortedByParent{false};
    CKPXParameter* m_dataSet;
    CDPV1ConnectionData m_connectionData;
    IConnectionData* m_connectionDataSlot;
    CKPXServicebusConnector m_connector;
    LONG m_linkState = LinkGood;
    CEventObject m_releaseEvent;
    ILanguageResources* m_language;
    const T_KPX_COMM_TIMING m_timing;
    FDTXMLMsg* m_documents;
    CBrenkHWDBProxy* m_database;
};
