// The stub HART device library's entry points: its class object and its
// registration in the DTM category, as any DTM library registers itself.
#include "frame/tests/hartdevice/CHartDeviceDtm.h"
#include "platform/com/ClassFactory.h"
#include "platform/com/ClassRegistration.h"
#include "platform/com/Utf8.h"
#include "platform/fdt/FdtCategories.h"
#include "platform/win/Module.h"
#include "platform/win/Path.h"

namespace {

// Makes the stub DTM loadable as an in-process COM server. The table links its class id to the
// function that creates the object, and DllGetClassObject looks requests up there. Registration
// and unregistration use the same class id, so all three must stay in step.
const zv7::com::ClassEntry kClasses[] = {
    {&zv7::hartdevice::CLSID_TestHartDeviceDtm, &zv7::hartdevice::CHartDeviceDtm::CreateObject},
};

}  // namespace

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv)
{
    return zv7::com::GetClassObjectFromTable(kClasses, clsid, riid, ppv);
}

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow()
{
    return zv7::com::ModuleCanUnloadNow();
}

extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer()
{
    zv7::com::ClassRegistration r;
    r.clsid = zv7::hartdevice::CLSID_TestHartDeviceDtm;
    r.description = L"ZV7 test HART device DTM";
    r.progId = zv7::hartdevice::kTestHartDeviceProgId;
    // Registers the path this library was loaded from, so moving the file means registering it
    // again.
    r.inprocServer = zv7::com::Utf8ToWide(zv7::win::ToNativePath(zv7::win::GetModuleFilePath(Zv7ThisModule())));
    r.threadingModel = L"Both";
    // Stops before anything is registered, since a class without a library path could not be
    // loaded.
    if (r.inprocServer.empty())
        return E_FAIL;
    HRESULT hr = zv7::com::RegisterClass(r);
    if (FAILED(hr))
        return hr;
    zv7::com::RegisterCategory(CATID_FdtDtm, 0x409, L"FDT DTM");
    return zv7::com::RegisterClassImplCategories(r.clsid, {CATID_FdtDtm});
}

extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer()
{
    // Undoes registration in reverse, the category before the class; only the class step decides
    // the result.
    zv7::com::UnregisterClassImplCategories(zv7::hartdevice::CLSID_TestHartDeviceDtm, {CATID_FdtDtm});
    return zv7::com::UnregisterClass(zv7::hartdevice::CLSID_TestHartDeviceDtm);
}
