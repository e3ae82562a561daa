// The frame's own test DTM: two device types (a gateway with four ports and
// a device below one of them), a data set of its type and a change counter,
// and numbered functions that each call the frame in one way, so that the
// frame's answers can be checked without the station's DTMs. It speaks FDT
// only; calls out of order answer false.
#pragma once

#include <memory>

#include "frame/tests/testdtm/TestDtmShared.h"
#include "platform/com/CComPtr.h"
#include "platform/com/ComObject.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Persist.h"
#include "platform/fdt/IDtm.h"
#include "platform/fdt/IDtmActiveXInformation.h"
#include "platform/fdt/IDtmChannel.h"
#include "platform/fdt/IDtmDiagnosis.h"
#include "platform/fdt/IDtmDocumentation.h"
#include "platform/fdt/IDtmInformation.h"
#include "platform/fdt/IDtmOnlineDiagnosis.h"
#include "platform/fdt/IDtmOnlineParameter.h"
#include "platform/fdt/IDtmParameter.h"
#include "platform/fdt/IFdtEvents.h"

namespace zv7::frametest {

class CTestDtm final
    : public zv7::com::ComObject<
          CTestDtm, zv7::com::DispatchImpl<IDtm>, IPersistStreamInit, zv7::com::DispatchImpl<IDtmInformation>,
          zv7::com::DispatchImpl<IDtmChannel>, zv7::com::DispatchImpl<IDtmParameter>,
          zv7::com::DispatchImpl<IFdtEvents>, zv7::com::DispatchImpl<IDtmDocumentation>,
          zv7::com::DispatchImpl<IDtmActiveXInformation>, zv7::com::DispatchImpl<IDtmOnlineParameter>,
          zv7::com::DispatchImpl<IDtmDiagnosis>, zv7::com::DispatchImpl<IDtmOnlineDiagnosis>> {
public:
    CTestDtm();
    void FinalRelease();

    // IPersistStreamInit
    HRESULT GetClassID(CLSID* clsid) override;
    HRESULT IsDirty() override { return S_FALSE; }
    HRESULT Load(IStream* stream) override;
    HRESULT Save(IStream* stream, BOOL clearDirty) override;
    HRESULT GetSizeMax(ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT InitNew() override;

    // IDtm
    HRESULT Environment(BSTR systemTag, IFrameContainer* container, VARIANT_BOOL* result) override;
    HRESULT InitNew(BSTR deviceType, VARIANT_BOOL* result) override;
    HRESULT Config(BSTR userInformation, VARIANT_BOOL* result) override;
    HRESULT SetCommunication(IFdtCommunication* communication, VARIANT_BOOL* result) override;
    HRESULT PrepareToRelease(VARIANT_BOOL* result) override;
    HRESULT PrepareToReleaseCommunication(VARIANT_BOOL* result) override;
    HRESULT ReleaseCommunication(VARIANT_BOOL* result) override;
    HRESULT PrepareToDelete(VARIANT_BOOL* result) override;
    HRESULT SetLanguage(LONG languageId, VARIANT_BOOL* result) override;
    HRESULT GetFunctions(BSTR operationPhase, BSTR* functions) override;
    HRESULT InvokeFunctionRequest(BSTR invokeId, BSTR functionCall, VARIANT_BOOL* result) override;
    HRESULT PrivateDialogEnabled(VARIANT_BOOL enabled, VARIANT_BOOL* result) override;

    // IDtmInformation
    HRESULT GetInformation(BSTR* information) override;
    // IDtmChannel
    HRESULT GetChannels(IFdtChannelCollection** channels) override;
    // IDtmParameter
    HRESULT GetParameters(BSTR parameterPath, BSTR* parameters) override;
    HRESULT SetParameters(BSTR parameterPath, BSTR parameters, VARIANT_BOOL* result) override;
    // IFdtEvents
    HRESULT OnChildParameterChanged(BSTR childSystemTag) override;
    HRESULT Reserved2(BSTR, BSTR) override { return S_OK; }
    HRESULT Reserved3(BSTR, BSTR) override { return S_OK; }
    HRESULT Reserved4(BSTR, BSTR, VARIANT_BOOL* result) override;
    // IDtmDocumentation
    HRESULT GetDocumentation(BSTR functionCall, BSTR* documentation) override;
    // IDtmActiveXInformation: the stub user interface for two functions.
    HRESULT GetActiveXGuid(BSTR functionCall, BSTR* classId) override;
    HRESULT GetActiveXProgId(BSTR functionCall, BSTR* progId) override;
    // IDtmOnlineParameter
    HRESULT CancelAction(BSTR invokeId, VARIANT_BOOL* result) override;
    HRESULT DownloadRequest(BSTR invokeId, BSTR parameterPath, VARIANT_BOOL* result) override;
    HRESULT UploadRequest(BSTR invokeId, BSTR parameterPath, VARIANT_BOOL* result) override;

    // IDtmDiagnosis: the data set (type and change counter) compared with
    // that of another node, held through the frame's topology meanwhile.
    HRESULT Verify(VARIANT_BOOL* result) override;
    HRESULT InitCompare(BSTR systemTag, VARIANT_BOOL* result) override;
    HRESULT Compare(VARIANT_BOOL* result) override;
    HRESULT ReleaseCompare(VARIANT_BOOL* result) override;
    // IDtmOnlineDiagnosis: connected only; the device holds the change
    // counter of the last download.
    HRESULT Compare(BSTR* result) override;
    HRESULT GetDeviceStatus(BSTR*) override { return E_NOTIMPL; }

private:
    // The state as the DTMs of the station number it.
    int State();
    bool Move(std::initializer_list<int> from, int to);
    void MakeChannels();
    static bool RunFunction(const std::shared_ptr<TestDtmShared>& shared, long id);
    HRESULT Transfer(const char* which, BSTR invokeId, VARIANT_BOOL* result);

    std::shared_ptr<TestDtmShared> m_shared;
    int m_state = 0;  // guarded by the shared lock
    CComPtr<IFdtChannelCollection> m_channels;
    CComPtr<IFdtCommunication> m_communication;
    // The node of the offline compare, between InitCompare and ReleaseCompare
    // (the frame's main thread only).
    std::wstring m_partnerTag;
    CComPtr<IUnknown> m_partner;
};

}  // namespace zv7::frametest
