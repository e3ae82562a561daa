/*
 * Appends values to m_bytes in a layout that does not depend on the host's byte order. WriteRaw
 * splits integers into bytes, floating values go as their bit patterns, and GUIDs, texts and
 * variants are composed from these. Variants are the one kind that can be refused; WriteVariantAt
 * calls itself for arrays of variants and passes the first failure up.
 */
#include "platform/com/CWireWriter.h"

#include "platform/com/SafeArray.h"

#include <cstdint>
#include <cstring>

namespace zv7::com {

namespace {

// Arrays whose elements a message carries.
bool IsCarriedArray(VARTYPE vt)
{
    // Compares the whole type, so an added VT_BYREF flag or another element type does not match.
    return vt == (VT_ARRAY | VT_UI1) || vt == (VT_ARRAY | VT_VARIANT);
}

}  // namespace

void CWireWriter::WriteRaw(std::uint64_t v, int size)
{
    // Lowest byte first: 0x0102 with size 2 is appended as 02 01.
    for (int i = 0; i < size; ++i)
        m_bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void CWireWriter::WriteF32(float v)
{
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    WriteU32(bits);
}

void CWireWriter::WriteF64(double v)
{
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    WriteU64(bits);
}

void CWireWriter::WriteGuid(const GUID& v)
{
    WriteU32(v.Data1);
    WriteU16(v.Data2);
    WriteU16(v.Data3);
    // Data4 is a byte array and keeps its order; the GUID takes 16 bytes in all.
    WriteBytes(v.Data4, sizeof v.Data4);
}

void CWireWriter::WriteBstr(BSTR v)
{
    // Null is the single byte 0; an empty string is the byte 1 and a zero length, 5 bytes.
    WriteU8(v ? 1 : 0);
    // The length comes from the BSTR itself, so embedded null characters are kept.
    if (v)
        WriteText(std::wstring_view(v, SysStringLen(v)));
}

void CWireWriter::WriteText(std::wstring_view v)
{
    // The length counts characters, not bytes. Each takes 4 bytes, so a text of two characters
    // needs 4 + 8 = 12.
    WriteU32(static_cast<std::uint32_t>(v.size()));
    for (wchar_t c : v)
        WriteU32(static_cast<std::uint32_t>(c));
}

void CWireWriter::WriteBytes(const void* data, std::size_t size)
{
    const auto* p = static_cast<const std::uint8_t*>(data);
    m_bytes.insert(m_bytes.end(), p, p + size);
}

HRESULT CWireWriter::WriteVariant(const VARIANT& v)
{
    return WriteVariantAt(v, 0);
}

HRESULT CWireWriter::WriteVariantAt(const VARIANT& v, int depth)
{
    const VARTYPE vt = v.vt;
    if (vt & VT_ARRAY) {
        // Tested before anything of this array is written; the depth limit equals the reader's, so
        // accepted nesting can be read back.
        if (!IsCarriedArray(vt) || !v.parray || SafeArrayGetDim(v.parray) != 1 || depth >= MaxVariantDepth)
            return DISP_E_BADVARTYPE;
        SAFEARRAY* array = v.parray;
        // The element count as the array keeps it; its last index, in 64
        // bits, must still be a 32-bit index for the reader to rebuild it.
        LONG lower = 0;
        SafeArrayGetLBound(array, 1, &lower);
        const std::uint64_t elements = array->rgsabound[0].cElements;
        // With lower = 2147483647 one element still fits, but two would end at 2147483648 and are
        // refused. An empty array has no last index to check.
        if (elements > UINT32_MAX ||
            (elements > 0 && static_cast<std::int64_t>(lower) + static_cast<std::int64_t>(elements) - 1 > INT32_MAX))
            return E_INVALIDARG;
        const auto count = static_cast<std::uint32_t>(elements);
        WriteU16(vt);
        WriteI32(lower);
        WriteU32(count);
        if (vt == (VT_ARRAY | VT_UI1)) {
            WriteBytes(array->pvData, count);
            return S_OK;
        }
        const auto* items = static_cast<const VARIANT*>(array->pvData);
        for (std::uint32_t i = 0; i < count; ++i) {
            // An element that fails leaves the array's header and earlier elements in m_bytes.
            HRESULT hr = WriteVariantAt(items[i], depth + 1);
            if (FAILED(hr))
                return hr;
        }
        return S_OK;
    }
    switch (vt) {
    case VT_EMPTY:
    case VT_NULL: WriteU16(vt); return S_OK;
    case VT_I1:
    case VT_UI1:
        WriteU16(vt);
        WriteU8(v.bVal);
        return S_OK;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
        WriteU16(vt);
        WriteU16(v.uiVal);
        return S_OK;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_ERROR:
        WriteU16(vt);
        WriteU32(v.ulVal);
        return S_OK;
    case VT_R4:
        WriteU16(vt);
        WriteF32(v.fltVal);
        return S_OK;
    case VT_I8:
    case VT_UI8:
    case VT_CY:
        WriteU16(vt);
        WriteU64(v.ullVal);
        return S_OK;
    case VT_R8:
    case VT_DATE:
        WriteU16(vt);
        WriteF64(v.dblVal);
        return S_OK;
    case VT_BSTR:
        WriteU16(vt);
        WriteBstr(v.bstrVal);
        return S_OK;
    // No type has been written yet, so at the top level a refused scalar leaves the message as it
    // was.
    default: return DISP_E_BADVARTYPE;
    }
}

}  // namespace zv7::com
