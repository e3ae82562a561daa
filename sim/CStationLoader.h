// Reads a station description (JSON) into a station model. The file is
// outside input: every value is checked, unknown keys are refused, and a
// failure names the place in the file and what was wrong with it, so a
// mistyped station never starts answering with bytes nobody meant.
//
// Byte strings are texts of hexadecimal pairs ("02 11 01"), blanks allowed
// between pairs. The description:
//
//   description     text, optional
//   centralModule   primaryState, secondaryState (0-255, default 0),
//                   changeId (0-65535, default 1),
//                   configuration (12 bytes), parameters (10 bytes),
//                   identification (list of the 2 central records, 11 bytes each),
//                   orderNumbers (up to 2 texts of at most 13 characters),
//                   orderNumberEnd (entry 0-17, optional: the order-number
//                   answer carries 13 bytes CC for this entry and all after it),
//                   data (the module-data answer of module 0, 1-237 bytes, optional)
//   modules         list of: slot (1-16), configuration (6 bytes),
//                   parameters (14 bytes), identification (11 bytes),
//                   orderNumber, data (optional), error (true: the module
//                   reports an error), hart (optional: a HART module) with
//                   scanActive (default true), resetInProgress (default false)
//                   and devices: channel (0-7), pollingAddress (0-15,
//                   default 0), deviceStatus (default 0), command0 (the
//                   command 0 reply data, 12-223 bytes)
//
// The station's images reach up to the highest described slot; slots in
// between read as empty. The HART live list follows the hart entries.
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
