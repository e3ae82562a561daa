// What a DTM tells the frame application on its own initiative: changed
// parameters, error messages for the user, progress, the end of long
// operations and changes of its online state.
#pragma once

#include "platform/com/Dispatch.h"

struct IFrameEvents : IDispatch {
    ZV7_INTERFACE(IFrameEvents, IDispatch, "F15BA42E-BBF1-42ED-8009-7F664A002CFB")
    virtual HRESULT OnParameterChanged(BSTR systemTag, BSTR document) = 0;
    // A message for the user; may come on short-lived threads in any order.
    virtual HRESULT OnErrorMessage(BSTR systemTag, BSTR text) = 0;
    // show: -1 show the progress, 0 hide it.
    virtual HRESULT OnProgress(BSTR systemTag, BSTR title, SHORT percent, SHORT show) = 0;
    virtual HRESULT OnUploadFinished(BSTR invokeId, VARIANT_BOOL success) = 0;
    virtual HRESULT OnDownloadFinished(BSTR invokeId, VARIANT_BOOL success) = 0;
    virtual HRESULT OnGUIClosed(BSTR invokeId) = 0;
    virtual HRESULT OnFunctionChanged(BSTR systemTag) = 0;
    // Slot 8 is not called by any DTM of this system; frames answer E_NOTIMPL.
    virtual HRESULT Reserved8() = 0;
    virtual HRESULT OnPrint(BSTR systemTag, BSTR functionCall) = 0;
    // Slot 10 is not called by any DTM of this system; frames answer E_NOTIMPL.
    virtual HRESULT Reserved10() = 0;
    virtual HRESULT OnOnlineStateChanged(BSTR systemTag, VARIANT_BOOL online) = 0;
    virtual HRESULT OnPreparedToRelease(BSTR systemTag) = 0;
    virtual HRESULT OnPreparedToReleaseCommunication(BSTR systemTag) = 0;
    virtual HRESULT OnInvokedFunctionFinished(BSTR invokeId, VARIANT_BOOL success) = 0;
    // The DTMTopologyScan document of a channel scan.
    virtual HRESULT OnScanResponse(BSTR invokeId, BSTR document) = 0;
};
constexpr IID IID_IFrameEvents = IFrameEvents::iid;
