// BSTR: a length-prefixed wide text (OLECHAR is wchar_t) that may hold
// embedded NULs and is always followed by a terminating NUL. A null BSTR
// counts as the empty text.
#pragma once

#include "platform/com/Guid.h"

using BSTR = OLECHAR*;
using LPBSTR = BSTR*;

BSTR SysAllocString(LPCOLESTR text);
// len characters from text (uninitialised when text is null) and a NUL.
BSTR SysAllocStringLen(const OLECHAR* text, UINT len);
// len bytes from text (zeroed when text is null), followed by NULs.
BSTR SysAllocStringByteLen(const char* text, UINT len);
// Replace *bstr by a new copy; false on allocation failure.
BOOL SysReAllocString(BSTR* bstr, LPCOLESTR text);
BOOL SysReAllocStringLen(BSTR* bstr, const OLECHAR* text, UINT len);
void SysFreeString(BSTR bstr);
UINT SysStringLen(BSTR bstr);
UINT SysStringByteLen(BSTR bstr);

// Automation text comparison. Result VARCMP_LT/EQ/GT. Ordinal comparison of
// code points (the user's locale plays no part); NORM_IGNORECASE folds
// ASCII and Latin-1 letters. A null BSTR equals the empty text.
constexpr HRESULT VARCMP_LT = 0;
constexpr HRESULT VARCMP_EQ = 1;
constexpr HRESULT VARCMP_GT = 2;
constexpr HRESULT VARCMP_NULL = 3;
using LCID = DWORD;
constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;
constexpr LCID LOCALE_INVARIANT = 0x007F;
constexpr ULONG NORM_IGNORECASE = 0x00000001;
HRESULT VarBstrCmp(BSTR left, BSTR right, LCID lcid, ULONG flags);
// Concatenation into a new BSTR.
HRESULT VarBstrCat(BSTR left, BSTR right, LPBSTR result);
