// The COM module of a DTM library: the classes it serves (its object map),
// their registration with ProgIDs and component categories, the library's
// type-library record and the four entry points the class registry calls.
// Each DTM library writes its map once and expands
// ZV7_DTM_MODULE_ENTRY_POINTS over it in one source file; the library links
// this folder with hidden symbols, so the four entry points are all it
// shows.
#pragma once

#include "dtmcore/T_DTM_FLAVOUR.h"
#include "platform/com/ClassFactory.h"
#include "platform/com/Guid.h"
#include "platform/win/WinTypes.h"

#include <span>

// One creatable class of the library.
struct T_DTM_CLASS {
    const CLSID* clsid;
    zv7::com::CreatorFunction create;
    // The versioned ProgID ("Maker.Class.1"); the version-independent one
    // drops the last ".1".
    const wchar_t* progId;
    // Of the class key and the versioned ProgID.
    const wchar_t* description;
    // Of the version-independent ProgID; null: the description.
    const wchar_t* versionIndependentDescription;
    // Channels are scriptable: an empty "Programmable" key.
    bool programmable;
    std::span<const CATID> categories;
};

struct T_DTM_MODULE {
    // Module-wide objects take their texts from it when the library loads.
    const T_DTM_FLAVOUR* flavour;
    std::span<const T_DTM_CLASS> classes;
    // The library's own type library.
    GUID libid;
    const wchar_t* typeLibraryName;
    WORD typeLibraryMajor;
    WORD typeLibraryMinor;
    // Framework type libraries expected beside the library file.
    std::span<const wchar_t* const> frameworkTypeLibraries;
    // The file version the build gave the library ("a.b.c.d"); null: none.
    const wchar_t* fileVersion = nullptr;
};

// What a loading library does once: the module-wide objects take the
// flavour's string table, and the library its file version.
bool DtmModuleAttach(const T_DTM_MODULE& module);
HRESULT DtmModuleGetClassObject(const T_DTM_MODULE& module, REFCLSID clsid, REFIID riid, void** ppv);
HRESULT DtmModuleCanUnloadNow();
// Classes with the type-library record, then the categories, then the
// framework type libraries found beside the library; the answer is the
// classes' registration.
HRESULT DtmModuleRegisterServer(const T_DTM_MODULE& module);
// Categories, then classes and the type-library record; the framework type
// libraries stay.
HRESULT DtmModuleUnregisterServer(const T_DTM_MODULE& module);
// The categories of every class with categories, through the component
// categories manager; false when the manager cannot be made.
bool DtmModuleRegisterCategories(const T_DTM_MODULE& module, bool enter);

#define ZV7_DTM_EXPORT extern "C" __attribute__((visibility("default")))

// The library's four entry points over its module record.
#define ZV7_DTM_MODULE_ENTRY_POINTS(module)                                                                            \
    namespace {                                                                                                        \
    const bool zv7DtmModuleAttached = DtmModuleAttach(module);                                                         \
    }                                                                                                                  \
    ZV7_DTM_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv)                                  \
    {                                                                                                                  \
        return DtmModuleGetClassObject(module, clsid, riid, ppv);                                                      \
    }                                                                                                                  \
    ZV7_DTM_EXPORT HRESULT DllCanUnloadNow()                                                                           \
    {                                                                                                                  \
        return DtmModuleCanUnloadNow();                                                                                \
    }                                                                                                                  \
    ZV7_DTM_EXPORT HRESULT DllRegisterServer()                                                                         \
    {                                                                                                                  \
        return DtmModuleRegisterServer(module);                                                                        \
    }                                                                                                                  \
    ZV7_DTM_EXPORT HRESULT DllUnregisterServer()                                                                       \
    {                                                                                                                  \
        return DtmModuleUnregisterServer(module);                                                                      \
    }
