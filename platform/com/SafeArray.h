// SAFEARRAY: a typed array with bounds per dimension, as VARIANTs carry it
// (bytes, variants, texts, interfaces, numbers). Element access by index
// vector: rgIndices[0] is the first (leftmost) dimension; with one
// dimension this is simply the index.
#pragma once

#include "platform/com/Variant.h"

struct SAFEARRAYBOUND {
    ULONG cElements;
    LONG lLbound;
};
using LPSAFEARRAYBOUND = SAFEARRAYBOUND*;

// rgsabound holds cDims entries, the last dimension first (the platform's layout).
struct SAFEARRAY {
    USHORT cDims;
    USHORT fFeatures;
    ULONG cbElements;
    ULONG cLocks;
    void* pvData;
    SAFEARRAYBOUND rgsabound[1];
};
using LPSAFEARRAY = SAFEARRAY*;

constexpr USHORT FADF_AUTO = 0x0001;
constexpr USHORT FADF_STATIC = 0x0002;
constexpr USHORT FADF_EMBEDDED = 0x0004;
constexpr USHORT FADF_FIXEDSIZE = 0x0010;
constexpr USHORT FADF_RECORD = 0x0020;
constexpr USHORT FADF_HAVEIID = 0x0040;
constexpr USHORT FADF_HAVEVARTYPE = 0x0080;
constexpr USHORT FADF_BSTR = 0x0100;
constexpr USHORT FADF_UNKNOWN = 0x0200;
constexpr USHORT FADF_DISPATCH = 0x0400;
constexpr USHORT FADF_VARIANT = 0x0800;

// Element types: VT_UI1, VT_I1, VT_I2, VT_UI2, VT_I4, VT_UI4, VT_INT, VT_UINT,
// VT_I8, VT_UI8, VT_R4, VT_R8, VT_BOOL, VT_ERROR, VT_BSTR, VT_VARIANT,
// VT_UNKNOWN, VT_DISPATCH. Elements start zeroed (empty texts are null,
// variants VT_EMPTY).
SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, const SAFEARRAYBOUND* bounds);
SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG elements);
// Frees the elements (texts, variants, interface references) and the array;
// DISP_E_ARRAYISLOCKED while accessed.
HRESULT SafeArrayDestroy(SAFEARRAY* psa);
HRESULT SafeArrayCopy(const SAFEARRAY* psa, SAFEARRAY** out);
UINT SafeArrayGetDim(const SAFEARRAY* psa);
UINT SafeArrayGetElemsize(const SAFEARRAY* psa);
// nDim counts from 1 (leftmost); DISP_E_BADINDEX for a dimension outside.
HRESULT SafeArrayGetLBound(const SAFEARRAY* psa, UINT nDim, LONG* lowerBound);
HRESULT SafeArrayGetUBound(const SAFEARRAY* psa, UINT nDim, LONG* upperBound);
HRESULT SafeArrayGetVartype(const SAFEARRAY* psa, VARTYPE* vt);
HRESULT SafeArrayLock(SAFEARRAY* psa);
HRESULT SafeArrayUnlock(SAFEARRAY* psa);
// Locks the array and gives its element storage; UnaccessData unlocks.
HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** data);
HRESULT SafeArrayUnaccessData(SAFEARRAY* psa);
HRESULT SafeArrayPtrOfIndex(SAFEARRAY* psa, const LONG* rgIndices, void** element);
// Copies out: a text as a new BSTR, a variant by VariantCopy, an interface AddRef'ed.
HRESULT SafeArrayGetElement(SAFEARRAY* psa, const LONG* rgIndices, void* value);
// Copies in: the old element is freed; a text/variant is copied, an
// interface AddRef'ed. value points to the element (for VT_BSTR and
// interface arrays: the BSTR / pointer itself, as the platform takes it).
HRESULT SafeArrayPutElement(SAFEARRAY* psa, const LONG* rgIndices, const void* value);
// Changes the bound of the last (rightmost) dimension, the only dimension
// of a vector; elements beyond a smaller count are freed, new ones zeroed.
HRESULT SafeArrayRedim(SAFEARRAY* psa, const SAFEARRAYBOUND* newBound);
