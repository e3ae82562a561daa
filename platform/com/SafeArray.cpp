/*
 * Creates, copies, resizes and frees typed arrays of one or more dimensions, and moves single
 * elements in and out of them. Both creating calls and the copy go through one allocator, which
 * derives the element size and feature flags from the type; those flags later decide whether a
 * cell is copied or released as a text, an interface, a variant or plain bytes. Bounds arrive
 * leftmost first but are stored rightmost first, so code that maps a dimension to its bound
 * reverses the index. A nonzero lock count makes destroying and resizing fail, so each successful
 * lock or data access needs its matching unlock.
 */
#include "platform/com/SafeArray.h"

#include <cstdlib>
#include <cstring>
#include <new>

// Each array is one allocation of a header (the element type) followed by
// the SAFEARRAY with its bounds; the elements are a second allocation.
namespace {

// The 16-byte alignment also rounds the size up to 16, so the SAFEARRAY placed right behind it
// keeps the alignment of the allocated block.
struct alignas(16) Prefix {
    VARTYPE vt;
};

constexpr std::size_t kPrefix = sizeof(Prefix);

// Steps back from the public pointer to the start of the block. This holds only for arrays made by
// Allocate; a SAFEARRAY built elsewhere has no such header in front of it.
Prefix* PrefixOf(const SAFEARRAY* psa)
{
    return reinterpret_cast<Prefix*>(const_cast<char*>(reinterpret_cast<const char*>(psa)) - kPrefix);
}

// Gives the bytes per element and sets the flags that steer copying and releasing. Numeric types
// get no ownership flag, so their cells are handled as plain bytes. The answer 0 marks a type that
// arrays cannot hold, and Allocate then refuses it.
ULONG ElementSize(VARTYPE vt, USHORT& features)
{
    features = FADF_HAVEVARTYPE;
    switch (vt) {
    case VT_I1:
    case VT_UI1: return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL: return 2;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_ERROR:
    case VT_R4: return 4;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_DATE:
    case VT_CY: return 8;
    case VT_BSTR: features |= FADF_BSTR; return sizeof(BSTR);
    case VT_UNKNOWN: features |= FADF_UNKNOWN; return sizeof(IUnknown*);
    case VT_DISPATCH: features |= FADF_DISPATCH; return sizeof(IUnknown*);
    case VT_VARIANT: features |= FADF_VARIANT; return sizeof(VARIANT);
    default: return 0;
    }
}

// No array holds more than this many bytes of elements; a larger request,
// or one whose cell count would not even fit in 64 bits, gets no array
// instead of one smaller than its bounds say.
constexpr ULONGLONG kMaxDataBytes = ULONGLONG(1) << 40;

bool MultiplyCells(ULONGLONG& cells, ULONG factor, ULONG elementSize)
{
    // Dividing the limit instead of multiplying the counts keeps the test itself from overflowing.
    // With 8-byte elements and a factor of 1000, up to 137438953 cells pass (2^40 / 8 / 1000). A
    // factor of 0 skips the test, which would divide by it, and makes the count 0.
    if (factor != 0 && cells > kMaxDataBytes / elementSize / factor)
        return false;
    cells *= factor;
    return true;
}

ULONGLONG CellCount(const SAFEARRAY* psa)
{
    ULONGLONG n = 1;
    for (USHORT d = 0; d < psa->cDims; ++d)
        n *= psa->rgsabound[d].cElements;
    return n;
}

// Gives up what the cells in the range own and leaves them empty, so a later release of the same
// cells does nothing. Arrays of plain numbers pass through unchanged.
void ReleaseCells(SAFEARRAY* psa, ULONGLONG first, ULONGLONG count)
{
    char* base = static_cast<char*>(psa->pvData);
    for (ULONGLONG k = first; k < first + count; ++k) {
        void* cell = base + k * psa->cbElements;
        if (psa->fFeatures & FADF_BSTR) {
            SysFreeString(*static_cast<BSTR*>(cell));
            *static_cast<BSTR*>(cell) = nullptr;
        } else if (psa->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
            if (IUnknown* u = *static_cast<IUnknown**>(cell))
                u->Release();
            *static_cast<IUnknown**>(cell) = nullptr;
        } else if (psa->fFeatures & FADF_VARIANT) {
            VariantClear(static_cast<VARIANT*>(cell));
        }
    }
}

// Offset of the cell at the index vector (rgIndices[0] is dimension 1,
// the leftmost, which varies fastest).
HRESULT CellOffset(const SAFEARRAY* psa, const LONG* rgIndices, ULONGLONG& cell)
{
    // Each index is made relative to its lower bound and weighted by the sizes of the dimensions
    // to its left. In a 3 by 4 array with lower bounds 0, the indices (2, 1) give 2 * 1 + 1 * 3 =
    // cell 5.
    if (!rgIndices)
        return E_INVALIDARG;
    cell = 0;
    ULONGLONG size = 1;
    for (USHORT dim = 0; dim < psa->cDims; ++dim) {
        const SAFEARRAYBOUND& b = psa->rgsabound[psa->cDims - 1 - dim];
        // Subtracting in 64 bits keeps the difference exact even for a large index and a very
        // negative lower bound.
        const LONGLONG rel = static_cast<LONGLONG>(rgIndices[dim]) - b.lLbound;
        if (rel < 0 || rel >= static_cast<LONGLONG>(b.cElements))
            return DISP_E_BADINDEX;
        cell += static_cast<ULONGLONG>(rel) * size;
        size *= b.cElements;
    }
    return S_OK;
}

SAFEARRAY* Allocate(VARTYPE vt, UINT cDims, const SAFEARRAYBOUND* boundsLeftToRight)
{
    USHORT features;
    const ULONG elementSize = ElementSize(vt, features);
    // cDims must fit the 16-bit field that stores it, and 0 has to be refused before the header
    // size below subtracts 1 from it.
    if (!elementSize || cDims == 0 || cDims > 0xFFFF || !boundsLeftToRight)
        return nullptr;
    // SAFEARRAY already contains one bound, so only the cDims - 1 others are added.
    const std::size_t header = kPrefix + sizeof(SAFEARRAY) + (cDims - 1) * sizeof(SAFEARRAYBOUND);
    char* block = static_cast<char*>(std::calloc(1, header));
    if (!block)
        return nullptr;
    reinterpret_cast<Prefix*>(block)->vt = vt;
    auto* psa = reinterpret_cast<SAFEARRAY*>(block + kPrefix);
    psa->cDims = static_cast<USHORT>(cDims);
    psa->fFeatures = features;
    psa->cbElements = elementSize;
    ULONGLONG cells = 1;
    for (UINT d = 0; d < cDims; ++d) {
        psa->rgsabound[cDims - 1 - d] = boundsLeftToRight[d];
        if (!MultiplyCells(cells, boundsLeftToRight[d].cElements, elementSize)) {
            // Only the header block exists at this point; there are no elements to release yet.
            std::free(block);
            return nullptr;
        }
    }
    // An array without cells still gets one zeroed element of storage, so pvData is never null in
    // a finished array and null can only mean a failed allocation.
    psa->pvData = std::calloc(cells ? cells : 1, elementSize);
    if (!psa->pvData) {
        std::free(block);
        return nullptr;
    }
    if (features & FADF_VARIANT)
        for (ULONGLONG k = 0; k < cells; ++k)
            VariantInit(static_cast<VARIANT*>(psa->pvData) + k);
    return psa;
}

// Releases the cells first, while their storage and the bounds that count them still exist. The
// last free takes the start of the block, not psa, which points 16 bytes into it. The lock count
// is not looked at here; SafeArrayDestroy does that.
void FreeArray(SAFEARRAY* psa)
{
    ReleaseCells(psa, 0, CellCount(psa));
    std::free(psa->pvData);
    std::free(PrefixOf(psa));
}

}  // namespace

SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, const SAFEARRAYBOUND* bounds)
{
    return Allocate(vt, cDims, bounds);
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG elements)
{
    // The structure holds the count before the lower bound, the reverse of the parameter order.
    SAFEARRAYBOUND b{elements, lowerBound};
    return Allocate(vt, 1, &b);
}

HRESULT SafeArrayDestroy(SAFEARRAY* psa)
{
    if (!psa)
        return S_OK;
    if (psa->cLocks)
        return DISP_E_ARRAYISLOCKED;
    FreeArray(psa);
    return S_OK;
}

// Makes an array of the same type and bounds with its own elements: texts are duplicated,
// interfaces are shared with one more reference. The lock count is not carried over, so a copy of
// a locked array starts unlocked. A null source succeeds and gives a null copy.
HRESULT SafeArrayCopy(const SAFEARRAY* psa, SAFEARRAY** out)
{
    if (!out)
        return E_INVALIDARG;
    *out = nullptr;
    if (!psa)
        return S_OK;
    SAFEARRAYBOUND bounds[64];
    if (psa->cDims > 64)
        return E_INVALIDARG;
    // Turns the stored order back to leftmost first, as Allocate expects it and reverses it again.
    for (USHORT d = 0; d < psa->cDims; ++d)
        bounds[d] = psa->rgsabound[psa->cDims - 1 - d];
    SAFEARRAY* copy = Allocate(PrefixOf(psa)->vt, psa->cDims, bounds);
    if (!copy)
        return E_OUTOFMEMORY;
    const ULONGLONG cells = CellCount(psa);
    const char* from = static_cast<const char*>(psa->pvData);
    char* to = static_cast<char*>(copy->pvData);
    for (ULONGLONG k = 0; k < cells; ++k) {
        const void* src = from + k * psa->cbElements;
        void* dst = to + k * psa->cbElements;
        if (psa->fFeatures & FADF_BSTR) {
            BSTR s = *static_cast<const BSTR*>(src);
            if (s) {
                // The length is taken in bytes, so embedded zero characters and an odd final byte
                // survive the copy.
                BSTR c = SysAllocStringByteLen(reinterpret_cast<const char*>(s), SysStringByteLen(s));
                if (!c) {
                    // Cells not reached yet are still zeroed or empty variants, so the partly
                    // filled copy can be freed like a complete one.
                    FreeArray(copy);
                    return E_OUTOFMEMORY;
                }
                *static_cast<BSTR*>(dst) = c;
            }
        } else if (psa->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
            IUnknown* u = *static_cast<IUnknown* const*>(src);
            if (u)
                u->AddRef();
            *static_cast<IUnknown**>(dst) = u;
        } else if (psa->fFeatures & FADF_VARIANT) {
            HRESULT hr = VariantCopy(static_cast<VARIANT*>(dst), static_cast<const VARIANT*>(src));
            if (FAILED(hr)) {
                FreeArray(copy);
                return hr;
            }
        } else {
            std::memcpy(dst, src, psa->cbElements);
        }
    }
    *out = copy;
    return S_OK;
}

