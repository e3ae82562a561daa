// Builds the body of one message of the out-of-process call channel: numbers
// little-endian, texts as a length and their characters, values with their
// type first. What CWireReader reads back in the same order.
#pragma once

#include "platform/com/Bstr.h"
#include "platform/com/Variant.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace zv7::com {

class CWireWriter {
public:
    // Nesting of value arrays inside value arrays that a message may use.
    static constexpr int MaxVariantDepth = 8;

    void WriteU8(std::uint8_t v) { m_bytes.push_back(v); }
    void WriteI16(std::int16_t v) { WriteRaw(static_cast<std::uint16_t>(v), 2); }
    void WriteU16(std::uint16_t v) { WriteRaw(v, 2); }
    void WriteI32(std::int32_t v) { WriteRaw(static_cast<std::uint32_t>(v), 4); }
    void WriteU32(std::uint32_t v) { WriteRaw(v, 4); }
    void WriteI64(std::int64_t v) { WriteRaw(static_cast<std::uint64_t>(v), 8); }
    void WriteU64(std::uint64_t v) { WriteRaw(v, 8); }
    void WriteF32(float v);
    void WriteF64(double v);
    void WriteGuid(const GUID& v);
    // A null BSTR stays null on the other side (an empty one stays empty).
    void WriteBstr(BSTR v);
    void WriteText(std::wstring_view v);
    void WriteBytes(const void* data, std::size_t size);
    // The types a value of the system carries: empty, null, numbers, bool,
    // error, date, text and one-dimensional arrays of bytes or values.
    // DISP_E_BADVARTYPE for interfaces, references and other arrays; the
    // writer then holds a half-written value and the message must be dropped.
    HRESULT WriteVariant(const VARIANT& v);

    const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }
    std::vector<std::uint8_t>& Bytes() { return m_bytes; }

private:
    void WriteRaw(std::uint64_t v, int size);
    HRESULT WriteVariantAt(const VARIANT& v, int depth);

    std::vector<std::uint8_t> m_bytes;
};

}  // namespace zv7::com
