// The maker's PROFIBUS manufacturer identifier: the central module's
// identification record (I&M0, slot 0 index 255) carries it in bytes 14-15,
// most significant first. The central module's DTM checks it, the frame's
// parent channel and the simulator answer with it.
#pragma once

#include <cstdint>

constexpr std::uint16_t ZV7_PROFIBUS_MANUFACTURER_ID = 0x009E;