UINT SafeArrayGetDim(const SAFEARRAY* psa)
{
    return psa ? psa->cDims : 0;
}

UINT SafeArrayGetElemsize(const SAFEARRAY* psa)
{
    return psa ? psa->cbElements : 0;
}

HRESULT SafeArrayGetLBound(const SAFEARRAY* psa, UINT nDim, LONG* lowerBound)
{
    if (!psa || !lowerBound)
        return E_INVALIDARG;
    if (nDim < 1 || nDim > psa->cDims)
        return DISP_E_BADINDEX;
    *lowerBound = psa->rgsabound[psa->cDims - nDim].lLbound;
    return S_OK;
}

HRESULT SafeArrayGetUBound(const SAFEARRAY* psa, UINT nDim, LONG* upperBound)
{
    if (!psa || !upperBound)
        return E_INVALIDARG;
    if (nDim < 1 || nDim > psa->cDims)
        return DISP_E_BADINDEX;
    // The sum is formed in 64 bits before it is narrowed. Lower bound 0 with 5 elements gives 4;
    // an empty dimension gives one less than its lower bound, here -1.
    const SAFEARRAYBOUND& b = psa->rgsabound[psa->cDims - nDim];
    *upperBound = static_cast<LONG>(static_cast<LONGLONG>(b.lLbound) + b.cElements - 1);
    return S_OK;
}

