/*
 * Implements category registration on top of the class registry. Each method first rejects a null
 * array that comes with a nonzero count, then either passes the work to the helpers of
 * ClassRegistration.h or, for required categories, edits the class's key itself inside a
 * CRegistry::Change callback. The class adds no fields of its own, so the methods share state only
 * through the registry.
 */
#include "platform/com/ComponentCategories.h"

#include "platform/com/ClassRegistration.h"
#include "platform/com/ComObject.h"

#include <cwchar>
#include <vector>

namespace zv7::com {

// The categories manager writes through ClassRegistration.h. Required
// categories are recorded under "Required Categories" like implemented ones.
class CComponentCategoriesManager final : public ComObject<CComponentCategoriesManager, ICatRegister> {
public:
    [[maybe_unused]] static constexpr bool aggregatable = false;
    [[maybe_unused]] static constexpr bool counts_module_lock = false;

    HRESULT RegisterCategories(ULONG count, CATEGORYINFO* infos) override
    {
        if (count && !infos)
            return E_POINTER;
        // Entries are registered one by one and the first failure ends the loop, so the categories
        // before it stay registered.
        for (ULONG i = 0; i < count; ++i) {
            // The length is capped at 128 because a description that fills the whole array has no
            // terminator to stop at.
            const std::wstring description(infos[i].szDescription, wcsnlen(infos[i].szDescription, 128));
            HRESULT hr = RegisterCategory(infos[i].catid, infos[i].lcid, description);
            if (FAILED(hr))
                return hr;
        }
        return S_OK;
    }
    HRESULT UnRegisterCategories(ULONG count, CATID* catids) override
    {
        if (count && !catids)
            return E_POINTER;
        for (ULONG i = 0; i < count; ++i)
            UnregisterCategory(catids[i]);
        return S_OK;
    }
    HRESULT RegisterClassImplCategories(REFCLSID clsid, ULONG count, CATID* catids) override
    {
        if (count && !catids)
            return E_POINTER;
        // The qualified name is needed: unqualified, it would find this method instead of the
        // helper. A null array with count 0 gives an empty vector.
        return zv7::com::RegisterClassImplCategories(clsid, std::vector<CATID>(catids, catids + count));
    }
    HRESULT UnRegisterClassImplCategories(REFCLSID clsid, ULONG count, CATID* catids) override
    {
        if (count && !catids)
            return E_POINTER;
        return zv7::com::UnregisterClassImplCategories(clsid, std::vector<CATID>(catids, catids + count));
    }
    HRESULT RegisterClassReqCategories(REFCLSID clsid, ULONG count, CATID* catids) override
    {
        if (count && !catids)
            return E_POINTER;
        return CRegistry::Change([&](RegistryKey& root) {
            RegistryKey& key = root.Create(L"CLSID\\" + GuidKeyName(clsid) + L"\\Required Categories");
            for (ULONG i = 0; i < count; ++i)
                key.Create(GuidKeyName(catids[i]));
            return true;
        });
    }
    HRESULT UnRegisterClassReqCategories(REFCLSID clsid, ULONG count, CATID* catids) override
    {
        if (count && !catids)
            return E_POINTER;
        HRESULT hr = CRegistry::Change([&](RegistryKey& root) {
            const std::wstring path = L"CLSID\\" + GuidKeyName(clsid) + L"\\Required Categories";
            RegistryKey* key = root.Find(path);
            if (!key)
                return false;
            // The parent key goes only once no category and no value is left in it; key must not
            // be used after that Remove.
            for (ULONG i = 0; i < count; ++i)
                key->subkeys.erase(GuidKeyName(catids[i]));
            if (key->subkeys.empty() && key->values.empty())
                root.Remove(path);
            return true;
        });
        // Success codes other than S_OK are folded into S_OK, so callers see plain success.
        return FAILED(hr) ? hr : S_OK;
    }
};

HRESULT CreateComponentCategoriesManager(IUnknown* outer, REFIID riid, void** ppv)
{
    return CComponentCategoriesManager::CreateObject(outer, riid, ppv);
}

}  // namespace zv7::com
