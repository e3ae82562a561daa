// The address control's in-process server library "Wendal": its
// self-registration and the entry points through which the class runtime
// reaches it. The control's class is served once its page exists; until then
// the library hands out no class object.
#include "childaddr/WendalLogger.h"
#include "childaddr/WendalRegistration.h"
#include "common/helperclass/ModuleIdentity.h"
#include "platform/com/ComObject.h"
#include "platform/com/Utf8.h"
#include "platform/win/Path.h"

namespace {

// The library file as the class runtime loads it.
std::wstring OwnFile()
{
    return zv7::com::Utf8ToWide(zv7::win::ToNativePath(GetModuleFilePath().ToWString()));
}

} // namespace

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID, REFIID, void** ppv)
{
    if (ppv != nullptr)
        *ppv = nullptr;
    return CLASS_E_CLASSNOTAVAILABLE;
}

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow()
{
    return zv7::com::ModuleLockCount() == 0 ? S_OK : S_FALSE;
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
