// The address control's entries in the class registry: its class with the
// ProgIDs "Wendal.WendalCtrl.1" and "Wendal.WendalCtrl", the keys that make
// it an insertable control, and its type library. The library's
// DllRegisterServer and DllUnregisterServer write and remove them.
#pragma once

#include <string>

#include "platform/com/Guid.h"

namespace wendal {

constexpr CLSID CLSID_WendalCtrl = MakeGuid("0163D4FD-7DE6-49B7-84B2-FBBDF63163E5");
constexpr GUID LIBID_WENDALLib = MakeGuid("CF90C513-BB4D-462F-BC3E-A750E0F636B6");
constexpr IID IID_IWendalCtrl = MakeGuid("34E2A024-71CB-48B1-B854-3841ACD12F13");

// modulePath: the library file, as InprocServer32 names it.
HRESULT RegisterWendal(const std::wstring& modulePath);
HRESULT UnregisterWendal();

}  // namespace wendal
