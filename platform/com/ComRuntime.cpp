/*
 * Serves class objects to callers in this process: each request tries the built-in creators, then
 * the class objects registered here, then the registry, which leads to a loaded library or to the
 * local-server activator. CoCreateInstance is a thin layer over CoGetClassObject that uses the
 * class object once and drops it. Apartment state is kept per thread, with one process-wide count
 * of multithreaded threads that lets uninitialised threads create objects. Registered classes,
 * loaded libraries and the activator each have their own mutex. Class objects and the activator
 * are called after their mutex is released, because they may call back into these functions.
 */
#include "platform/com/ComRuntime.h"
#include "platform/com/ServerLibraryTrust.h"

#include "platform/com/ClassFactory.h"
#include "platform/com/ComponentCategories.h"
#include "platform/com/GlobalInterfaceTable.h"
#include "platform/com/LocalServer.h"
#include "platform/com/Registry.h"
#include "platform/com/Utf8.h"

#include "platform/win/DebugOutput.h"

#include <dlfcn.h>

#include <filesystem>

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>

namespace zv7::com {
HRESULT CreateComponentCategoriesManager(IUnknown* outer, REFIID riid, void** ppv);
}

namespace {

// ---------------------------------------------------------------------------
// Apartments

std::atomic<long> g_mtaThreads{0};

// The count is the number of successful initialisations still to be balanced; the multithreaded
// flag has meaning only while it is above zero. Nested calls add to g_mtaThreads once, so the
// destructor subtracts one whatever the count is.
struct ThreadApartment {
    long count = 0;
    bool multithreaded = false;
    ~ThreadApartment()
    {
        // A thread that ends without CoUninitialize leaves its apartment.
        if (count > 0 && multithreaded)
            g_mtaThreads.fetch_sub(1);
    }
};

thread_local ThreadApartment t_apartment;

bool CreationAllowed()
{
    return t_apartment.count > 0 || g_mtaThreads.load() > 0;
}

// ---------------------------------------------------------------------------
// Class objects registered by this process

struct RegisteredClass {
    CLSID clsid;
    IUnknown* object;
    DWORD context;
    DWORD flags;
};

std::mutex g_classMutex;
std::map<DWORD, RegisteredClass> g_classes;
DWORD g_nextClassCookie = 0;
std::atomic<ULONG> g_serverProcessRefs{0};

// Cookies ascend, so when several entries match, the one registered first wins. The context
// matches if it shares at least one bit with the entry's.
HRESULT FindRegisteredClass(REFCLSID clsid, DWORD context, REFIID riid, void** ppv)
{
    IUnknown* object = nullptr;
    {
        std::lock_guard lock(g_classMutex);
        for (auto& [cookie, entry] : g_classes) {
            if (entry.clsid == clsid && (entry.context & context) && !(entry.flags & REGCLS_SUSPENDED)) {
                object = entry.object;
                // Taken under the lock so that a CoRevokeClassObject on another thread cannot
                // release the last reference before QueryInterface runs.
                object->AddRef();
                break;
            }
        }
    }
    if (!object)
        return REGDB_E_CLASSNOTREG;
    HRESULT hr = object->QueryInterface(riid, ppv);
    object->Release();
    return hr;
}

// ---------------------------------------------------------------------------
// In-process servers

std::mutex g_libraryMutex;
std::unordered_map<std::string, void*> g_libraries;  // path -> dlopen handle, never closed
zv7::com::LocalServerActivator g_localServerActivator = &zv7::com::ActivateLocalServer;
std::mutex g_activatorMutex;

// Returns the cached or newly loaded handle. On null, refused holds the reason, except that a
// failed dlopen leaves it untouched: callers must preset it to CO_E_DLLNOTFOUND.
void* LoadServerLibrary(const std::wstring& path, HRESULT* refused)
{
    const std::string file = zv7::com::WideToUtf8(path);
    // Checked at every use: a folder opened to others later is refused too.
    std::string why;
    std::error_code code;
    if (!std::filesystem::exists(file, code)) {
        *refused = CO_E_DLLNOTFOUND;
        return nullptr;
    }
    if (!zv7::com::IsTrustedServerLibrary(file, &why)) {
        OutputDebugStringA(("server library not loaded: " + why + "\n").c_str());
        *refused = E_ACCESSDENIED;
        return nullptr;
    }
    std::lock_guard lock(g_libraryMutex);
    auto it = g_libraries.find(file);
    if (it != g_libraries.end())
        return it->second;
    // RTLD_NOW makes unresolved functions fail here instead of in a later call. RTLD_LOCAL keeps
    // the equally named exports of different servers apart. A failed load is not cached, so a
    // later request tries again.
    void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle)
        g_libraries.emplace(file, handle);
    return handle;
}

