// The control's class registry entries, written by the library's own
// self-registration into the test program's registry folder.
#include <gtest/gtest.h>

#include "childaddr/WendalRegistration.h"
#include "platform/fdt/IDtmActiveXControl.h"
#include "platform/fdt/IPQ_GUIEvent.h"
#include "platform/ui/IWidgetControl.h"
#include "platform/com/CComPtr.h"
#include "platform/com/ComRuntime.h"
#include "platform/com/Registry.h"
#include "platform/com/Utf8.h"

using zv7::com::CRegistry;

// Registers the library, reads back the registry entries, creates the control through the class
// runtime and unregisters again. The steps depend on each other: creation needs the entries, and
// the final checks need them to have been there.
TEST(WendalRegistration, ProgIdLeadsToAnApartmentControl)
{
    const std::wstring library = zv7::com::Utf8ToWide(ZV7_WENDAL_MODULE);
    ASSERT_EQ(zv7::com::RegisterServerLibrary(library), S_OK);
    const std::wstring clsid = L"{0163D4FD-7DE6-49B7-84B2-FBBDF63163E5}";
    // The name without a version leads through CurVer to the versioned one, and both carry the
    // same class id.
    EXPECT_EQ(CRegistry::GetValue(L"Wendal.WendalCtrl\\CurVer"), L"Wendal.WendalCtrl.1");
    EXPECT_EQ(CRegistry::GetValue(L"Wendal.WendalCtrl.1\\CLSID"), clsid);
    EXPECT_EQ(CRegistry::GetValue(L"Wendal.WendalCtrl\\CLSID"), clsid);
    const std::wstring key = L"CLSID\\" + clsid;
    EXPECT_EQ(CRegistry::GetValue(key), L"WendalCtrl Class");
    // The class runtime loads the file named here, so it must be exactly the path that was
    // registered.
    EXPECT_EQ(CRegistry::GetValue(key + L"\\InprocServer32"), library);
    // Apartment threading matches the single-threaded apartment the test enters below before it
    // creates the control.
    EXPECT_EQ(CRegistry::GetValue(key + L"\\InprocServer32", L"ThreadingModel"), L"Apartment");
    EXPECT_EQ(CRegistry::GetValue(key + L"\\ProgID"), L"Wendal.WendalCtrl.1");
    EXPECT_EQ(CRegistry::GetValue(key + L"\\VersionIndependentProgID"), L"Wendal.WendalCtrl");
    EXPECT_EQ(CRegistry::GetValue(key + L"\\MiscStatus"), L"0");
    EXPECT_EQ(CRegistry::GetValue(key + L"\\MiscStatus\\1"), L"131473");
    EXPECT_EQ(CRegistry::GetValue(key + L"\\TypeLib"), L"{CF90C513-BB4D-462F-BC3E-A750E0F636B6}");
    EXPECT_EQ(CRegistry::GetValue(key + L"\\Version"), L"1.0");
    // The entry joins the library's path and a resource id with a comma.
    EXPECT_EQ(CRegistry::GetValue(key + L"\\ToolboxBitmap32"), library + L", 101");
    for (const wchar_t* empty : {L"\\Programmable", L"\\Control", L"\\Insertable"})
        EXPECT_TRUE(CRegistry::KeyExists(key + empty)) << empty;
    EXPECT_TRUE(CRegistry::KeyExists(L"TypeLib\\{CF90C513-BB4D-462F-BC3E-A750E0F636B6}\\1.0"));

    // The class object makes the control, with the interfaces the frame and
    // the DTM use.
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    {
        CComPtr<IUnknown> control;
        ASSERT_EQ(control.CoCreateInstance(wendal::CLSID_WendalCtrl, nullptr, CLSCTX_INPROC_SERVER), S_OK);
        for (const IID* iid :
             {&IID_IDtmActiveXControl, &IID_IPQ_GUIEvent, &IID_IWidgetControl, &wendal::IID_IWendalCtrl}) {
            // Typed as IUnknown for all four interfaces: the pointer is only released, and COM
            // interfaces begin with the IUnknown methods.
            CComPtr<IUnknown> itf;
            EXPECT_EQ(control->QueryInterface(*iid, reinterpret_cast<void**>(&itf)), S_OK);
        }
    }
    // The block above has already released the control; its pointers must not outlive the runtime
    // that this call shuts down.
    CoUninitialize();

    ASSERT_EQ(zv7::com::UnregisterServerLibrary(library), S_OK);
    EXPECT_FALSE(CRegistry::KeyExists(key));
    EXPECT_FALSE(CRegistry::KeyExists(L"Wendal.WendalCtrl"));
    EXPECT_FALSE(CRegistry::KeyExists(L"TypeLib\\{CF90C513-BB4D-462F-BC3E-A750E0F636B6}"));
}
