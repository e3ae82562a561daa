// The class registry: a file-based tree of keys with named text values,
// laid out like the platform's class root (HKEY_CLASSES_ROOT):
//
//   CLSID\{clsid}                      @ = description
//   CLSID\{clsid}\InprocServer32       @ = library path, ThreadingModel = "Both"
//   CLSID\{clsid}\LocalServer32        @ = program command line
//   CLSID\{clsid}\ProgID               @ = "Maker.Class.1"
//   CLSID\{clsid}\VersionIndependentProgID, \TypeLib, \Programmable, AppID value
//   CLSID\{clsid}\Implemented Categories\{catid}
//   Maker.Class.1\CLSID                @ = {clsid}
//   Maker.Class\CurVer                 @ = "Maker.Class.1"
//   AppID\{appid}, TypeLib\{libid}\1.0\0\win32 @ = path
//   Component Categories\{catid}       "409" = description
//
// Key paths use backslashes and compare case-insensitively (ASCII), as the
// platform's registry does; the value name "" (or "@") is the key's default
// value. The tree lives in the file "classes.reg" of the registry folder:
// the folder named by the environment variable ZV7_REGISTRY, else
// $XDG_CONFIG_HOME/zv7/registry, else ~/.config/zv7/registry with the home
// from HOME or, without it, the password database (created on first
// write). The folder must belong to the user and be writable by nobody
// else; otherwise every call fails (REGDB_E_READREGDB) with a debug line.
// A file with keys deeper than 32 levels or lines longer than 64 KiB is
// damaged (REGDB_E_READREGDB); such keys are never written. Every change is one
// transaction: under an exclusive lock of "classes.lock" the file is read,
// changed and written to a new temporary file (of a name made when it is
// created, in the folder) that is renamed over the old one,
// so concurrent processes never lose or half-see a change. Reads take the
// lock shared.
#pragma once

#include "platform/com/HResult.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zv7::com {

// One key: values by name, subkeys by name (names kept as first written;
// lookups ignore case).
struct RegistryKey {
    struct NoCase {
        bool operator()(const std::wstring& a, const std::wstring& b) const;
    };
    std::map<std::wstring, std::wstring, NoCase> values;
    std::map<std::wstring, RegistryKey, NoCase> subkeys;

    const RegistryKey* Find(const std::wstring& path) const;
    RegistryKey* Find(const std::wstring& path);
    RegistryKey& Create(const std::wstring& path);
    // Removes the key at path with everything below it; false when absent.
    bool Remove(const std::wstring& path);
};

// The user id whose registry folder is trusted; empty: the process's
// effective user id. Lets a test stand in for a folder of another user.
void SetRegistryOwner(std::optional<unsigned> uid);

class CRegistry {
public:
    // The registry folder in use (ZV7_REGISTRY or the default), read at each call.
    static std::string Folder();
    static std::string FilePath();

    // Runs change on the whole tree as one transaction; the tree is written
    // back only when change answers true. False (and nothing written) when the
    // folder or file cannot be read or written; REGDB_E_WRITEREGDB then.
    static HRESULT Change(const std::function<bool(RegistryKey& root)>& change);
    // A snapshot of the whole tree (empty when no file exists).
    static HRESULT Read(RegistryKey& root);

    // Single-step operations, each one transaction.
    static HRESULT SetValue(const std::wstring& keyPath, const std::wstring& name, const std::wstring& value);
    static HRESULT CreateKey(const std::wstring& keyPath);
    // Removes the key and all below it; S_FALSE when it was absent.
    static HRESULT DeleteKey(const std::wstring& keyPath);
    // S_FALSE when the value was absent.
    static HRESULT DeleteValue(const std::wstring& keyPath, const std::wstring& name);
    static std::optional<std::wstring> GetValue(const std::wstring& keyPath, const std::wstring& name = L"");
    static bool KeyExists(const std::wstring& keyPath);
    static std::vector<std::wstring> SubkeyNames(const std::wstring& keyPath);
};

}  // namespace zv7::com
