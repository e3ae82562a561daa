#include "dtmcore/CDtmModule.h"

#include "common/helperclass/CDebugLogger.h"
#include "dtmcore/ModuleFileInformation.h"
#include "dtmcore/T_STRING_TABLE.h"
#include "platform/com/CComPtr.h"
#include "platform/com/ClassRegistration.h"
#include "platform/com/ComRuntime.h"
#include "platform/com/ComponentCategories.h"
#include "platform/com/Registry.h"
#include "platform/com/Utf8.h"
#include "platform/win/Module.h"
#include "platform/win/Path.h"

#include <memory>
#include <string>
#include <vector>

namespace {

std::wstring VersionIndependent(const std::wstring& progId)
{
    const std::size_t dot = progId.rfind(L'.');
    return dot == std::wstring::npos ? progId : progId.substr(0, dot);
}

// The library file as the class registry's loader reads it.
std::wstring LibraryPath()
{
    return zv7::com::Utf8ToWide(zv7::win::ToNativePath(zv7::win::GetModuleFilePath(Zv7ThisModule())));
}

}  // namespace

bool DtmModuleAttach(const T_DTM_MODULE& module)
{
    if (module.flavour) {
        SetModuleStringTable(module.flavour->strings);
        // The library's own logger: its name marks the library's lines and
        // names its section of "DebugSetting.ini" and its log files. It goes
        // when the library unloads, and shared code falls back to the stand-in.
        static CDebugLogger logger(CComBSTR(L"Brenk"), CComBSTR(module.flavour->moduleName));
        SetModuleLogger(&logger);
    }
    if (module.fileVersion)
        SetModuleFileVersion(module.fileVersion);
    return true;
}

HRESULT DtmModuleGetClassObject(const T_DTM_MODULE& module, REFCLSID clsid, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    for (const T_DTM_CLASS& entry : module.classes)
        if (*entry.clsid == clsid)
            return zv7::com::CClassFactory::CreateFor(entry.create, riid, ppv);
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT DtmModuleCanUnloadNow()
{
    return zv7::com::ModuleCanUnloadNow();
}

HRESULT DtmModuleRegisterServer(const T_DTM_MODULE& module)
{
    const std::wstring path = LibraryPath();
    if (path.empty())
        return E_FAIL;
    HRESULT hr = S_OK;
    try {
        for (const T_DTM_CLASS& entry : module.classes) {
            zv7::com::ClassRegistration registration;
            registration.clsid = *entry.clsid;
            registration.description = entry.description;
            registration.progId = entry.progId;
            registration.versionIndependentProgId = VersionIndependent(entry.progId);
            registration.inprocServer = path;
            registration.threadingModel = L"Both";
            registration.typeLib = zv7::com::GuidKeyName(module.libid);
            registration.programmable = entry.programmable;
            hr = zv7::com::RegisterClass(registration);
            if (FAILED(hr))
                return hr;
            if (entry.versionIndependentDescription) {
                hr = zv7::com::CRegistry::SetValue(registration.versionIndependentProgId, L"",
                                                   entry.versionIndependentDescription);
                if (FAILED(hr))
                    return hr;
            }
        }
        CComBSTR folder;
        GetModuleDirectory(std::addressof(folder));
        hr = zv7::com::RegisterTypeLibRecord(module.libid, module.typeLibraryMajor, module.typeLibraryMinor,
                                             module.typeLibraryName, path, folder.m_str ? folder.m_str : L"");
        if (FAILED(hr))
            return hr;
    } catch (...) {
        return E_FAIL;
    }
    DtmModuleRegisterCategories(module, true);
    // The framework type libraries beside the library file are registered by
    // loading them; this platform has no type-library loader, so each one
    // counts as a file that cannot be read and is left out, as a missing one is.
    return hr;
}

HRESULT DtmModuleUnregisterServer(const T_DTM_MODULE& module)
{
    DtmModuleRegisterCategories(module, false);
    HRESULT hr = S_OK;
    try {
        for (const T_DTM_CLASS& entry : module.classes) {
            const HRESULT removed = zv7::com::UnregisterClass(*entry.clsid);
            if (FAILED(removed))
                hr = removed;
        }
        const HRESULT record =
            zv7::com::UnregisterTypeLibRecord(module.libid, module.typeLibraryMajor, module.typeLibraryMinor);
        if (FAILED(record))
            hr = record;
    } catch (...) {
        return E_FAIL;
    }
    return hr;
}

bool DtmModuleRegisterCategories(const T_DTM_MODULE& module, bool enter)
{
    CComPtr<ICatRegister> manager;
    if (FAILED(CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_ALL, IID_ICatRegister,
                                reinterpret_cast<void**>(&manager))) ||
        !manager)
        return false;
    for (const T_DTM_CLASS& entry : module.classes) {
        if (entry.categories.empty())
            continue;
        std::vector<CATID> categories(entry.categories.begin(), entry.categories.end());
        // The answers are not examined: a category the registry refuses
        // leaves the class registered.
        if (enter)
            manager->RegisterClassImplCategories(*entry.clsid, static_cast<ULONG>(categories.size()),
                                                 categories.data());
        else
            manager->UnRegisterClassImplCategories(*entry.clsid, static_cast<ULONG>(categories.size()),
                                                   categories.data());
    }
    return true;
}
