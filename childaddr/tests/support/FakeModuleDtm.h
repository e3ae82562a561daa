// The I/O-module DTM as the address control meets it: its user-interface
// interface (registration, container, language, system tag), its address
// range and its parameter document. Every call is recorded.
#pragma once

#include <string>
#include <vector>

#include "platform/com/CComPtr.h"
#include "platform/com/ComObject.h"
#include "platform/fdt/IDtm.h"
#include "platform/fdt/IDtmParameter.h"
#include "platform/fdt/IPQ_GUIInterface.h"
#include "platform/fdt/IPQ_ISetDtmAddress.h"

namespace childaddr_test {

// Test double whose public fields are both its settings and its records. The defaults describe a
// module that accepts registration and reports the range 0 to 15; a test changes a field before
// the call that is to see it. Methods outside the control's needs return E_NOTIMPL.
class FakeModuleDtm final
    : public zv7::com::ComObject<FakeModuleDtm, zv7::com::DispatchImpl<IDtm>, zv7::com::DispatchImpl<IPQ_GUIInterface>,
                                 zv7::com::DispatchImpl<IPQ_ISetDtmAddress>, zv7::com::DispatchImpl<IDtmParameter>> {
public:
    // Null until a test sets it, and getContainer returns E_FAIL until then. The smart pointer
    // holds a reference on the container for as long as this object lives.
    CComPtr<IUnknown> container;
    // The same tag that begins the channel path "GRT1/CH0" used by ScanOneChild.
    std::wstring systemTag = L"GRT1";
    // Returned by GetParameters whatever path is asked; while empty, the call still succeeds with
    // an empty string.
    std::wstring parameters;
    LONG language = 1;
    BYTE first = 0;
    BYTE last = 15;
    // When false, QueryInterface answers E_NOINTERFACE for IPQ_GUIInterface alone.
    bool offersGui = true;
    HRESULT registerStatus = S_OK;
    HRESULT unregisterStatus = S_OK;
    // Returned by getAddressRange after both bounds are written, so a failing status still comes
    // with the values of first and last.
    HRESULT rangeStatus = S_OK;

    // Records.
    std::vector<std::wstring> registered;
    // Runs parallel to registered: the same index in both belongs to one registerGUI call.
    std::vector<LONG> registeredFunctions;
    std::vector<std::wstring> unregistered;
    std::vector<std::wstring> closeRequests;
    // Holds the sink of the latest registerGUI call until unregisterGUI returns S_OK, so a test
    // can see whether the control has let go or fire events through it.
    CComPtr<IPQ_GUIEvent> sink;

    HRESULT QueryInterface(REFIID riid, void** ppv) override;

    // IDtm: nothing of it is asked by the control.
    HRESULT Environment(BSTR, IFrameContainer*, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT InitNew(BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT Config(BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT SetCommunication(IFdtCommunication*, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT PrepareToRelease(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT PrepareToReleaseCommunication(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT ReleaseCommunication(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT PrepareToDelete(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT SetLanguage(LONG, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT GetFunctions(BSTR, BSTR*) override { return E_NOTIMPL; }
    HRESULT InvokeFunctionRequest(BSTR, BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT PrivateDialogEnabled(VARIANT_BOOL, VARIANT_BOOL*) override { return E_NOTIMPL; }

    // IPQ_GUIInterface
    HRESULT registerGUI(BSTR invokeId, LONG functionId, IPQ_GUIEvent* sink) override;
    HRESULT unregisterGUI(BSTR invokeId) override;
    // Only records the request; the sink is not told and the registration stays.
    HRESULT closeGUI(BSTR invokeId) override;
    HRESULT getContainer(IUnknown** out) override;
    HRESULT getLanguage(LONG* out) override;
    HRESULT getSystemTag(BSTR* out) override;

    // IPQ_ISetDtmAddress
    HRESULT getAddressInfo(BSTR*) override { return E_NOTIMPL; }
    HRESULT getAddressRange(BYTE* firstOut, BYTE* lastOut) override;

    // IDtmParameter
    HRESULT GetParameters(BSTR path, BSTR* out) override;
    HRESULT SetParameters(BSTR, BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
};

// An FDTFunctionCall document of that function.
std::wstring FunctionCall(long functionId);

}  // namespace childaddr_test
