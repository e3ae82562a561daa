// One FDT channel of a gateway DTM: the frame and the child DTMs below the
// channel reach the DTM's communication, child topology and channel
// parameters through it. The DTM builds it directly, gives it its context
// and puts it into its channel collection. Every method asks the DTM's
// state machine first; a refused call answers S_OK with false or null in
// its out-argument, and a channel not yet given its context answers every
// method so.
#pragma once

#include "common/helperclass/CChannelCommunication.h"
#include "common/helperclass/CChildTopology.h"
#include "common/helperclass/IDtmFrameProperties.h"
#include "common/helperclass/ILanguageResources.h"
#include "dtmcore/CFDTChannelParameter.h"
#include "dtmcore/CStatemachine.h"
#include "platform/com/ComObject.h"
#include "platform/com/Dispatch.h"
#include "platform/com/SupportErrorInfo.h"
#include "platform/fdt/IFdtChannel.h"
#include "platform/fdt/IFdtChannelScan.h"
#include "platform/fdt/IFdtChannelSubTopology.h"
#include "platform/fdt/IFdtCommunication.h"

#include <mutex>

class CDtmInformation;
class CDtmParameter;
class FDTXMLMsg;

class CFdtChannel final
    : public zv7::com::ComObject<
          CFdtChannel, zv7::com::DispatchImpl<IFdtChannel>, zv7::com::DispatchImpl<IFdtCommunication>,
          zv7::com::DispatchImpl<IFdtChannelSubTopology>, zv7::com::DispatchImpl<IFdtChannelScan>, ISupportErrorInfo> {
public:
    // The channel communication becomes the channel's own and is deleted
    // with it; everything else belongs to the DTM.
    bool SetContext(CChannelCommunication* communication, CFDTChannelParameter* parameter,
                    IDtmFrameProperties* properties, FDTXMLMsg* xmlMsg, CDtmInformation* information,
                    CStatemachine* stateMachine, CChildTopology* childTopology, ILanguageResources* language,
                    CDtmParameter* dataSet);
    // Made through the class object, the channel aggregates the
    // free-threaded marshaler; the DTM's own channels are built directly
    // and have none.
    HRESULT FinalConstruct();
    void FinalRelease();
    HRESULT QueryOtherInterface(REFIID riid, void** ppv);

    // ISupportErrorInfo: S_OK for IFdtChannel only.
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

    // IFdtChannel
    HRESULT GetChannelPath(BSTR* path) override;
    HRESULT GetChannelParameters(BSTR parameterPath, BSTR protocolId, BSTR* document) override;
    HRESULT SetChannelParameters(BSTR parameterPath, BSTR protocolId, BSTR document, VARIANT_BOOL* result) override;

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

    // IFdtChannelSubTopology
    HRESULT ScanRequest(BSTR invokeId, VARIANT_BOOL* result) override;
    HRESULT ValidateAddChild(BSTR childSystemTag, VARIANT_BOOL* result) override;
    HRESULT ValidateRemoveChild(BSTR childSystemTag, VARIANT_BOOL* result) override;
    HRESULT OnAddChild(BSTR childSystemTag) override;
    HRESULT OnRemoveChild(BSTR childSystemTag) override;

    // IFdtChannelScan
    HRESULT ScanRequest(BSTR invokeId, BSTR scanRequest, VARIANT_BOOL* result) override;
    HRESULT CancelScan(BSTR invokeId, VARIANT_BOOL* result) override;

private:
    struct Context {
        CChannelCommunication* communication = nullptr;
        CFDTChannelParameter* parameter = nullptr;
        IDtmFrameProperties* properties = nullptr;
        FDTXMLMsg* xmlMsg = nullptr;
        CDtmInformation* information = nullptr;
        CStatemachine* stateMachine = nullptr;
        CChildTopology* childTopology = nullptr;
        ILanguageResources* language = nullptr;
        CDtmParameter* dataSet = nullptr;
    };

    // The context when the state machine admits the operation; empty
    // (no parameter) otherwise.
    Context Admitted(LONG operation);
    // Whether the frame's topology knows a DTM under the child's tag.
    bool IsChildDtmKnown(const Context& context, BSTR childSystemTag);
    bool BuildDefaultDocument(const Context& context, CComBSTR* document);
    HRESULT NoSequence(LONG operation, VARIANT_BOOL* result);
    HRESULT ValidateChild(LONG operation, BSTR childSystemTag, VARIANT_BOOL* result, bool mustBeKnown,
                          bool (CChildTopology::*validate)(CComBSTR, LONG));
    HRESULT NotifyChild(LONG operation, BSTR childSystemTag, bool (CChildTopology::*notify)(CComBSTR, LONG));
    // A scan call handed to the channel communication; transition on S_OK.
    template <class Call>
    HRESULT ScanCall(VARIANT_BOOL* result, Call call);
    static void AbortThread(CFdtChannel* channel, CChannelCommunication* communication, CComBSTR reference);

    std::mutex m_mutex;
    Context m_context;
    // Inner unknown of the aggregated marshaler; owned.
    IUnknown* m_marshaler = nullptr;
};
