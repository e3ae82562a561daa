// The component runtime of the process: apartments per thread, class objects,
// object creation through the class registry, ProgID lookup.
//
// Creation order of CoGetClassObject / CoCreateInstance:
//   1. the process's built-in classes (the global interface table, the
//      component categories manager);
//   2. class objects that this process registered with CoRegisterClassObject;
//   3. the class registry (Registry.h): CLSID\{...}\InprocServer32 names a
//      shared library that is loaded with dlopen and asked through its
//      exported DllGetClassObject;
//   4. CLSID\{...}\LocalServer32: the local-server activator (see
//      SetLocalServerActivator), which starts or reaches the server program.
#pragma once

#include "platform/com/Unknown.h"

#include <functional>
#include <string>

enum CLSCTX : DWORD {
    CLSCTX_INPROC_SERVER = 0x1,
    CLSCTX_INPROC_HANDLER = 0x2,
    CLSCTX_LOCAL_SERVER = 0x4,
    CLSCTX_REMOTE_SERVER = 0x10,
    CLSCTX_INPROC = 0x3,
    CLSCTX_SERVER = 0x15,
    CLSCTX_ALL = 0x17,
};

enum COINIT : DWORD {
    COINIT_MULTITHREADED = 0x0,
    COINIT_APARTMENTTHREADED = 0x2,
    COINIT_DISABLE_OLE1DDE = 0x4,
    COINIT_SPEED_OVER_MEMORY = 0x8,
};

enum REGCLS : DWORD {
    REGCLS_SINGLEUSE = 0,
    REGCLS_MULTIPLEUSE = 1,
    REGCLS_MULTI_SEPARATE = 2,
    REGCLS_SUSPENDED = 4,
};

// Per thread: the first call enters the apartment (S_OK), further calls of
// the same kind count up (S_FALSE), a call of the other kind answers
// RPC_E_CHANGED_MODE and does not count. Every successful call needs one
// CoUninitialize.
HRESULT CoInitializeEx(void* reserved, DWORD coInit);
HRESULT CoInitialize(void* reserved);
void CoUninitialize();

// Creation fails with CO_E_NOTINITIALIZED when the calling thread has not
// initialised COM and no thread of the process is in the multithreaded
// apartment (which the platform lets uninitialised threads join implicitly).
HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void* serverInfo, REFIID riid, void** ppv);
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** ppv);

// Class objects that this process serves (a local-server program registers
// its class objects here; in-process creation of the same class finds them).
HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* classObject, DWORD context, DWORD flags, DWORD* cookie);
HRESULT CoRevokeClassObject(DWORD cookie);
HRESULT CoResumeClassObjects();
HRESULT CoSuspendClassObjects();
ULONG CoAddRefServerProcess();
ULONG CoReleaseServerProcess();

// Registry lookups: "ProgID\CLSID" (following "CurVer" of a version-
// independent ProgID that has no CLSID of its own) and "CLSID\{...}\ProgID".
// A CLSID text in braces is accepted by CLSIDFromProgID as well.
HRESULT CLSIDFromProgID(LPCOLESTR progId, LPCLSID clsid);
// *progId is allocated with CoTaskMemAlloc.
HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* progId);

// Asks every loaded in-process server whether it can be unloaded; none is
// unloaded (libraries stay loaded until the process ends).
void CoFreeUnusedLibraries();

namespace zv7::com {

// The seam for out-of-process activation: called for a class whose registry
// key has LocalServer32 (and no usable InprocServer32) when the context
// allows CLSCTX_LOCAL_SERVER. Arguments: clsid, the program's command line
// (the LocalServer32 default value), the requested interface, out pointer
// (to the class object). The built-in activator (ActivateLocalServer,
// LocalServer.h) connects to the server program; an empty function puts it
// back.
using LocalServerActivator = std::function<HRESULT(REFCLSID, const std::wstring&, REFIID, void**)>;
void SetLocalServerActivator(LocalServerActivator activator);

// The class object that this process registered for CLSCTX_LOCAL_SERVER, as
// a server answers other processes: CO_E_SERVER_STOPPING when it is
// suspended or revoked (the registry is not consulted).
HRESULT GetLocalServerClassObject(REFCLSID clsid, REFIID riid, void** ppv);

// Loads an in-process server library and calls its exported
// DllRegisterServer / DllUnregisterServer (what "regsvr32" does).
// CO_E_DLLNOTFOUND when the library does not load, CO_E_ERRORINDLL when it
// lacks the entry point; otherwise the entry point's answer.
HRESULT RegisterServerLibrary(const std::wstring& path);
HRESULT UnregisterServerLibrary(const std::wstring& path);

// Whether the calling thread is in an apartment, and which one.
bool IsComInitializedOnThread();
bool IsThreadInMultithreadedApartment();

}  // namespace zv7::com
