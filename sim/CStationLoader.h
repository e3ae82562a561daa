// Reads a station description (JSON) into a station model. The file is
// outside input: every value is checked, and a failure names the place in
// the file and what was wrong with it, so a mistyped station never starts
// answering with bytes nobody meant.
#pragma once

#include <string>

#include "sim/CStationModel.h"

namespace zv7sim {

class CStationLoader {
public:
    // Largest description file read, in bytes.
    static constexpr unsigned long MaxFileSize = 1024 * 1024;
    // Longest module-data answer: the answer telegram holds at most 240 bytes.
    static constexpr unsigned int MaxModuleDataLength = 237;
    // Longest command 0 reply data that still fits a long-frame HART reply block.
    static constexpr unsigned int MaxCommand0Length = 223;

    // True with the model filled; false with the reason in error and the model untouched.
    static bool LoadText(const std::string& text, CStationModel& model, std::string& error);
    static bool LoadFile(const std::string& path, CStationModel& model, std::string& error);
};

}  // namespace zv7sim