// The name must denote an export with the signature of DllRegisterServer, since the symbol is cast
// to that type unchecked.
HRESULT CallServerEntry(const std::wstring& path, const char* name)
{
    HRESULT refused = CO_E_DLLNOTFOUND;
    void* handle = LoadServerLibrary(path, &refused);
    if (!handle)
        return refused;
    auto entry = reinterpret_cast<PFN_DllRegisterServer>(::dlsym(handle, name));
    if (!entry)
        return CO_E_ERRORINDLL;
    try {
        return entry();
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT LoadLibraryClassObject(const std::wstring& path, REFCLSID clsid, REFIID riid, void** ppv)
{
    HRESULT refused = CO_E_DLLNOTFOUND;
    void* handle = LoadServerLibrary(path, &refused);
    if (!handle)
        return refused;
    auto get = reinterpret_cast<PFN_DllGetClassObject>(::dlsym(handle, "DllGetClassObject"));
    if (!get)
        return CO_E_ERRORINDLL;
    HRESULT hr;
    // An exception from the library becomes E_FAIL here, so callers of CoGetClassObject see only
    // an HRESULT.
    try {
        hr = get(clsid, riid, ppv);
    } catch (...) {
        hr = E_FAIL;
    }
    // A library that does not serve the class it is registered for.
    if (hr == CLASS_E_CLASSNOTAVAILABLE)
        return REGDB_E_CLASSNOTREG;
    return hr;
}

// Accepts null so that the result of a Find can be passed straight in; a missing key, a missing
// default value and an empty one all read as empty text.
std::wstring DefaultValue(const zv7::com::RegistryKey* key)
{
    if (!key)
        return {};
    auto it = key->values.find(L"");
    return it == key->values.end() ? std::wstring() : it->second;
}

// The keys point into root, so it has to outlive every lookup made here.
HRESULT RegistryClassObject(REFCLSID clsid, DWORD context, REFIID riid, void** ppv)
{
    zv7::com::RegistryKey root;
    if (FAILED(zv7::com::CRegistry::Read(root)))
        return REGDB_E_READREGDB;
    const zv7::com::RegistryKey* key = root.Find(L"CLSID\\" + zv7::com::GuidToString(clsid));
    if (!key)
        return REGDB_E_CLASSNOTREG;
    if (context & (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)) {
        const std::wstring path = DefaultValue(key->Find(L"InprocServer32"));
        // A non-empty library path settles the request: if the load fails, its error is returned
        // and LocalServer32 is not tried. An empty or missing path falls through to the local
        // server.
        if (!path.empty())
            return LoadLibraryClassObject(path, clsid, riid, ppv);
    }
    if (context & CLSCTX_LOCAL_SERVER) {
        if (const zv7::com::RegistryKey* local = key->Find(L"LocalServer32")) {
            zv7::com::LocalServerActivator activator;
            {
                // Copied under the lock and called without it, so a slow activation does not block
                // SetLocalServerActivator, and a replacement leaves calls in progress on their own
                // copy.
                std::lock_guard lock(g_activatorMutex);
                activator = g_localServerActivator;
            }
            // The out-of-process activation plugs in here (SetLocalServerActivator).
            if (!activator)
                return REGDB_E_CLASSNOTREG;
            return activator(clsid, DefaultValue(local), riid, ppv);
        }
    }
    return REGDB_E_CLASSNOTREG;
}

// ---------------------------------------------------------------------------
// Built-in classes of the process

HRESULT CreateGlobalInterfaceTable(IUnknown* outer, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    // Queries the existing table instead of constructing one, which is why an outer object is
    // rejected above.
    return zv7::com::GlobalInterfaceTable()->QueryInterface(riid, ppv);
}

zv7::com::CreatorFunction BuiltInCreator(REFCLSID clsid)
{
    if (clsid == CLSID_StdGlobalInterfaceTable)
        return &CreateGlobalInterfaceTable;
    if (clsid == CLSID_StdComponentCategoriesMgr)
        return &zv7::com::CreateComponentCategoriesManager;
    return nullptr;
}

}  // namespace

HRESULT CoInitializeEx(void*, DWORD coInit)
{
    // COINIT_MULTITHREADED is 0 and cannot be tested as a bit, so the absence of 0x2 decides. For
    // example, 0x4 alone enters the multithreaded apartment, while 0x6 enters a single-threaded
    // one.
    const bool multithreaded = (coInit & COINIT_APARTMENTTHREADED) == 0;
    ThreadApartment& a = t_apartment;
    if (a.count > 0) {
        if (a.multithreaded != multithreaded)
            return RPC_E_CHANGED_MODE;
        ++a.count;
        return S_FALSE;
    }
    a.count = 1;
    a.multithreaded = multithreaded;
    if (multithreaded)
        g_mtaThreads.fetch_add(1);
    return S_OK;
}

HRESULT CoInitialize(void* reserved)
{
    return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED);
}

