// The address control's in-process server library "Wendal": its
// self-registration and the entry points through which the class runtime
// reaches it: the class object of the address control.
#include "childaddr/CWendalCtrl.h"
#include "childaddr/WendalLogger.h"
#include "childaddr/WendalRegistration.h"
#include "common/helperclass/ModuleIdentity.h"
#include "platform/com/ClassFactory.h"
#include "platform/com/Utf8.h"
#include "platform/win/Path.h"

namespace {

// The library file as the class runtime loads it.
std::wstring OwnFile()
{
    return zv7::com::Utf8ToWide(zv7::win::ToNativePath(GetModuleFilePath().ToWString()));
}

const zv7::com::ClassEntry kClasses[] = {
    {&wendal::CLSID_WendalCtrl, &wendal::CWendalCtrl::CreateObject},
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
    // The logger is the module's from its load on.
    wendal::Logger();
    const std::wstring file = OwnFile();
    return file.empty() ? SELFREG_E_CLASS : wendal::RegisterWendal(file);
}

extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer()
{
    return wendal::UnregisterWendal();
}
