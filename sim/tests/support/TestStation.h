// A small station for the simulator's tests: the central module, a HART
// analog input in slot 1 with one field device on channel 2, nothing in
// slot 2, and 8 digital outputs (module format 0x20) in slot 3 reporting an
// error.
#pragma once

#include <string>
#include <vector>

#include "platform/win/WinTypes.h"

namespace zv7sim::test {

extern const char* const TestStationJson;

// Bytes of a hex text ("00 01"); an empty vector when it does not parse.
std::vector<BYTE> Bytes(const std::string& hex);

}  // namespace zv7sim::test
