// IClassFactory and the class object of an in-process server.
//
// A library serves its classes from a table:
//   static const zv7::com::ClassEntry kClasses[] = {
//       {&CLSID_Foo, &CFoo::CreateObject},
//   };
//   extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
//       return zv7::com::GetClassObjectFromTable(kClasses, clsid, riid, ppv);
//   }
#pragma once

#include "platform/com/ComObject.h"

#include <span>

struct IClassFactory : IUnknown {
    ZV7_INTERFACE(IClassFactory, IUnknown, "00000001-0000-0000-C000-000000000046")
    virtual HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) = 0;
    virtual HRESULT LockServer(BOOL lock) = 0;
};
constexpr IID IID_IClassFactory = IClassFactory::iid;

// The exported entry points of an in-process server library (extern "C").
using PFN_DllGetClassObject = HRESULT (*)(REFCLSID, REFIID, void**);
using PFN_DllCanUnloadNow = HRESULT (*)();
using PFN_DllRegisterServer = HRESULT (*)();
using PFN_DllUnregisterServer = HRESULT (*)();

namespace zv7::com {

using CreatorFunction = HRESULT (*)(IUnknown* outer, REFIID riid, void** ppv);

struct ClassEntry {
    const CLSID* clsid;
    CreatorFunction create;
};

// A class object that creates instances through one creator function.
class CClassFactory final : public ComObject<CClassFactory, IClassFactory> {
public:
    static constexpr bool aggregatable = false;
    static constexpr bool counts_module_lock = false;

    explicit CClassFactory(CreatorFunction create = nullptr) : m_create(create) { }

    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (!m_create)
            return E_UNEXPECTED;
        try {
            return m_create(outer, riid, ppv);
        } catch (...) {
            return E_FAIL;
        }
    }
    HRESULT LockServer(BOOL lock) override
    {
        if (lock)
            ModuleLock();
        else
            ModuleUnlock();
        return S_OK;
    }

    // A new class object for one creator, queried for riid.
    static HRESULT CreateFor(CreatorFunction create, REFIID riid, void** ppv)
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        auto* factory = new (std::nothrow) CClassFactory(create);
        if (!factory)
            return E_OUTOFMEMORY;
        factory->AddRef();
        HRESULT hr = factory->QueryInterface(riid, ppv);
        factory->Release();
        return hr;
    }

private:
    CreatorFunction m_create;
};

// DllGetClassObject over a class table: CLASS_E_CLASSNOTAVAILABLE for a
// CLSID the table does not hold.
inline HRESULT GetClassObjectFromTable(std::span<const ClassEntry> table, REFCLSID clsid, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    for (const ClassEntry& entry : table)
        if (*entry.clsid == clsid)
            return CClassFactory::CreateFor(entry.create, riid, ppv);
    return CLASS_E_CLASSNOTAVAILABLE;
}

}  // namespace zv7::com
