// The data set of one I/O module. So far: its slot in the station and its
// link to the parent central-module DTM, which the module reaches through
// the frame's topology for everything station-wide (change id, station
// state, online compare, identity of the central module). The link is made
// lazily, before the first online operation, and kept until the data set
// goes; the parent's interfaces stay parked in the global interface table
// and are fetched for each call.
//
// The change id of the station lives only in the parent: the data set's
// IChangeID forwards to the parent link.
#pragma once

#include "common/helperclass/T_GITInterface.h"
#include "grtdtm/CChangeIDProxy.h"
#include "grtdtm/CKPXParentHandler.h"
#include "grtdtm/CZV7ServiceBusDiagnoseProxy.h"
#include "platform/com/CComBSTR.h"
#include "platform/com/CComPtr.h"
#include "platform/fdt/IBRENK_PrivateOnlineAccess.h"
#include "platform/fdt/IBRENK_Properties.h"
#include "platform/fdt/IFrameTopology.h"
#include "servicebus/IChangeID.h"

#include <atomic>
#include <memory>
#include <mutex>

class CDtmProperties;
class CGRTCommunication;
class FDTXMLMsg;

class CGRTParameter : public IChangeID {
public:
    static constexpr LONG DefaultSlot = 1;

    // communication: where the factory keeps the communication object, null
    // until it exists. Not owned.
    explicit CGRTParameter(CGRTCommunication* const* communication);
    // Deletes the change-id link, the diagnosis link and the parent handler,
    // in that order, then revokes the parked interfaces of the parent.
    ~CGRTParameter() override;
    CGRTParameter(const CGRTParameter&) = delete;
    CGRTParameter& operator=(const CGRTParameter&) = delete;

    // The DTM's document object, with which the parent's system tag is read.
    void SetEnvironment(FDTXMLMsg* xmlMsg, CDtmProperties* properties);

    // Makes the parent links that are missing. False: no parent can be
    // reached now; true with links missing when the topology knows the
    // parent's tag but cannot lend its object (every link user tests for
    // its link). Safe on several threads at once.
    bool ConnectToParent(CDtmProperties* properties);
    // The parent's system tag, asked of the topology until it has answered once.
    bool ResolveParentSystemTag(CDtmProperties* properties);
    // Null when the frame's container offers no topology.
    static void GetFrameTopology(CDtmProperties* properties, CComPtr<IFrameTopology>* topology);

    // The parent's cyclic station reading, which a channel scan needs.
    bool StartParentCyclicRead();
    void StopParentCyclicRead();
    // Ends the read and write jobs of the module's values.
    bool ResetJobs();
    // The DTM's system tag as an online client of the parent.
    HRESULT RegisterOnlineClient(BSTR key);
    HRESULT UnregisterOnlineClient(BSTR key);

    // IChangeID, forwarded to the parent.
    HRESULT Commit(SHORT accept) override;
    HRESULT GetNewChangeId(SHORT force, USHORT* id) override;
    HRESULT IsChanged(SHORT* consistent, SHORT* reading) override;

    // The slot field (1 to 16), which the tunnel, the service bus and the
    // audit trail read at every use.
    LONG* GetSlotField() { return &m_slot; }
    CComBSTR GetParentSystemTag();
    // Null until bound. A link that a later binding replaces stays alive
    // for the caller that holds it.
    std::shared_ptr<CChangeIDProxy> GetChangeIdLink();
    std::shared_ptr<CZV7ServiceBusDiagnoseProxy> GetDiagnosisLink();
    std::shared_ptr<CKPXParentHandler> GetParentHandler();

private:
    bool IsBound();

    CGRTCommunication* const* m_communication;
    FDTXMLMsg* m_xmlMsg = nullptr;
    LONG m_slot = DefaultSlot;
    // Parent link.
    // Serialises the binding; guards the link pointers.
    std::recursive_mutex m_bindLock;
    CComBSTR m_parentSystemTag;
    bool m_parentResolved = false;
    T_GITInterface<IBRENK_PrivateOnlineAccess> m_parentOnlineAccess;
    T_GITInterface<IBRENK_Properties> m_parentProperties;
    std::shared_ptr<CChangeIDProxy> m_changeIdLink;
    std::shared_ptr<CZV7ServiceBusDiagnoseProxy> m_diagnosisLink;
    std::shared_ptr<CKPXParentHandler> m_parentHandler;
};
