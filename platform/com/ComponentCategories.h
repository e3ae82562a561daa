// The component categories manager (ICatRegister) over the class registry:
// CoCreateInstance(CLSID_StdComponentCategoriesMgr, ..., IID_ICatRegister).
#pragma once

#include "platform/com/Bstr.h"
#include "platform/com/Unknown.h"

struct CATEGORYINFO {
    CATID catid;
    LCID lcid;
    // Fixed-size text: 127 characters leave room for a terminator, 128 leave none, so readers must
    // bound their scan by the array size.
    OLECHAR szDescription[128];
};

// Callers reach these methods by vtable slot, so their order and signatures are part of the
// interface. The manager accepts a null array only when count is 0.
struct ICatRegister : IUnknown {
    ZV7_INTERFACE(ICatRegister, IUnknown, "0002E012-0000-0000-C000-000000000046")
    virtual HRESULT RegisterCategories(ULONG count, CATEGORYINFO* infos) = 0;
    virtual HRESULT UnRegisterCategories(ULONG count, CATID* catids) = 0;
    virtual HRESULT RegisterClassImplCategories(REFCLSID clsid, ULONG count, CATID* catids) = 0;
    virtual HRESULT UnRegisterClassImplCategories(REFCLSID clsid, ULONG count, CATID* catids) = 0;
    virtual HRESULT RegisterClassReqCategories(REFCLSID clsid, ULONG count, CATID* catids) = 0;
    virtual HRESULT UnRegisterClassReqCategories(REFCLSID clsid, ULONG count, CATID* catids) = 0;
};
constexpr IID IID_ICatRegister = ICatRegister::iid;
constexpr CLSID CLSID_StdComponentCategoriesMgr = MakeGuid("0002E005-0000-0000-C000-000000000046");
