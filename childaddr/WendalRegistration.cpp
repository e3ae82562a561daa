/*
 * Writes the control's registry entries in three steps, the class, the keys below it and the type
 * library, and removes them again. RegisterWendal stops at the first step that fails and returns
 * its code; UnregisterWendal tries both of its removals whatever the first one gives.
 */
#include "childaddr/WendalRegistration.h"

#include "platform/com/ClassRegistration.h"
#include "platform/com/Registry.h"

namespace wendal {

namespace {

constexpr const wchar_t* kDescription = L"WendalCtrl Class";
constexpr const wchar_t* kTypeLibName = L"WENDALLib";
// What the control's container needs to know before it is loaded: recompose
// on resize, inside-out, activate when visible, set client site first, and
// a simple frame.
constexpr const wchar_t* kMiscStatus = L"131473";

}  // namespace

HRESULT RegisterWendal(const std::wstring& modulePath)
{
    zv7::com::ClassRegistration registration;
    registration.clsid = CLSID_WendalCtrl;
    registration.description = kDescription;
    registration.progId = L"Wendal.WendalCtrl.1";
    registration.versionIndependentProgId = L"Wendal.WendalCtrl";
    registration.inprocServer = modulePath;
    registration.threadingModel = L"Apartment";
    registration.typeLib = zv7::com::GuidKeyName(LIBID_WENDALLib);
    registration.programmable = true;
    HRESULT hr = zv7::com::RegisterClass(registration);
    if (FAILED(hr))
        return hr;
    const std::wstring classKey = L"CLSID\\" + zv7::com::GuidKeyName(CLSID_WendalCtrl);
    hr = zv7::com::CRegistry::Change([&](zv7::com::RegistryKey& root) {
        zv7::com::RegistryKey& control = root.Create(classKey);
        control.Create(L"Control");
        control.Create(L"Insertable");
        // The value joins the module's path and the resource id of the toolbox bitmap inside it.
        control.Create(L"ToolboxBitmap32").values[L""] = modulePath + L", 101";
        zv7::com::RegistryKey& miscStatus = control.Create(L"MiscStatus");
        // The key's own value applies to display aspects without a subkey; subkey 1 is the content
        // aspect.
        miscStatus.values[L""] = L"0";
        miscStatus.Create(L"1").values[L""] = kMiscStatus;
        control.Create(L"Version").values[L""] = L"1.0";
        return true;
    });
    if (FAILED(hr))
        return hr;
    return zv7::com::RegisterTypeLibRecord(LIBID_WENDALLib, 1, 0, kTypeLibName, modulePath);
}

HRESULT UnregisterWendal()
{
    const HRESULT hr = zv7::com::UnregisterClass(CLSID_WendalCtrl);
    const HRESULT typeLib = zv7::com::UnregisterTypeLibRecord(LIBID_WENDALLib, 1, 0);
    // A failure to remove the class takes precedence; otherwise the type library's result is
    // returned.
    return FAILED(hr) ? hr : typeLib;
}

}  // namespace wendal
