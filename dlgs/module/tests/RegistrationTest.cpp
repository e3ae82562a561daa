// The user-interface library's class registry entries, written by its own
// self-registration into the test program's registry folder, and its class
// objects served in process.
#include <gtest/gtest.h>

#include "dlgs/grt/CGRTFrameCtrl.h"
#include "dlgs/kpx/CKPXFrameCtrl.h"
#include "dlgs/module/BrenkDlgsServer.h"
#include "platform/com/CComPtr.h"
#include "platform/com/ClassFactory.h"
#include "platform/com/ComRuntime.h"
#include "platform/com/Registry.h"
#include "platform/com/Utf8.h"
#include "platform/com/tests/support/PrivateRegistry.h"
#include "platform/fdt/IDtmActiveXControl.h"
#include "platform/fdt/IPQ_GUIEvent.h"
#include "platform/ui/IWidgetControl.h"

using zv7::com::CRegistry;

// Goes the whole way through the built library: register, read the entries back, create the
// control by its ProgID, unregister, and look for leftovers.
TEST(BrenkDlgsRegistration, TheProgIdLeadsToAnApartmentControlAndUnregistrationLeavesNothing)
{
    // The cases run at the same time: each registers into a registry of its own.
    const PrivateRegistry registry;
    const std::wstring library = zv7::com::Utf8ToWide(ZV7_BRENKDLGS_MODULE);
    ASSERT_EQ(zv7::com::RegisterServerLibrary(library), S_OK);
    // The class id is written out here and not taken from the constant, so a change of the id that
    // containers have stored would fail the test.
    const std::wstring clsid = L"{BEFF4C5C-0D37-4336-96BA-29FFD7EC00B4}";
    // The name without a version leads to the current one through CurVer, and both names carry the
    // class id themselves.
    EXPECT_EQ(CRegistry::GetValue(L"BrenkDlgs.KPXFrameCtrl\\CurVer"), L"BrenkDlgs.KPXFrameCtrl.1");
    EXPECT_EQ(CRegistry::GetValue(L"BrenkDlgs.KPXFrameCtrl.1\\CLSID"), clsid);
    EXPECT_EQ(CRegistry::GetValue(L"BrenkDlgs.KPXFrameCtrl\\CLSID"), clsid);
    const std::wstring key = L"CLSID\\" + clsid;
    EXPECT_EQ(CRegistry::GetValue(key), L"KPXFrameCtrl Class");
    // The library works out its own path when it registers, and that has to be the very path it
    // was loaded by.
    EXPECT_EQ(CRegistry::GetValue(key + L"\\InprocServer32"), library);
    EXPECT_EQ(CRegistry::GetValue(key + L"\\InprocServer32", L"ThreadingModel"), L"Apartment");
    EXPECT_EQ(CRegistry::GetValue(key + L"\\ProgID"), L"BrenkDlgs.KPXFrameCtrl.1");
    EXPECT_EQ(CRegistry::GetValue(key + L"\\VersionIndependentProgID"), L"BrenkDlgs.KPXFrameCtrl");
    EXPECT_EQ(CRegistry::GetValue(key + L"\\ToolboxBitmap32"), library + L", 116");
    EXPECT_EQ(CRegistry::GetValue(key + L"\\MiscStatus"), L"0");
    EXPECT_EQ(CRegistry::GetValue(key + L"\\MiscStatus\\1"), L"131473");
    EXPECT_EQ(CRegistry::GetValue(key + L"\\TypeLib"), L"{3D5A1024-6BC9-4530-99CC-50C5CB49A1E4}");
    EXPECT_EQ(CRegistry::GetValue(key + L"\\Version"), L"1.0");
    // These keys carry no value that is checked. Their presence alone marks the class.
    for (const wchar_t* empty : {L"\\Programmable", L"\\Control", L"\\Insertable"})
        EXPECT_TRUE(CRegistry::KeyExists(key + empty)) << empty;
    EXPECT_EQ(CRegistry::GetValue(L"TypeLib\\{3D5A1024-6BC9-4530-99CC-50C5CB49A1E4}\\1.0"), L"BRENKDLGSLib");

    // The frame creates the control by its ProgID.
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    {
        // The inner block ends before CoUninitialize, so the smart pointers release the control
        // and its interfaces while COM is still running.
        CLSID fromProgId{};
        ASSERT_EQ(CLSIDFromProgID(L"BrenkDlgs.KPXFrameCtrl", &fromProgId), S_OK);
        CComPtr<IUnknown> control;
        ASSERT_EQ(control.CoCreateInstance(fromProgId, nullptr, CLSCTX_INPROC_SERVER), S_OK);
        // The frame talks to the control through these interfaces, and each must be reachable from
        // the IUnknown that creation returns.
        for (const IID* iid : {&IID_IDtmActiveXControl, &IID_IPQ_GUIEvent, &IID_IWidgetControl, &IKPXFrameCtrl::iid}) {
            CComPtr<IUnknown> itf;
            EXPECT_EQ(control->QueryInterface(*iid, reinterpret_cast<void**>(&itf)), S_OK);
        }
    }
    CoUninitialize();

    ASSERT_EQ(zv7::com::UnregisterServerLibrary(library), S_OK);
    EXPECT_FALSE(CRegistry::KeyExists(key));
    // The second control is looked for too, since Unregister has to remove the entries of both
    // classes.
    EXPECT_FALSE(CRegistry::KeyExists(L"BrenkDlgs.GRTFrameCtrl"));
    EXPECT_FALSE(CRegistry::KeyExists(L"BrenkDlgs.KPXFrameCtrl"));
    EXPECT_FALSE(CRegistry::KeyExists(L"BrenkDlgs.KPXFrameCtrl.1"));
    EXPECT_FALSE(CRegistry::KeyExists(L"TypeLib\\{3D5A1024-6BC9-4530-99CC-50C5CB49A1E4}"));
}