HRESULT SafeArrayGetVartype(const SAFEARRAY* psa, VARTYPE* vt)
{
    if (!psa || !vt)
        return E_INVALIDARG;
    *vt = PrefixOf(psa)->vt;
    return S_OK;
}

HRESULT SafeArrayLock(SAFEARRAY* psa)
{
    if (!psa)
        return E_INVALIDARG;
    if (psa->cLocks == 0xFFFF)
        return E_UNEXPECTED;
    __atomic_add_fetch(&psa->cLocks, 1, __ATOMIC_ACQ_REL);
    return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* psa)
{
    if (!psa)
        return E_INVALIDARG;
    // The count is lowered only if it still has the value that was tested. When another thread
    // changes it in between, the exchange loads the new value into cur and the test for 0 runs
    // again, so the count never wraps below 0.
    ULONG cur = __atomic_load_n(&psa->cLocks, __ATOMIC_ACQUIRE);
    do {
        if (cur == 0)
            return E_UNEXPECTED;
    } while (!__atomic_compare_exchange_n(&psa->cLocks, &cur, cur - 1, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE));
    return S_OK;
}

// On failure *data is left untouched and no lock is held, so only a successful call is to be
// paired with SafeArrayUnaccessData.
HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** data)
{
    if (!psa || !data)
        return E_INVALIDARG;
    HRESULT hr = SafeArrayLock(psa);
    if (FAILED(hr))
        return hr;
    *data = psa->pvData;
    return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* psa)
{
    return SafeArrayUnlock(psa);
}

// Takes no lock: the pointer goes stale once SafeArrayRedim moves the storage or the array is
// destroyed.
HRESULT SafeArrayPtrOfIndex(SAFEARRAY* psa, const LONG* rgIndices, void** element)
{
    if (!psa || !element)
        return E_INVALIDARG;
    ULONGLONG cell;
    HRESULT hr = CellOffset(psa, rgIndices, cell);
    if (FAILED(hr))
        return hr;
    *element = static_cast<char*>(psa->pvData) + cell * psa->cbElements;
    return S_OK;
}

HRESULT SafeArrayGetElement(SAFEARRAY* psa, const LONG* rgIndices, void* value)
{
    if (!psa || !value)
        return E_INVALIDARG;
    void* cell;
    HRESULT hr = SafeArrayPtrOfIndex(psa, rgIndices, &cell);
    if (FAILED(hr))
        return hr;
    if (psa->fFeatures & FADF_BSTR) {
        BSTR s = *static_cast<BSTR*>(cell);
        BSTR c = nullptr;
        if (s) {
            c = SysAllocStringByteLen(reinterpret_cast<const char*>(s), SysStringByteLen(s));
            if (!c)
                return E_OUTOFMEMORY;
        }
        *static_cast<BSTR*>(value) = c;
    } else if (psa->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
        IUnknown* u = *static_cast<IUnknown**>(cell);
        if (u)
            u->AddRef();
        *static_cast<IUnknown**>(value) = u;
    } else if (psa->fFeatures & FADF_VARIANT) {
        auto* out = static_cast<VARIANT*>(value);
        // The caller's variant is treated as uninitialised storage, so anything it held before is
        // overwritten and not released.
        VariantInit(out);
        return VariantCopy(out, static_cast<VARIANT*>(cell));
    } else {
        std::memcpy(value, cell, psa->cbElements);
    }
    return S_OK;
}

