// The process-wide global interface table: an interface registered on one
// thread is fetched (a new reference) on any other; revoke drops the
// table's reference. All objects live in one process, so the fetched
// pointer is the registered object itself, queried for the requested IID.
#pragma once

#include "platform/com/Unknown.h"

struct IGlobalInterfaceTable : IUnknown {
    ZV7_INTERFACE(IGlobalInterfaceTable, IUnknown, "00000146-0000-0000-C000-000000000046")
    // Queries unk for riid (E_NOINTERFACE when it lacks it), keeps that
    // reference and gives a cookie that is never 0.
    virtual HRESULT RegisterInterfaceInGlobal(IUnknown* unk, REFIID riid, DWORD* cookie) = 0;
    // E_INVALIDARG for an unknown or revoked cookie.
    virtual HRESULT RevokeInterfaceFromGlobal(DWORD cookie) = 0;
    // A new reference, queried for riid; E_INVALIDARG for an unknown cookie.
    virtual HRESULT GetInterfaceFromGlobal(DWORD cookie, REFIID riid, void** ppv) = 0;
};
constexpr IID IID_IGlobalInterfaceTable = IGlobalInterfaceTable::iid;
// CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER
// or CLSCTX_ALL, IID_IGlobalInterfaceTable, ...) gives the process's table.
constexpr CLSID CLSID_StdGlobalInterfaceTable = MakeGuid("00000323-0000-0000-C000-000000000046");

namespace zv7::com {

// The process's table (not AddRef'ed; lives as long as the process).
IGlobalInterfaceTable* GlobalInterfaceTable();
// Number of interfaces registered now (for tests).
std::size_t GlobalInterfaceTableCount();

}  // namespace zv7::com
