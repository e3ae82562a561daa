// The user-interface library as an in-process server: its class table (the
// frame controls of the central module and of the I/O modules), the class
// objects it hands out, whether it may be unloaded, and its entries in the
// class registry.
#pragma once

#include <string>

#include "platform/com/Guid.h"

namespace brenkdlgs {

constexpr GUID LIBID_BRENKDLGSLib = MakeGuid("3D5A1024-6BC9-4530-99CC-50C5CB49A1E4");

// The class object of a class of the table; CLASS_E_CLASSNOTAVAILABLE for
// any other class.
HRESULT GetClassObject(REFCLSID clsid, REFIID riid, void** ppv);
// S_OK while no control and no lock of the library lives, else S_FALSE.
HRESULT CanUnloadNow();
// modulePath: the library file, as InprocServer32 names it.
HRESULT Register(const std::wstring& modulePath);
HRESULT Unregister();

}  // namespace brenkdlgs
