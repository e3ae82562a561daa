// The life cycle of a DTM as the frame application drives it: environment,
// device type, configuration, communication, language, functions and
// release. The last argument of each method is the DTM's answer (-1 done,
// 0 refused); refused calls still return S_OK.
#pragma once

#include "platform/com/Dispatch.h"
#include "platform/fdt/IFdtCommunication.h"
#include "platform/fdt/IFrameContainer.h"

struct IDtm : IDispatch {
    ZV7_INTERFACE(IDtm, IDispatch, "036D1481-387B-11D4-86E1-00E0987270B9")
    virtual HRESULT Environment(BSTR systemTag, IFrameContainer* container, VARIANT_BOOL* result) = 0;
    // deviceType: a DTMInit document naming the device type of the node.
    virtual HRESULT InitNew(BSTR deviceType, VARIANT_BOOL* result) = 0;
    // userInformation: an FDTUserInformation document.
    virtual HRESULT Config(BSTR userInformation, VARIANT_BOOL* result) = 0;
    // The parent channel; null where the DTM reaches its device itself.
    virtual HRESULT SetCommunication(IFdtCommunication* communication, VARIANT_BOOL* result) = 0;
    // Completion is reported through IFrameEvents::OnPreparedToRelease.
    virtual HRESULT PrepareToRelease(VARIANT_BOOL* result) = 0;
    // Completion is reported through IFrameEvents::OnPreparedToReleaseCommunication.
    virtual HRESULT PrepareToReleaseCommunication(VARIANT_BOOL* result) = 0;
    virtual HRESULT ReleaseCommunication(VARIANT_BOOL* result) = 0;
    virtual HRESULT PrepareToDelete(VARIANT_BOOL* result) = 0;
    // languageId: 1031 German, 1033 English.
    virtual HRESULT SetLanguage(LONG languageId, VARIANT_BOOL* result) = 0;
    // functions: the DTMFunctions document; the first argument is not evaluated.
    virtual HRESULT GetFunctions(BSTR operationPhase, BSTR* functions) = 0;
    // Completion is reported through IFrameEvents::OnInvokedFunctionFinished
    // with the same invoke id.
    virtual HRESULT InvokeFunctionRequest(BSTR invokeId, BSTR functionCall, VARIANT_BOOL* result) = 0;
    virtual HRESULT PrivateDialogEnabled(VARIANT_BOOL enabled, VARIANT_BOOL* result) = 0;
};
constexpr IID IID_IDtm = IDtm::iid;
