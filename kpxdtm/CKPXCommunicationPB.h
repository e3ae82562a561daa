// The central module on PROFIBUS: the FDT DP-V1 documents that come up the
// router go to the FDT communication of the parent DTM's channel that the
// frame assigned, the transactions one at a time through the transaction
// queue, which first checks that a central module of the station answers.
// The parent answers at the DTM object's own FDT communication events,
// which the DTM hands on to this object.
#pragma once

#include "common/helperclass/CCriticalSection.h"
#include "kpxdtm/CKPXCommunication.h"
#include "kpxdtm/CKPXTransactionQueue.h"
#include "platform/com/CComPtr.h"

struct IFdtCommunication;

class CKPXCommunicationPB : public CKPXCommunication {
public:
    // The step the data set is told of when the parent refuses the connect.
    static constexpr const wchar_t* ConnectRefusedStep = L"CKPXCommunicationPB::ConnectRequest";

    CKPXCommunicationPB(IUnknown* dtm, CKPXParameter* dataSet, FDTXMLMsg* documents, CDtmProperties* properties,
                        IOnlineState* onlineState, IStateTransition* stateMachine, CBrenkHWDBProxy* database,
                        ILanguageResources* language, T_KPX_COMM_TIMING timing = T_KPX_COMM_TIMING());
    ~CKPXCommunicationPB() override;

    // Link-state word good, every routed request aborted, the transaction
    // queue cleared and its identity check due again, the upstream
    // connection closed; nothing more goes to the parent until
    // SetCommunication. Always done.
    void ReleaseCommunication() override;
    bool UsesParentChannel(bool* viaParent) override;
    CKPXTransactionQueue& GetTransactionQueue() override { return m_transactionQueue; }

    // From the router, to the parent channel under the frame lock.
    HRESULT Abort(BSTR abortRequest) override;
    // The parent answers at the DTM object's FDT communication events.
    HRESULT ConnectRequest(IFDTCommunicationEvent* sink, BSTR invokeId, BSTR protocolId, BSTR request,
                           VARIANT_BOOL* accepted) override;
    // Refused (E_FAIL) once the parent aborted.
    HRESULT DisconnectRequest(IFDTCommunicationEvent* sink, BSTR invokeId, BSTR request,
                              VARIANT_BOOL* accepted) override;

    // From the parent, through the DTM object.
    HRESULT OnAbort(BSTR communicationReference) override;
    HRESULT OnConnectResponse(BSTR invokeId, BSTR response) override;
    HRESULT OnDisconnectResponse(BSTR invokeId, BSTR response) override;
    HRESULT OnTransactionResponse(BSTR invokeId, BSTR response) override;

private:
    CComPtr<IFdtCommunication> Parent();

    // Serialises the calls to the parent's channel, the queue's included.
    CCriticalSection m_frameLock;
    CKPXTransactionQueue m_transactionQueue;
};