// Both controls come from one registration, so this case checks what differs for the I/O module
// control: its class id, its names and its toolbox picture, 104 instead of 116.
TEST(BrenkDlgsRegistration, TheIOModuleControlIsServedBesideTheCentralModulesControl)
{
    // The cases run at the same time: each registers into a registry of its own.
    const PrivateRegistry registry;
    const std::wstring library = zv7::com::Utf8ToWide(ZV7_BRENKDLGS_MODULE);
    ASSERT_EQ(zv7::com::RegisterServerLibrary(library), S_OK);
    const std::wstring clsid = L"{3EFEC645-16A7-4063-A6FA-D1B851DF8B3F}";
    EXPECT_EQ(CRegistry::GetValue(L"BrenkDlgs.GRTFrameCtrl\\CurVer"), L"BrenkDlgs.GRTFrameCtrl.1");
    EXPECT_EQ(CRegistry::GetValue(L"BrenkDlgs.GRTFrameCtrl.1\\CLSID"), clsid);
    const std::wstring key = L"CLSID\\" + clsid;
    EXPECT_EQ(CRegistry::GetValue(key), L"GRTFrameCtrl Class");
    EXPECT_EQ(CRegistry::GetValue(key + L"\\ToolboxBitmap32"), library + L", 104");
    EXPECT_EQ(CRegistry::GetValue(key + L"\\MiscStatus\\1"), L"131473");
    // The entries of the central module's control must still be there, as the second class is
    // written after the first.
    EXPECT_EQ(CRegistry::GetValue(L"BrenkDlgs.KPXFrameCtrl\\CurVer"), L"BrenkDlgs.KPXFrameCtrl.1");

    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    {
        CLSID fromProgId{};
        ASSERT_EQ(CLSIDFromProgID(L"BrenkDlgs.GRTFrameCtrl", &fromProgId), S_OK);
        // Ties the id written out above to the constant that the class table uses.
        EXPECT_EQ(fromProgId, CLSID_GRTFrameCtrl);
        CComPtr<IUnknown> control;
        ASSERT_EQ(control.CoCreateInstance(fromProgId, nullptr, CLSCTX_INPROC_SERVER), S_OK);
        for (const IID* iid : {&IID_IDtmActiveXControl, &IID_IPQ_GUIEvent, &IID_IWidgetControl, &IGRTFrameCtrl::iid}) {
            CComPtr<IUnknown> itf;
            EXPECT_EQ(control->QueryInterface(*iid, reinterpret_cast<void**>(&itf)), S_OK);
        }
    }
    CoUninitialize();
    ASSERT_EQ(zv7::com::UnregisterServerLibrary(library), S_OK);
}

// Calls the server functions directly, without registry or COM start-up, and follows the library's
// use count through the life of one control.
TEST(BrenkDlgsServer, ServesOnlyItsControlAndStaysWhileOneLives)
{
    CComPtr<IClassFactory> factory;
    // This id differs from that of the I/O module control in its last digit alone, so a comparison
    // of less than the whole id would show here.
    EXPECT_EQ(brenkdlgs::GetClassObject(MakeGuid("3EFEC645-16A7-4063-A6FA-D1B851DF8B3E"), IID_IClassFactory,
                                        reinterpret_cast<void**>(&factory)),
              CLASS_E_CLASSNOTAVAILABLE);
    // The refused request must leave nothing behind that keeps the library loaded.
    EXPECT_EQ(brenkdlgs::CanUnloadNow(), S_OK);
    ASSERT_EQ(brenkdlgs::GetClassObject(CLSID_KPXFrameCtrl, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
              S_OK);
    CComPtr<IUnknown> control;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&control)), S_OK);
    // The factory is given up first, so the S_FALSE that follows is owed to the control and not to
    // the class object.
    factory.Release();
    EXPECT_EQ(brenkdlgs::CanUnloadNow(), S_FALSE);
    // This is the last reference. The control is destroyed here and the library may be unloaded
    // again.
    control.Release();
    EXPECT_EQ(brenkdlgs::CanUnloadNow(), S_OK);
}
