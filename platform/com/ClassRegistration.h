// What self-registration writes into the class registry (Registry.h) and
// removes again: class keys of in-process and local servers with their
// ProgIDs, component categories and type-library records.
#pragma once

#include "platform/com/Guid.h"
#include "platform/com/Registry.h"

#include <string>
#include <vector>

namespace zv7::com {

struct ClassRegistration {
    CLSID clsid{};
    std::wstring description;  // default value of the class key and the ProgID keys
    std::wstring progId;  // "Maker.Class.1" (may be empty)
    std::wstring versionIndependentProgId;  // "Maker.Class" with CurVer = progId (may be empty)
    std::wstring inprocServer;  // library path: InprocServer32 (empty: none)
    std::wstring threadingModel = L"Both";  // InprocServer32 "ThreadingModel"
    std::wstring localServer;  // program command line: LocalServer32 (empty: none)
    std::wstring appId;  // "{...}" AppID value of the class key (may be empty)
    std::wstring typeLib;  // "{libid}" TypeLib subkey (may be empty)
    bool programmable = false;  // empty "Programmable" subkey
    // What a control's container reads before it loads the class.
    bool control = false;  // empty "Control" subkey
    bool insertable = false;  // empty "Insertable" subkey
    std::wstring toolboxBitmap;  // "ToolboxBitmap32" @ = "module, id" (empty: none)
    std::wstring miscStatus;  // "MiscStatus" @ (empty: no key)
    std::wstring miscStatusContent;  // "MiscStatus\1" @, the content aspect (empty: none)
    std::wstring version;  // "Version" @ (empty: none)
    std::vector<CATID> implementedCategories;
};

// Writes the class key anew (what was below it is removed first, as a
// ForceRemove key) and its ProgID keys, in one transaction.
HRESULT RegisterClass(const ClassRegistration& registration);
// Removes the class key and its ProgID keys (those whose CLSID value still
// names this class: another library may have taken a shared ProgID over).
// S_OK also when nothing was registered. The containers "CLSID",
// "TypeLib" and "Component Categories" go when the unregistration empties them.
HRESULT UnregisterClass(const CLSID& clsid);

// Component categories: "Component Categories\{catid}" with the description
// under the locale id in hexadecimal ("409"), and the class's
// "Implemented Categories\{catid}" keys.
HRESULT RegisterCategory(const CATID& catid, DWORD lcid, const std::wstring& description);
HRESULT UnregisterCategory(const CATID& catid);
HRESULT RegisterClassImplCategories(const CLSID& clsid, const std::vector<CATID>& categories);
// Removes the category keys; an emptied "Implemented Categories" key goes too.
HRESULT UnregisterClassImplCategories(const CLSID& clsid, const std::vector<CATID>& categories);
// Classes that implement a category, from the registry.
std::vector<CLSID> ClassesImplementingCategory(const CATID& catid);

// Type-library records: "TypeLib\{libid}\{major}.{minor}" @ = name,
// "...\0\win32" @ = path, "...\FLAGS" @ = "0", "...\HELPDIR" @ = folder.
HRESULT RegisterTypeLibRecord(const GUID& libid, WORD major, WORD minor, const std::wstring& name,
                              const std::wstring& path, const std::wstring& helpDir = L"");
HRESULT UnregisterTypeLibRecord(const GUID& libid, WORD major, WORD minor);

// The text "{...}" of a GUID as key names use it.
std::wstring GuidKeyName(const GUID& guid);

}  // namespace zv7::com
