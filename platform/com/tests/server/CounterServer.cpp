// An in-process server library for the activation tests: one class,
// self-registration with ProgIDs, a component category and a type-library
// record, and the four exported entry points.
#include "platform/com/ClassFactory.h"
#include "platform/com/ClassRegistration.h"
#include "platform/com/ComponentCategories.h"
#include "platform/com/CComPtr.h"
#include "platform/com/Utf8.h"
#include "platform/com/tests/server/ICounter.h"

#include <dlfcn.h>

namespace {

// Counts only counter objects; class factories and other holders of the library do not show up in
// it.
std::atomic<LONG> g_live{0};

class CCounter final : public zv7::com::ComObject<CCounter, zv7::com::DispatchImpl<ICounter>> {
public:
    CCounter() { ++g_live; }
    ~CCounter() override { --g_live; }
    // The new count is returned, so the first call gives 1. The increment is atomic, and
    // concurrent calls get different values.
    HRESULT Increment(LONG* value) override
    {
        if (!value)
            return E_POINTER;
        *value = ++m_count;
        return S_OK;
    }
    HRESULT LiveObjects(LONG* count) override
    {
        if (!count)
            return E_POINTER;
        *count = g_live.load();
        return S_OK;
    }

private:
    std::atomic<LONG> m_count{0};
};

// Maps a class to the function that creates its objects. DllGetClassObject serves only what is
// listed here, so another class needs a row as well as its registration.
const zv7::com::ClassEntry kClasses[] = {
    {&CLSID_TestCounter, &CCounter::CreateObject},
};

// Looks up an address inside this library, which yields the library's own file and not that of the
// program that loaded it. The result is empty when the lookup fails.
std::wstring OwnPath()
{
    Dl_info info{};
    if (!::dladdr(reinterpret_cast<void*>(&OwnPath), &info) || !info.dli_fname)
        return {};
    return zv7::com::Utf8ToWide(info.dli_fname);
}

// COM must be initialised on the calling thread, since the categories manager is itself created
// through COM. The result is that of the last step, the link between class and category.
HRESULT Categories(bool add)
{
    CComPtr<ICatRegister> categories;
    HRESULT hr = categories.CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER);
    if (FAILED(hr))
        return hr;
    CATID cat = CATID_TestCounters;
    if (add) {
        CATEGORYINFO info{CATID_TestCounters, 0x409, L"ZV7 test counters"};
        // The category is described before the class is linked to it.
        categories->RegisterCategories(1, &info);
        return categories->RegisterClassImplCategories(CLSID_TestCounter, 1, &cat);
    }
    categories->UnRegisterCategories(1, &cat);
    return categories->UnRegisterClassImplCategories(CLSID_TestCounter, 1, &cat);
}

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
    // The class is registered first, and a failure there ends the function before any category or
    // type-library record is written.
    zv7::com::ClassRegistration r;
    r.clsid = CLSID_TestCounter;
    r.description = L"ZV7 test counter";
    r.progId = kTestCounterProgId;
    r.versionIndependentProgId = kTestCounterVersionIndependentProgId;
    r.inprocServer = OwnPath();
    r.threadingModel = L"Both";
    // Must name the same library as the record written at the end, since clients follow this key
    // to find it.
    r.typeLib = zv7::com::GuidKeyName(LIBID_TestCounterLib);
    r.programmable = true;
    HRESULT hr = zv7::com::RegisterClass(r);
    if (FAILED(hr))
        return hr;
    // The platform's self-registration initialises COM for the categories manager.
    const HRESULT init = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    // The result is not passed on: the class can be created without its category.
    Categories(true);
    // Each successful initialisation needs its own uninitialise, including S_FALSE for a thread
    // that already had COM. If the thread runs in another mode the call fails, COM is usable all
    // the same, and there is nothing to balance.
    if (SUCCEEDED(init))
        CoUninitialize();
    return zv7::com::RegisterTypeLibRecord(LIBID_TestCounterLib, 1, 0, L"ZV7TestCounterLib", OwnPath());
}

extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer()
{
    const HRESULT init = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    // Category and type-library record are removed first and their results dropped, so the class
    // is unregistered even if they were already gone. Only that last step decides the result.
    Categories(false);
    if (SUCCEEDED(init))
        CoUninitialize();
    zv7::com::UnregisterTypeLibRecord(LIBID_TestCounterLib, 1, 0);
    return zv7::com::UnregisterClass(CLSID_TestCounter);
}