HRESULT SafeArrayPutElement(SAFEARRAY* psa, const LONG* rgIndices, const void* value)
{
    if (!psa)
        return E_INVALIDARG;
    void* cell;
    HRESULT hr = SafeArrayPtrOfIndex(psa, rgIndices, &cell);
    if (FAILED(hr))
        return hr;
    if (psa->fFeatures & FADF_BSTR) {
        auto s = static_cast<const OLECHAR*>(value);
        BSTR c = nullptr;
        if (s) {
            // The new text is made before the old one is freed, so a failed allocation keeps the
            // cell as it was and a cell's own text can be put back into it.
            c = SysAllocStringByteLen(reinterpret_cast<const char*>(s), SysStringByteLen(const_cast<BSTR>(s)));
            if (!c)
                return E_OUTOFMEMORY;
        }
        SysFreeString(*static_cast<BSTR*>(cell));
        *static_cast<BSTR*>(cell) = c;
    } else if (psa->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
        auto u = static_cast<IUnknown*>(const_cast<void*>(value));
        // Taking the new reference before dropping the old one keeps the object alive when the
        // same pointer is stored again. A null value simply empties the cell.
        if (u)
            u->AddRef();
        IUnknown* old = *static_cast<IUnknown**>(cell);
        *static_cast<IUnknown**>(cell) = u;
        if (old)
            old->Release();
    } else if (psa->fFeatures & FADF_VARIANT) {
        if (!value)
            return E_INVALIDARG;
        return VariantCopy(static_cast<VARIANT*>(cell), static_cast<const VARIANT*>(value));
    } else {
        if (!value)
            return E_INVALIDARG;
        std::memcpy(cell, value, psa->cbElements);
    }
    return S_OK;
}

HRESULT SafeArrayRedim(SAFEARRAY* psa, const SAFEARRAYBOUND* newBound)
{
    if (!psa || !newBound)
        return E_INVALIDARG;
    if (psa->cLocks)
        return DISP_E_ARRAYISLOCKED;
    // rgsabound[0] is the last (rightmost) dimension, the slowest varying.
    const ULONGLONG oldCells = CellCount(psa);
    ULONGLONG newCells = newBound->cElements;
    for (USHORT d = 1; d < psa->cDims; ++d)
        if (!MultiplyCells(newCells, psa->rgsabound[d].cElements, psa->cbElements))
            return E_OUTOFMEMORY;
    // The loop above does not run for a vector, so its count is checked against the limit here.
    if (newCells > kMaxDataBytes / psa->cbElements)
        return E_OUTOFMEMORY;
    // The resized dimension varies slowest, so the dropped cells form one block at the end: going
    // from 3 by 4 to 3 by 2 releases cells 6 to 11. They must be released before realloc cuts them
    // off, and being left empty they stay valid under the old bounds if realloc fails.
    if (newCells < oldCells)
        ReleaseCells(psa, newCells, oldCells - newCells);
    void* data = std::realloc(psa->pvData, (newCells ? newCells : 1) * psa->cbElements);
    if (!data)
        return E_OUTOFMEMORY;
    psa->pvData = data;
    if (newCells > oldCells) {
        // realloc leaves the added bytes undefined, and a later release would take them for
        // pointers.
        std::memset(static_cast<char*>(data) + oldCells * psa->cbElements, 0, (newCells - oldCells) * psa->cbElements);
        if (psa->fFeatures & FADF_VARIANT)
            for (ULONGLONG k = oldCells; k < newCells; ++k)
                VariantInit(static_cast<VARIANT*>(data) + k);
    }
    psa->rgsabound[0] = *newBound;
    return S_OK;
}
