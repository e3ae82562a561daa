// The stub user-interface library's entry points: its class object and its
// registration under its ProgID, as a control library registers itself.
#include "frame/tests/support/CStubControl.h"
#include "platform/com/ClassFactory.h"
#include "platform/com/ClassRegistration.h"
#include "platform/com/Guid.h"
#include "platform/com/Utf8.h"
#include "platform/win/Module.h"
#include "platform/win/Path.h"

namespace {

// The class table, the registration and its removal all use this one identifier, so the class that
// is registered is also the one the library can create.
constexpr CLSID CLSID_StubControl = MakeGuid("8C1F4E27-3B5A-4D6E-9F70-1A2B3C4D5E6F");

// A further class needs an entry here to be found by DllGetClassObject, and its own registration
// below.
const zv7::com::ClassEntry kClasses[] = {
    {&CLSID_StubControl, &zv7::frametest::CStubControl::CreateObject},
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
    r.clsid = CLSID_StubControl;
    r.description = L"ZV7 frame stub user interface";
    r.progId = zv7::frametest::kStubControlProgId;
    // The path is that of this library, not of the program that loaded it, so the registration
    // follows the library to wherever it lies.
    r.inprocServer = zv7::com::Utf8ToWide(zv7::win::ToNativePath(zv7::win::GetModuleFilePath(Zv7ThisModule())));
    r.threadingModel = L"Apartment";
    // Stopping here avoids registering a class whose library could not be located.
    if (r.inprocServer.empty())
        return E_FAIL;
    return zv7::com::RegisterClass(r);
}

extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer()
{
    return zv7::com::UnregisterClass(CLSID_StubControl);
}
