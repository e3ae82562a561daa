/*
 * Writes, removes and looks up the registry records of COM classes, component categories and type
 * libraries. Each change edits the key tree inside a callback given to CRegistry::Change, and
 * removals return false from it when the main key is not there. A class and its ProgIDs point at
 * each other: RegisterClass writes both directions, and UnregisterClass follows the links stored
 * under the class key to find the ProgIDs. Key names come from GuidKeyName throughout, so that
 * registration and removal reach the same keys.
 */
#include "platform/com/ClassRegistration.h"

#include <cstdio>

namespace zv7::com {

namespace {

std::wstring ClassKey(const CLSID& clsid)
{
    return L"CLSID\\" + GuidKeyName(clsid);
}

// Removes a ProgID key when its CLSID value names clsid (or it has none but
// CurVer leads to a key that was removed).
void RemoveProgId(RegistryKey& root, const std::wstring& progId, const std::wstring& clsidText)
{
    if (progId.empty())
        return;
    // Find may give null, as the ProgID key can already be gone while the class key still names
    // it.
    RegistryKey* key = root.Find(progId);
    if (!key)
        return;
    auto id = key->subkeys.find(L"CLSID");
    if (id != key->subkeys.end()) {
        auto v = id->second.values.find(L"");
        // NoCase is a less-than comparison, so two texts are equal when neither sorts before the
        // other. A ProgID that another class has taken over fails this test and stays.
        if (v != id->second.values.end() && !RegistryKey::NoCase{}(v->second, clsidText) &&
            !RegistryKey::NoCase{}(clsidText, v->second))
            root.Remove(progId);
    }
}

// Removes a container key ("CLSID", "TypeLib", ...) that unregistration left empty.
void PruneEmpty(RegistryKey& root, const std::wstring& path)
{
    const RegistryKey* key = root.Find(path);
    // The container is shared with other registrations, so it goes only when neither subkeys nor
    // values are left.
    if (key && key->subkeys.empty() && key->values.empty())
        root.Remove(path);
}

// A missing key, subkey or value all give an empty string, which RemoveProgId takes as nothing to
// remove.
std::wstring DefaultValue(const RegistryKey* key, const std::wstring& sub)
{
    if (!key)
        return {};
    const RegistryKey* k = key->Find(sub);
    if (!k)
        return {};
    auto it = k->values.find(L"");
    return it == k->values.end() ? std::wstring() : it->second;
}

}  // namespace

std::wstring GuidKeyName(const GUID& guid)
{
    return GuidToString(guid, true);
}

HRESULT RegisterClass(const ClassRegistration& r)
{
    const std::wstring clsidText = GuidKeyName(r.clsid);
    HRESULT hr = CRegistry::Change([&](RegistryKey& root) {
        const std::wstring classKey = ClassKey(r.clsid);
        // Starts from an empty key, so that entries of an earlier registration, such as a server
        // kind no longer used, do not linger. This also drops categories added by
        // RegisterClassImplCategories, which must therefore run after this function unless they
        // are in implementedCategories.
        root.Remove(classKey);
        RegistryKey& key = root.Create(classKey);
        key.values[L""] = r.description;
        if (!r.appId.empty())
            key.values[L"AppID"] = r.appId;
        if (!r.inprocServer.empty()) {
            RegistryKey& inproc = key.Create(L"InprocServer32");
            inproc.values[L""] = r.inprocServer;
            if (!r.threadingModel.empty())
                inproc.values[L"ThreadingModel"] = r.threadingModel;
        }
        if (!r.localServer.empty())
            key.Create(L"LocalServer32").values[L""] = r.localServer;
        if (!r.progId.empty())
            key.Create(L"ProgID").values[L""] = r.progId;
        if (!r.versionIndependentProgId.empty())
            key.Create(L"VersionIndependentProgID").values[L""] = r.versionIndependentProgId;
        if (!r.typeLib.empty())
            key.Create(L"TypeLib").values[L""] = r.typeLib;
        if (r.programmable)
            key.Create(L"Programmable");
        if (r.control)
            key.Create(L"Control");
        if (r.insertable)
            key.Create(L"Insertable");
        if (!r.toolboxBitmap.empty())
            key.Create(L"ToolboxBitmap32").values[L""] = r.toolboxBitmap;
        // Either text is enough to create the key; the general status is then written even if it
        // is empty.
        if (!r.miscStatus.empty() || !r.miscStatusContent.empty()) {
            RegistryKey& misc = key.Create(L"MiscStatus");
            misc.values[L""] = r.miscStatus;
            if (!r.miscStatusContent.empty())
                misc.Create(L"1").values[L""] = r.miscStatusContent;
        }
        if (!r.version.empty())
            key.Create(L"Version").values[L""] = r.version;
        for (const CATID& cat : r.implementedCategories)
            key.Create(L"Implemented Categories\\" + GuidKeyName(cat));
        if (!r.progId.empty()) {
            // Takes the ProgID over even if another class held it; that class's own key is not
            // touched and still names it.
            root.Remove(r.progId);
            RegistryKey& p = root.Create(r.progId);
            p.values[L""] = r.description;
            p.Create(L"CLSID").values[L""] = clsidText;
        }
        if (!r.versionIndependentProgId.empty()) {
            root.Remove(r.versionIndependentProgId);
            RegistryKey& p = root.Create(r.versionIndependentProgId);
            p.values[L""] = r.description;
            p.Create(L"CLSID").values[L""] = clsidText;
            // Links the version-independent name to the versioned one, which is possible only when
            // both are given.
            if (!r.progId.empty())
                p.Create(L"CurVer").values[L""] = r.progId;
        }
        return true;
    });
    // Callers get one self-registration error whatever the cause; the original HRESULT is not
    // passed on.
    return FAILED(hr) ? SELFREG_E_CLASS : S_OK;
}

HRESULT UnregisterClass(const CLSID& clsid)
{
    const std::wstring clsidText = GuidKeyName(clsid);
    HRESULT hr = CRegistry::Change([&](RegistryKey& root) {
        const std::wstring classKey = ClassKey(clsid);
        const RegistryKey* key = root.Find(classKey);
        if (!key)
            return false;
        // Both ProgIDs must be looked up before the class key is removed: their names are stored
        // under it, and key points into the tree.
        RemoveProgId(root, DefaultValue(key, L"ProgID"), clsidText);
        RemoveProgId(root, DefaultValue(key, L"VersionIndependentProgID"), clsidText);
        root.Remove(classKey);
        // Must follow the removal, since the container cannot be empty while this class is still
        // in it.
        PruneEmpty(root, L"CLSID");
        return true;
    });
    return FAILED(hr) ? SELFREG_E_CLASS : S_OK;
}

HRESULT RegisterCategory(const CATID& catid, DWORD lcid, const std::wstring& description)
{
    wchar_t locale[16];
    // The value is named by the locale in hexadecimal without prefix: 1033 becomes "409". A 32-bit
    // number needs at most 8 digits, so the buffer is large enough.
    std::swprintf(locale, 16, L"%x", static_cast<unsigned>(lcid));
    return CRegistry::SetValue(L"Component Categories\\" + GuidKeyName(catid), locale, description);
}

HRESULT UnregisterCategory(const CATID& catid)
{
    HRESULT hr = CRegistry::Change([&](RegistryKey& root) {
        if (!root.Remove(L"Component Categories\\" + GuidKeyName(catid)))
            return false;
        PruneEmpty(root, L"Component Categories");
        return true;
    });
    // Any success code becomes S_OK, so a caller is not told whether the category existed.
    return FAILED(hr) ? hr : S_OK;
}

HRESULT RegisterClassImplCategories(const CLSID& clsid, const std::vector<CATID>& categories)
{
    HRESULT hr = CRegistry::Change([&](RegistryKey& root) {
        // Adds to the categories already recorded instead of replacing them; naming one twice has
        // no further effect.
        RegistryKey& key = root.Create(ClassKey(clsid) + L"\\Implemented Categories");
        for (const CATID& cat : categories)
            key.Create(GuidKeyName(cat));
        return true;
    });
    return FAILED(hr) ? hr : S_OK;
}

HRESULT UnregisterClassImplCategories(const CLSID& clsid, const std::vector<CATID>& categories)
{
    HRESULT hr = CRegistry::Change([&](RegistryKey& root) {
        const std::wstring path = ClassKey(clsid) + L"\\Implemented Categories";
        RegistryKey* key = root.Find(path);
        if (!key)
            return false;
        // Erasing a category that is not recorded does nothing, so the list may name more than the
        // class has.
        for (const CATID& cat : categories)
            key->subkeys.erase(GuidKeyName(cat));
        // Removes the container once its last category is gone; the class key itself stays.
        if (key->subkeys.empty() && key->values.empty())
            root.Remove(path);
        return true;
    });
    return FAILED(hr) ? hr : S_OK;
}

// Scans all registered classes, so the cost grows with their number. An unreadable registry gives
// the same empty list as a category without classes.
std::vector<CLSID> ClassesImplementingCategory(const CATID& catid)
{
    std::vector<CLSID> out;
    RegistryKey root;
    if (FAILED(CRegistry::Read(root)))
        return out;
    const RegistryKey* classes = root.Find(L"CLSID");
    if (!classes)
        return out;
    const std::wstring cat = GuidKeyName(catid);
    for (const auto& [name, key] : classes->subkeys) {
        CLSID clsid;
        // The key's presence alone marks the category. Subkeys whose name does not parse as a GUID
        // are skipped.
        if (key.Find(L"Implemented Categories\\" + cat) && GuidFromString(name, clsid))
            out.push_back(clsid);
    }
    return out;
}

namespace {

std::wstring VersionKey(const GUID& libid, WORD major, WORD minor)
{
    wchar_t version[32];
    // Both parts are hexadecimal: version 1.10 becomes "1.a". The longest result, "ffff.ffff", has
    // 9 characters and fits.
    std::swprintf(version, 32, L"%x.%x", static_cast<unsigned>(major), static_cast<unsigned>(minor));
    return L"TypeLib\\" + GuidKeyName(libid) + L"\\" + version;
}

}  // namespace

HRESULT RegisterTypeLibRecord(const GUID& libid, WORD major, WORD minor, const std::wstring& name,
                              const std::wstring& path, const std::wstring& helpDir)
{
    return CRegistry::Change([&](RegistryKey& root) {
        const std::wstring versionKey = VersionKey(libid, major, minor);
        // Replaces this version only; other versions of the same library keep their keys.
        root.Remove(versionKey);
        RegistryKey& key = root.Create(versionKey);
        key.values[L""] = name;
        key.Create(L"0\\win32").values[L""] = path;
        key.Create(L"FLAGS").values[L""] = L"0";
        key.Create(L"HELPDIR").values[L""] = helpDir;
        return true;
    });
}

HRESULT UnregisterTypeLibRecord(const GUID& libid, WORD major, WORD minor)
{
    HRESULT hr = CRegistry::Change([&](RegistryKey& root) {
        if (!root.Remove(VersionKey(libid, major, minor)))
            return false;
        const std::wstring libKey = L"TypeLib\\" + GuidKeyName(libid);
        const RegistryKey* lib = root.Find(libKey);
        // Other versions are subkeys here, so the library key goes with the last of them. This has
        // to come before the pruning below, which would otherwise still find the library in the
        // container.
        if (lib && lib->subkeys.empty())
            root.Remove(libKey);
        PruneEmpty(root, L"TypeLib");
        return true;
    });
    return FAILED(hr) ? hr : S_OK;
}

}  // namespace zv7::com
