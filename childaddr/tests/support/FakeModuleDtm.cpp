/*
 * Plays the module's DTM from public fields: a test sets the values and statuses to be returned,
 * then reads the recorded calls. registerGUI stores the event sink, and a successful unregisterGUI
 * lets it go.
 */
#include "childaddr/tests/support/FakeModuleDtm.h"

namespace childaddr_test {

namespace {

std::wstring Text(const BSTR text)
{
    return text ? std::wstring(text) : std::wstring();
}

}  // namespace

HRESULT FakeModuleDtm::QueryInterface(REFIID riid, void** ppv)
{
    // With offersGui off the object denies this one interface, though its class implements it.
    if (!offersGui && riid == IID_IPQ_GUIInterface) {
        if (ppv)
            *ppv = nullptr;
        return E_NOINTERFACE;
    }
    return ComObject::QueryInterface(riid, ppv);
}

HRESULT FakeModuleDtm::registerGUI(BSTR invokeId, LONG functionId, IPQ_GUIEvent* eventSink)
{
    registered.push_back(Text(invokeId));
    registeredFunctions.push_back(functionId);
    // Kept even when registerStatus makes the call report a failure.
    sink = eventSink;
    return registerStatus;
}

HRESULT FakeModuleDtm::unregisterGUI(BSTR invokeId)
{
    unregistered.push_back(Text(invokeId));
    // A failing unregisterStatus leaves the sink in place, as if the registration still stood.
    if (unregisterStatus == S_OK)
        sink.Release();
    return unregisterStatus;
}

HRESULT FakeModuleDtm::closeGUI(BSTR invokeId)
{
    closeRequests.push_back(Text(invokeId));
    return S_OK;
}

HRESULT FakeModuleDtm::getContainer(IUnknown** out)
{
    *out = nullptr;
    // Without a container set by the test the call fails and the output stays null.
    if (!container)
        return E_FAIL;
    return container->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(out));
}

HRESULT FakeModuleDtm::getLanguage(LONG* out)
{
    *out = language;
    return S_OK;
}

HRESULT FakeModuleDtm::getSystemTag(BSTR* out)
{
    *out = SysAllocString(systemTag.c_str());
    return S_OK;
}

HRESULT FakeModuleDtm::getAddressRange(BYTE* firstOut, BYTE* lastOut)
{
    *firstOut = first;
    *lastOut = last;
    return rangeStatus;
}

HRESULT FakeModuleDtm::GetParameters(BSTR, BSTR* out)
{
    *out = SysAllocString(parameters.c_str());
    return S_OK;
}

// The id is written in decimal, so 5 gives func:functionId="5".
std::wstring FunctionCall(long functionId)
{
    return L"<?xml version=\"1.0\"?><FDT xmlns=\"x-schema:DTMFunctionCallSchema.xml\" "
           L"xmlns:func=\"x-schema:DTMFunctionsSchema.xml\"><FDTFunctionCall func:functionId=\"" +
           std::to_wstring(functionId) + L"\"/></FDT>";
}

}  // namespace childaddr_test