void CoUninitialize()
{
    ThreadApartment& a = t_apartment;
    if (a.count == 0)
        return;
    // Only the last balancing call leaves the apartment. After two multithreaded initialisations
    // the count is 2 and the thread counts once in g_mtaThreads; the first call here gives 1, the
    // second gives 0 and subtracts that one.
    if (--a.count == 0 && a.multithreaded)
        g_mtaThreads.fetch_sub(1);
}

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void*, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_INVALIDARG;
    *ppv = nullptr;
    if (!CreationAllowed())
        return CO_E_NOTINITIALIZED;
    // Built-ins need an in-process bit: CLSCTX_ALL (0x17) has them, CLSCTX_LOCAL_SERVER (0x4) does
    // not and goes on to the registered classes.
    if (context & CLSCTX_INPROC) {
        if (zv7::com::CreatorFunction create = BuiltInCreator(clsid))
            return zv7::com::CClassFactory::CreateFor(create, riid, ppv);
    }
    HRESULT hr = FindRegisteredClass(clsid, context, riid, ppv);
    // Only "not registered" moves on to the registry. Another failure, such as a class object
    // lacking the requested interface, is the final answer.
    if (hr != REGDB_E_CLASSNOTREG)
        return hr;
    return RegistryClassObject(clsid, context, riid, ppv);
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (outer && riid != IUnknown::iid)
        return CLASS_E_NOAGGREGATION;
    IClassFactory* factory = nullptr;
    HRESULT hr = CoGetClassObject(clsid, context, nullptr, IClassFactory::iid, reinterpret_cast<void**>(&factory));
    if (FAILED(hr))
        return hr;
    hr = factory->CreateInstance(outer, riid, ppv);
    factory->Release();
    return hr;
}

HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* classObject, DWORD context, DWORD flags, DWORD* cookie)
{
    if (!classObject || !cookie)
        return E_INVALIDARG;
    // This reference belongs to the table entry; CoRevokeClassObject gives it back.
    classObject->AddRef();
    DWORD registered;
    {
        std::lock_guard lock(g_classMutex);
        // Incremented before use, so the first cookie is 1 and 0 can stand for no registration.
        registered = ++g_nextClassCookie;
        g_classes.emplace(registered, RegisteredClass{clsid, classObject, context, flags});
    }
    if (context & CLSCTX_LOCAL_SERVER) {
        // Other processes reach the class object through its socket.
        const HRESULT hr = zv7::com::detail::StartLocalServerListener(clsid, registered);
        if (FAILED(hr)) {
            // Undoes the table entry and its reference. It takes g_classMutex itself, so it must
            // be called after the block above has released the lock.
            CoRevokeClassObject(registered);
            *cookie = 0;
            return hr;
        }
    }
    *cookie = registered;
    return S_OK;
}

HRESULT CoRevokeClassObject(DWORD cookie)
{
    // Runs for every cookie, including those registered without CLSCTX_LOCAL_SERVER, which have no
    // listener.
    zv7::com::detail::StopLocalServerListener(cookie);
    IUnknown* object;
    {
        std::lock_guard lock(g_classMutex);
        auto it = g_classes.find(cookie);
        if (it == g_classes.end())
            return CO_E_OBJNOTREG;
        object = it->second.object;
        g_classes.erase(it);
    }
    // Released outside the lock, because the last Release may run a destructor that calls back
    // into the class table.
    object->Release();
    return S_OK;
}

HRESULT CoResumeClassObjects()
{
    std::lock_guard lock(g_classMutex);
    // Clears just the suspended bit: flags 5 (multiple use, suspended) become 1, and
    // FindRegisteredClass sees the entry again.
    for (auto& [cookie, entry] : g_classes)
        entry.flags &= ~static_cast<DWORD>(REGCLS_SUSPENDED);
    return S_OK;
}

