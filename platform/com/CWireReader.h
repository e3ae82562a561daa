// Reads the body of one message of the out-of-process call channel, as
// CWireWriter wrote it. A message that ends early, or announces more than it
// holds, makes every further read fail: the reader never reads past its
// bytes nor allocates for a length that the message cannot hold.
#pragma once

#include "platform/com/Bstr.h"
#include "platform/com/CWireWriter.h"
#include "platform/com/Variant.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace zv7::com {

class CWireReader {
public:
    static constexpr int MaxVariantDepth = CWireWriter::MaxVariantDepth;

    CWireReader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) { }

    bool ReadU8(std::uint8_t& v);
    bool ReadI16(std::int16_t& v);
    bool ReadU16(std::uint16_t& v);
    bool ReadI32(std::int32_t& v);
    bool ReadU32(std::uint32_t& v);
    bool ReadI64(std::int64_t& v);
    bool ReadU64(std::uint64_t& v);
    bool ReadF32(float& v);
    bool ReadF64(double& v);
    bool ReadGuid(GUID& v);
    // *v receives a new BSTR (or null) that the caller frees.
    bool ReadBstr(BSTR* v);
    bool ReadText(std::wstring& v);
    bool ReadBytes(void* data, std::size_t size);
    // *v must be initialised; it is cleared first and holds the value (owned
    // by the caller) on success, VT_EMPTY on failure.
    bool ReadVariant(VARIANT* v);

    // False once a read failed.
    bool Ok() const { return m_ok; }
    std::size_t Remaining() const { return m_ok ? m_size - m_pos : 0; }
    bool AtEnd() const { return m_ok && m_pos == m_size; }

private:
    bool ReadRaw(std::uint64_t& v, int size);
    bool Fail()
    {
        m_ok = false;
        return false;
    }
    bool ReadVariantAt(VARIANT* v, int depth);
    bool ReadCount(std::uint32_t& count, std::size_t elementBytes);

    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
    bool m_ok = true;
};

}  // namespace zv7::com
