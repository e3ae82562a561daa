/*
 * Serves the library's two frame controls to COM and keeps their registry entries. One table pairs
 * each class id with its creator for GetClassObject, the other holds what Register and Unregister
 * write and remove. A new control needs a row in both, or it can be created but not found by its
 * ProgID, or the reverse. The type library record is shared by the controls and handled after
 * them.
 */
#include "dlgs/module/BrenkDlgsServer.h"

#include "dlgs/grt/CGRTFrameCtrl.h"
#include "dlgs/kpx/CKPXFrameCtrl.h"
#include "platform/com/ClassFactory.h"
#include "platform/com/ClassRegistration.h"

namespace brenkdlgs {

namespace {

const zv7::com::ClassEntry kClasses[] = {
    {&CLSID_KPXFrameCtrl, &CKPXFrameCtrl::CreateObject},
    {&CLSID_GRTFrameCtrl, &CGRTFrameCtrl::CreateObject},
};

// A frame control's registration: its ProgIDs, the keys that make it an
// insertable control and its toolbox picture.
struct ControlClass {
    const CLSID* clsid;
    const wchar_t* name;  // "KPXFrameCtrl"
    const wchar_t* toolboxBitmap;
};
const ControlClass kControls[] = {
    {&CLSID_KPXFrameCtrl, L"KPXFrameCtrl", L"116"},
    {&CLSID_GRTFrameCtrl, L"GRTFrameCtrl", L"104"},
};

constexpr const wchar_t* kTypeLibName = L"BRENKDLGSLib";
// What the control's container reads before it loads the control: recompose
// on resize, cannot link inside, inside-out, activate when visible, set
// client site first.
constexpr const wchar_t* kMiscStatusContent = L"131473";

}  // namespace

HRESULT GetClassObject(REFCLSID clsid, REFIID riid, void** ppv)
{
    return zv7::com::GetClassObjectFromTable(kClasses, clsid, riid, ppv);
}

HRESULT CanUnloadNow()
{
    return zv7::com::ModuleCanUnloadNow();
}

HRESULT Register(const std::wstring& modulePath)
{
    for (const ControlClass& control : kControls) {
        const std::wstring name = control.name;
        zv7::com::ClassRegistration registration;
        registration.clsid = *control.clsid;
        registration.description = name + L" Class";
        registration.progId = L"BrenkDlgs." + name + L".1";
        registration.versionIndependentProgId = L"BrenkDlgs." + name;
        registration.inprocServer = modulePath;
        registration.threadingModel = L"Apartment";
        registration.typeLib = zv7::com::GuidKeyName(LIBID_BRENKDLGSLib);
        registration.programmable = true;
        registration.control = true;
        registration.insertable = true;
        // Path and resource number in one value: the library's path followed by ", 116" for the
        // first control.
        registration.toolboxBitmap = modulePath + L", " + control.toolboxBitmap;
        registration.miscStatus = L"0";
        registration.miscStatusContent = kMiscStatusContent;
        registration.version = L"1.0";
        // Stops at the first failure. Classes entered before it stay registered, and the type
        // library record is not written.
        if (const HRESULT hr = zv7::com::RegisterClass(registration); FAILED(hr))
            return hr;
    }
    return zv7::com::RegisterTypeLibRecord(LIBID_BRENKDLGSLib, 1, 0, kTypeLibName, modulePath);
}

HRESULT Unregister()
{
    HRESULT result = S_OK;
    // Unlike Register this goes on after a failure, so one bad entry does not keep the others in
    // the registry.
    for (const ControlClass& control : kControls)
        if (const HRESULT hr = zv7::com::UnregisterClass(*control.clsid); FAILED(hr))
            result = hr;
    const HRESULT typeLib = zv7::com::UnregisterTypeLibRecord(LIBID_BRENKDLGSLib, 1, 0);
    // A failure of a class comes before that of the type library. With several failed classes the
    // last one is returned.
    return FAILED(result) ? result : typeLib;
}

}  // namespace brenkdlgs