HRESULT CoSuspendClassObjects()
{
    std::lock_guard lock(g_classMutex);
    for (auto& [cookie, entry] : g_classes)
        entry.flags |= REGCLS_SUSPENDED;
    return S_OK;
}

ULONG CoAddRefServerProcess()
{
    return ++g_serverProcessRefs;
}

ULONG CoReleaseServerProcess()
{
    ULONG cur = g_serverProcessRefs.load();
    // A failed exchange reloads cur, so the loop retries with the current value. At zero it stops
    // without subtracting, which keeps an unmatched release from wrapping the unsigned count.
    while (cur > 0 && !g_serverProcessRefs.compare_exchange_weak(cur, cur - 1)) {
    }
    return cur > 0 ? cur - 1 : 0;
}

HRESULT CLSIDFromProgID(LPCOLESTR progId, LPCLSID clsid)
{
    if (!progId || !clsid)
        return E_INVALIDARG;
    if (progId[0] == L'{')
        return CLSIDFromString(progId, clsid);
    zv7::com::RegistryKey root;
    if (FAILED(zv7::com::CRegistry::Read(root)))
        return REGDB_E_READREGDB;
    std::wstring name = progId;
    // With "Maker.Class" whose CurVer is "Maker.Class.1", the first pass finds no CLSID and takes
    // the CurVer name, and the second reads its CLSID. Four passes bound a CurVer chain that loops
    // back on itself. A name with a backslash is rejected because Find would take it as a path to
    // a nested key.
    for (int hop = 0; hop < 4 && !name.empty() && name.find(L'\\') == std::wstring::npos; ++hop) {
        const zv7::com::RegistryKey* key = root.Find(name);
        if (!key)
            break;
        const std::wstring text = DefaultValue(key->Find(L"CLSID"));
        if (!text.empty())
            return CLSIDFromString(text.c_str(), clsid) == S_OK ? S_OK : CO_E_CLASSSTRING;
        name = DefaultValue(key->Find(L"CurVer"));
    }
    return CO_E_CLASSSTRING;
}

HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* progId)
{
    if (!progId)
        return E_INVALIDARG;
    *progId = nullptr;
    const auto value = zv7::com::CRegistry::GetValue(L"CLSID\\" + zv7::com::GuidToString(clsid) + L"\\ProgID");
    if (!value || value->empty())
        return REGDB_E_CLASSNOTREG;
    // One extra element for the terminator: "Maker.Class.1" has 13 characters, so 14 are allocated
    // and copied. The caller owns the block.
    auto* out = static_cast<LPOLESTR>(CoTaskMemAlloc((value->size() + 1) * sizeof(OLECHAR)));
    if (!out)
        return E_OUTOFMEMORY;
    std::wmemcpy(out, value->c_str(), value->size() + 1);
    *progId = out;
    return S_OK;
}

void CoFreeUnusedLibraries()
{
    std::lock_guard lock(g_libraryMutex);
    for (auto& [path, handle] : g_libraries) {
        if (auto canUnload = reinterpret_cast<PFN_DllCanUnloadNow>(::dlsym(handle, "DllCanUnloadNow")))
            canUnload();
    }
}

namespace zv7::com {

void SetLocalServerActivator(LocalServerActivator activator)
{
    std::lock_guard lock(g_activatorMutex);
    g_localServerActivator = activator ? std::move(activator) : LocalServerActivator(&ActivateLocalServer);
}

HRESULT GetLocalServerClassObject(REFCLSID clsid, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    // Needs no apartment on the calling thread, unlike CoGetClassObject.
    const HRESULT hr = FindRegisteredClass(clsid, CLSCTX_LOCAL_SERVER, riid, ppv);
    // Revoked or suspended: the server is ending or not yet ready.
    return hr == REGDB_E_CLASSNOTREG ? CO_E_SERVER_STOPPING : hr;
}

HRESULT RegisterServerLibrary(const std::wstring& path)
{
    return CallServerEntry(path, "DllRegisterServer");
}

HRESULT UnregisterServerLibrary(const std::wstring& path)
{
    return CallServerEntry(path, "DllUnregisterServer");
}

bool IsComInitializedOnThread()
{
    return t_apartment.count > 0;
}

bool IsThreadInMultithreadedApartment()
{
    return t_apartment.count > 0 && t_apartment.multithreaded;
}

}  // namespace zv7::com
