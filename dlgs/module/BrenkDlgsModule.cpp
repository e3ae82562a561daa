// The user-interface library "BrenkDlgs": the entry points through which the
// class runtime reaches its frame controls and its self-registration.
#include "dlgs/module/BrenkDlgsServer.h"
#include "common/helperclass/CDebugLogger.h"
#include "common/helperclass/ModuleIdentity.h"
#include "platform/com/Utf8.h"
#include "platform/win/Path.h"

namespace {

// The library's logger: the pages' document reader logs through it.
CDebugLogger g_DebugLogger(L"Brenk", L"ZV7 DTM");
const bool g_loggerInstalled = (SetModuleLogger(&g_DebugLogger), true);

// The library file as the class runtime loads it.
std::wstring OwnFile()
{
    return zv7::com::Utf8ToWide(zv7::win::ToNativePath(GetModuleFilePath().ToWString()));
}

}  // namespace

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv)
{
    return brenkdlgs::GetClassObject(clsid, riid, ppv);
}

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow()
{
    return brenkdlgs::CanUnloadNow();
}

extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer()
{
    const std::wstring file = OwnFile();
    return file.empty() ? SELFREG_E_CLASS : brenkdlgs::Register(file);
}

extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer()
{
    return brenkdlgs::Unregister();
}
