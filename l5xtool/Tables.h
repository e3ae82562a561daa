// Tables and texts of the two generations of the controller-project import
// tool. The program chooses one of the two table
// sets at build time (main.cpp); the library holds both so that tests can
// run either generation in-process.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zv7::l5x {

// One row of the module table: shown name (the module token that selects
// the row), template name (part of the template file names) and the sizes
// in bytes (total = input + output).
struct ModuleRow {
    const char* shown;
    const char* tmpl;
    std::uint16_t input;
    std::uint16_t output;
    std::uint16_t total;
};

// Rows 0-7 the station head and the tool's classic module types, 8-14 the
// I/O modules of the bundled catalogue, the last one "NUL" (an empty slot).
constexpr std::size_t kModuleRows = 16;
constexpr std::size_t kPositions = 18;  // positions 0..17 (0 head, 1-16 slots, 17 spare)
constexpr std::size_t kSlots = 16;  // slots 1..16 of the slot list
constexpr std::size_t kCatalogueEntries = 99;
constexpr std::size_t kEndOfList = 99;  // position-list terminator

struct ConnectionSize {
    std::uint16_t input;
    std::uint16_t output;
};

struct Generation {
    const char* program;  // "ZV7PL5X" / "ZV7L5X"
    std::array<ModuleRow, kModuleRows> rows;
    // Indexed by module count - 1 (counts 1..18).
    std::array<ConnectionSize, kPositions> connectionSizes;
    std::array<const char*, kPositions> connectionTexts;
    // Controller tag: part sizes, the entries summed for the zeros after the
    // MOD_List data (inclusive range) and the entry of the second instance.
    std::vector<std::uint16_t> partSizes;
    std::size_t zerosFirstEntry;
    std::size_t zerosLastEntry;
    std::size_t secondInstanceEntry;
    std::uint16_t fixedTagBytes;  // 636 / 552 (added to the total sum)
    const char* defaultOutputName;  // "ZV7PRung.L5X" / "ZV7Rung.L5X"

    // Texts.
    const char* bannerVersionLine;  // " ZV7PL5X V1.0 RC1 (Build 200526)\r\n"
    const char* stationFamily;  // "ZV7+" / "ZV7"
    const char* usageLine2;
    const char* usageLine8;
    const char* usageExample;
    const char* slotListHead;  // progress head of the slot list

    // Assembly.
    std::vector<const char*> fixedDataTypes;  // type names, each with rowSuffixI
    const char* rowSuffixI;  // "P_I" / "_I"
    const char* rowSuffixO;  // "P_O" / "_O"
    const char* moduleTypeName;  // "UDT_ZV7P_A" / "UDT_ZV7_A"
    const char* memberTypeInfix;  // "P_" / "_"
    const char* aoiSuffixI;  // "P_I" / "_I" (AOI_MAP + suffix)
    const char* aoiSuffixO;
    bool blankCopRungs;  // newer: COP rungs blanked below 14
    const char* typeReplacementPrefix;  // "UDT_ZV7P_" / "UDT_ZV7_"
};

const Generation& NewerGeneration();
const Generation& OlderGeneration();

// The maker's word used in the banner.
inline constexpr const char* kMaker = "Brenk";

std::string BannerText(const Generation& g);
std::string UsageText(const Generation& g);

}  // namespace zv7::l5x
