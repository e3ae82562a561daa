// The test DTM library's entry points: its class object and its
// registration in the DTM category, as any DTM library registers itself.
#include "frame/tests/testdtm/CTestDtm.h"
#include "frame/tests/testdtm/TestDtmIds.h"
#include "platform/com/ClassFactory.h"
#include "platform/com/ClassRegistration.h"
#include "platform/fdt/FdtCategories.h"
#include "platform/com/Utf8.h"
#include "platform/win/Module.h"
#include "platform/win/Path.h"

namespace {

const zv7::com::ClassEntry kClasses[] = {
    {&zv7::frametest::CLSID_FrameTestDtm, &zv7::frametest::CTestDtm::CreateObject},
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
    r.clsid = zv7::frametest::CLSID_FrameTestDtm;
    r.description = L"ZV7 frame test DTM";
    r.progId = zv7::frametest::kFrameTestDtmProgId;
    // The registry keeps the file-system path, as the library loader reads it.
    r.inprocServer = zv7::com::Utf8ToWide(zv7::win::ToNativePath(zv7::win::GetModuleFilePath(Zv7ThisModule())));
    r.threadingModel = L"Both";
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
    zv7::com::UnregisterClassImplCategories(zv7::frametest::CLSID_FrameTestDtm, {CATID_FdtDtm});
    return zv7::com::UnregisterClass(zv7::frametest::CLSID_FrameTestDtm);
}
