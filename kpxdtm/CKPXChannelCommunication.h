// The central module's FDT channel toward its child DTMs (the I/O-module
// DTMs): the channel object hands every communication and scan call of a
// child here. The child's FDT PROFIBUS DP-V1 documents are read by the
// document adapter and routed by the channel core: service-bus telegrams
// (slot 0 index 8) join the communication object's service-bus queue,
// HART telegrams (slot 255 index 255) its HART request queue, which the
// HART side reaches over a client connection of its own on the message
// router. The channel's topology scan goes to the scan object.
//
// No lock of its own: each member guards its own state.
#pragma once

#include <memory>

#include "common/helperclass/CChannelCommunication.h"
#include "kpxdtm/CComFDTDPV1Adapter.h"
#include "kpxdtm/CKPXChannelCore.h"
#include "kpxdtm/CKPXHartChannelCommunication.h"
#include "kpxdtm/CKPXSBChannelCommunication.h"
#include "kpxdtm/CKPXScanEvents.h"
#include "kpxdtm/T_KPX_CHANNEL_TIMING.h"

class CBrenkHWDBProxy;
class CKPXCommunication;
class CKPXParameter;
class CLanguageResources;
class FDTXMLMsg;
class IDtmFrameProperties;

class CKPXChannelCommunication : public CChannelCommunication {
public:
    // Nothing is owned; all must outlive the object. ownerId: the channel's
    // number. communication: the DTM's communication object (required: a
    // null one throws E_INVALIDARG). parameter: the data set (bus address
    // and name of the HART side; may be null). properties, database and
    // language serve the channel scan.
    CKPXChannelCommunication(ULONG ownerId, FDTXMLMsg* documents, CKPXCommunication* communication,
                             CKPXParameter* parameter, IDtmFrameProperties* properties,
                             CBrenkHWDBProxy* const* database, CLanguageResources* language,
                             T_KPX_CHANNEL_TIMING timing = T_KPX_CHANNEL_TIMING());
    // Both sides stop their threads and drop their answers before the
    // members go.
    ~CKPXChannelCommunication() override;
    CKPXChannelCommunication(const CKPXChannelCommunication&) = delete;
    CKPXChannelCommunication& operator=(const CKPXChannelCommunication&) = delete;

    // Every exception below is E_FAIL.
    HRESULT Abort(BSTR abortRequest) override;
    HRESULT ConnectRequest(IFdtCommunicationEvents* callback, BSTR invokeId, BSTR protocolId, BSTR request,
                           VARIANT_BOOL* result) override;
    HRESULT DisconnectRequest(BSTR invokeId, BSTR request, VARIANT_BOOL* result) override;
    HRESULT TransactionRequest(BSTR invokeId, BSTR request, VARIANT_BOOL* result) override;
    HRESULT ScanRequest(BSTR invokeId, BSTR scanArgument, ULONG channel, VARIANT_BOOL* result) override;
    // The central module starts no scan by invoke id: always false.
    bool StartScan(CGUID invokeId) override;
    HRESULT CancelScan(BSTR invokeId, VARIANT_BOOL* result) override;

    // For tests.
    CKPXSBChannelCommunication& GetServicebusSide() { return m_servicebus; }
    CKPXHartChannelCommunication& GetHartSide() { return m_hart; }
    CKPXParameter* GetParameter() const { return m_parameter; }

private:
    // The HART side's DP-V1 transport: a document adapter over a client
    // connection of the message router.
    class CHartLink;

    // Built first: the HART side is given it.
    std::unique_ptr<CHartLink> m_link;
    CComFDTDPV1Adapter m_adapter;
    CKPXChannelCore m_core;
    CKPXHartChannelCommunication m_hart;
    CKPXSBChannelCommunication m_servicebus;
    CKPXScanEvents m_scan;
    CKPXParameter* m_parameter;
};
