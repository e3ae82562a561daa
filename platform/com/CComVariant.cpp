/*
 * Builds variants that own a counted interface pointer or a private array copy, hands out string
 * values, and compares two variants. What both constructors store is given back by the
 * destructor's VariantClear. The array constructor reports failure by throwing, CopyTo by its
 * HRESULT.
 */
#include "platform/com/CComVariant.h"

#include "platform/com/Dispatch.h"
#include "platform/com/SafeArray.h"

CComVariant::CComVariant(IDispatch* disp) noexcept
{
    Set(VT_DISPATCH).pdispVal = disp;
    if (disp)
        disp->AddRef();
}

CComVariant::CComVariant(const SAFEARRAY* array)
{
    ::VariantInit(this);
    if (!array)
        throw CComError(E_INVALIDARG);
    VARTYPE elementType;
    ThrowIfFailed(::SafeArrayGetVartype(array, &elementType));
    SAFEARRAY* copy = nullptr;
    ThrowIfFailed(::SafeArrayCopy(array, &copy));
    // Set only once the copy exists, so a throw above leaks nothing. VT_I4 elements give 0x2000 |
    // 3 = 0x2003.
    vt = static_cast<VARTYPE>(VT_ARRAY | elementType);
    parray = copy;
}

HRESULT CComVariant::CopyTo(BSTR* out) const
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (vt != VT_BSTR)
        return DISP_E_TYPEMISMATCH;
    // A null string is a valid value: S_OK with *out left null.
    if (!bstrVal)
        return S_OK;
    *out = ::SysAllocStringByteLen(reinterpret_cast<const char*>(bstrVal), ::SysStringByteLen(bstrVal));
    return *out ? S_OK : E_OUTOFMEMORY;
}

bool CComVariant::operator==(const CComVariant& other) const noexcept
{
    if (vt != other.vt)
        return false;
    switch (vt) {
    case VT_EMPTY:
    case VT_NULL: return true;
    case VT_BSTR: return ::VarBstrCmp(bstrVal, other.bstrVal, LOCALE_USER_DEFAULT, 0) == VARCMP_EQ;
    case VT_BOOL: return boolVal == other.boolVal;
    case VT_I1:
    case VT_UI1: return bVal == other.bVal;
    // Equal vt makes the signed view enough: 65535 reads as -1 on both sides.
    case VT_I2:
    case VT_UI2: return iVal == other.iVal;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_ERROR: return lVal == other.lVal;
    case VT_I8:
    case VT_UI8: return llVal == other.llVal;
    case VT_R4: return fltVal == other.fltVal;
    case VT_R8:
    case VT_DATE: return dblVal == other.dblVal;
    case VT_UNKNOWN:
    case VT_DISPATCH: return punkVal == other.punkVal;
    default: return byref == other.byref;
    }
}
