/*
 * Decodes a message body by moving one cursor, m_pos, over a byte buffer it does not own, so the
 * bytes must outlive the reader. Integers are assembled in ReadRaw; signed and floating types
 * reuse the unsigned read of their width, and texts, BSTRs and variants are built from those. Only
 * a variant carries its type, so reads must come in the order of the writes. The flag m_ok stays
 * false after a failure, which lets a caller run several reads and test Ok() once, before using
 * any result.
 */
#include "platform/com/CWireReader.h"

#include "platform/com/SafeArray.h"

#include <cstring>

namespace zv7::com {

bool CWireReader::ReadRaw(std::uint64_t& v, int size)
{
    // m_pos never passes m_size, so this subtraction cannot wrap, whereas adding size to m_pos
    // could.
    if (!m_ok || m_size - m_pos < static_cast<std::size_t>(size))
        return Fail();
    v = 0;
    // Lowest byte first, whatever the host's byte order: the bytes 34 12 give 0x1234.
    for (int i = 0; i < size; ++i)
        v |= static_cast<std::uint64_t>(m_data[m_pos + i]) << (8 * i);
    m_pos += static_cast<std::size_t>(size);
    return true;
}

bool CWireReader::ReadU8(std::uint8_t& v)
{
    std::uint64_t raw;
    if (!ReadRaw(raw, 1))
        return false;
    v = static_cast<std::uint8_t>(raw);
    return true;
}

bool CWireReader::ReadI16(std::int16_t& v)
{
    std::uint16_t raw;
    if (!ReadU16(raw))
        return false;
    // The cast keeps the bit pattern: 0xFFFE comes back as -2.
    v = static_cast<std::int16_t>(raw);
    return true;
}

bool CWireReader::ReadU16(std::uint16_t& v)
{
    std::uint64_t raw;
    if (!ReadRaw(raw, 2))
        return false;
    v = static_cast<std::uint16_t>(raw);
    return true;
}

bool CWireReader::ReadI32(std::int32_t& v)
{
    std::uint32_t raw;
    if (!ReadU32(raw))
        return false;
    v = static_cast<std::int32_t>(raw);
    return true;
}

bool CWireReader::ReadU32(std::uint32_t& v)
{
    std::uint64_t raw;
    if (!ReadRaw(raw, 4))
        return false;
    v = static_cast<std::uint32_t>(raw);
    return true;
}

bool CWireReader::ReadI64(std::int64_t& v)
{
    std::uint64_t raw;
    if (!ReadU64(raw))
        return false;
    v = static_cast<std::int64_t>(raw);
    return true;
}

bool CWireReader::ReadU64(std::uint64_t& v)
{
    return ReadRaw(v, 8);
}

bool CWireReader::ReadF32(float& v)
{
    std::uint32_t bits;
    if (!ReadU32(bits))
        return false;
    // Copies the bits unchanged, so NaN payloads and negative zero survive.
    std::memcpy(&v, &bits, sizeof v);
    return true;
}

bool CWireReader::ReadF64(double& v)
{
    std::uint64_t bits;
    if (!ReadU64(bits))
        return false;
    std::memcpy(&v, &bits, sizeof v);
    return true;
}

bool CWireReader::ReadGuid(GUID& v)
{
    // Read field by field because the first three are numbers in wire byte order; a failure midway
    // leaves v partly filled.
    return ReadU32(v.Data1) && ReadU16(v.Data2) && ReadU16(v.Data3) && ReadBytes(v.Data4, sizeof v.Data4);
}

bool CWireReader::ReadBytes(void* data, std::size_t size)
{
    if (!m_ok || m_size - m_pos < size)
        return Fail();
    // memcpy must not be given a null pointer even for zero bytes, so an empty read skips it.
    if (size)
        std::memcpy(data, m_data + m_pos, size);
    m_pos += size;
    return true;
}

// Reads a length and checks it before the caller allocates. With 10 bytes left and elements of 4,
// 10 / 4 allows 2, so a count of 3 fails. Dividing avoids the overflow that count * elementBytes
// could have.
bool CWireReader::ReadCount(std::uint32_t& count, std::size_t elementBytes)
{
    if (!ReadU32(count))
        return false;
    // Every element takes at least elementBytes: a count beyond what is left
    // is a broken or hostile message.
    if (elementBytes && count > (m_size - m_pos) / elementBytes)
        return Fail();
    return true;
}

bool CWireReader::ReadText(std::wstring& v)
{
    std::uint32_t count;
    if (!ReadCount(count, 4))
        return false;
    v.resize(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t c;
        // The result can be ignored: ReadCount has already proved that count * 4 bytes are there.
        ReadU32(c);
        v[i] = static_cast<wchar_t>(c);
    }
    return m_ok;
}

bool CWireReader::ReadBstr(BSTR* v)
{
    *v = nullptr;
    std::uint8_t present;
    if (!ReadU8(present))
        return false;
    // The presence byte is 0 for null and 1 for a text that follows; other values are rejected.
    if (present > 1)
        return Fail();
    if (!present)
        return true;
    std::wstring text;
    if (!ReadText(text))
        return false;
    *v = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    // A failed allocation fails the whole read, so it cannot be taken for a null that was sent.
    return *v ? true : Fail();
}

bool CWireReader::ReadVariant(VARIANT* v)
{
    VariantClear(v);
    if (ReadVariantAt(v, 0))
        return true;
    // Frees what was built before the failure, such as an array with only some of its elements
    // read.
    VariantClear(v);
    return Fail();
}

// Sets vt only once the payload is read or the array is allocated, so v can be cleared at whatever
// point the read stops.
bool CWireReader::ReadVariantAt(VARIANT* v, int depth)
{
    std::uint16_t vt;
    if (!ReadU16(vt))
        return false;
    if (vt == (VT_ARRAY | VT_UI1) || vt == (VT_ARRAY | VT_VARIANT)) {
        std::int32_t lower;
        std::uint32_t count;
        const bool bytes = vt == (VT_ARRAY | VT_UI1);
        // A byte element takes 1 byte, a variant at least 2, its type alone. The outermost array
        // has depth 0, so with a limit of 8 arrays nest 8 deep and a ninth is refused.
        if (depth >= MaxVariantDepth || !ReadI32(lower) || !ReadCount(count, bytes ? 1 : 2))
            return Fail();
        SAFEARRAY* array = SafeArrayCreateVector(static_cast<VARTYPE>(vt & VT_TYPEMASK), lower, count);
        if (!array)
            return Fail();
        // The array belongs to v before its elements are read; otherwise a failing element would
        // leak it.
        v->vt = vt;
        v->parray = array;
        if (bytes)
            return ReadBytes(array->pvData, count);
        auto* items = static_cast<VARIANT*>(array->pvData);
        for (std::uint32_t i = 0; i < count; ++i)
            if (!ReadVariantAt(&items[i], depth + 1))
                return false;
        return true;
    }
    switch (vt) {
    case VT_EMPTY:
    case VT_NULL: v->vt = vt; return true;
    case VT_I1:
    case VT_UI1: {
        std::uint8_t b;
        if (!ReadU8(b))
            return false;
        v->vt = vt;
        v->bVal = b;
        return true;
    }
    case VT_I2:
    case VT_UI2:
    // Types of equal width share one union member, since only the bits matter: VARIANT_TRUE
    // travels as 0xFFFF.
    case VT_BOOL: {
        std::uint16_t s;
        if (!ReadU16(s))
            return false;
        v->vt = vt;
        v->uiVal = s;
        return true;
    }
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_ERROR: {
        std::uint32_t l;
        if (!ReadU32(l))
            return false;
        v->vt = vt;
        v->ulVal = l;
        return true;
    }
    case VT_R4: {
        float f;
        if (!ReadF32(f))
            return false;
        v->vt = vt;
        v->fltVal = f;
        return true;
    }
    case VT_I8:
    case VT_UI8:
    case VT_CY: {
        std::uint64_t q;
        if (!ReadU64(q))
            return false;
        v->vt = vt;
        v->ullVal = q;
        return true;
    }
    case VT_R8:
    case VT_DATE: {
        double d;
        if (!ReadF64(d))
            return false;
        v->vt = vt;
        v->dblVal = d;
        return true;
    }
    case VT_BSTR: {
        BSTR text;
        if (!ReadBstr(&text))
            return false;
        v->vt = VT_BSTR;
        v->bstrVal = text;
        return true;
    }
    default: return Fail();
    }
}

}  // namespace zv7::com
