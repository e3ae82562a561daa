// Byte strings as the simulator reads them from a station file and writes
// them to its exchange log: two hexadecimal digits per byte.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/win/WinTypes.h"

namespace zv7sim {

// Strict: pairs of two hexadecimal digits of either case, blanks allowed
// between pairs; anything else, or an odd digit count, fails (bytes emptied).
bool ParseHexBytes(const std::string& text, std::vector<BYTE>& bytes);
// Upper case, one blank between bytes ("00 81 01 05"); empty for no bytes.
std::string FormatHexBytes(const BYTE* bytes, std::size_t count);
inline std::string FormatHexBytes(const std::vector<BYTE>& bytes)
{
    return FormatHexBytes(bytes.data(), bytes.size());
}

}  // namespace zv7sim
