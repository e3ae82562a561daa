/*
 * Holds the fixed data of the two tool generations and builds the banner and usage texts from it.
 * Small helper functions fill the per-count arrays and join the module rows, and two file-level
 * constants combine them with sizes, names and texts. The rest of the tool reaches them through
 * the two accessor functions and reads the chosen set through one Generation reference. Both
 * constants are initialised by position, so the order of the values must follow the member order
 * of Generation.
 */
#include "l5xtool/Tables.h"

namespace zv7::l5x {

namespace {

// Connection sizes of the newer generation: counts 1-13 give
// 252/252, 14-17 give 336/336, 18 gives 0/0.
constexpr std::array<ConnectionSize, kPositions> NewerSizes()
{
    std::array<ConnectionSize, kPositions> s{};
    for (std::size_t count = 1; count <= kPositions; ++count) {
        ConnectionSize v{0, 0};
        if (count <= 13)
            v = {252, 252};
        else if (count <= 17)
            v = {336, 336};
        // The index is count - 1, as the assembly looks it up by module count; count 18 matches no
        // branch and keeps 0/0.
        s[count - 1] = v;
    }
    return s;
}

// Connection sizes of the older generation: 1-5 give 70/72,
// 6-9 give 134/136, 10-13 give 198/200, 14-17 give 262/264, 18 gives 0/0.
constexpr std::array<ConnectionSize, kPositions> OlderSizes()
{
    // Each group of up to four more modules adds 64 bytes to both directions. The head counts as a
    // module: head plus six modules is count 7 and gives 134/136.
    std::array<ConnectionSize, kPositions> s{};
    for (std::size_t count = 1; count <= kPositions; ++count) {
        ConnectionSize v{0, 0};
        if (count <= 5)
            v = {70, 72};
        else if (count <= 9)
            v = {134, 136};
        else if (count <= 13)
            v = {198, 200};
        else if (count <= 17)
            v = {262, 264};
        s[count - 1] = v;
    }
    return s;
}

// The row is the module count minus 1, and so the number of modules behind the head. Rows 1-12
// therefore name the first group and rows 13-16 both groups; a lone head and the full 18 get no
// text.
std::array<const char*, kPositions> NewerTexts()
{
    std::array<const char*, kPositions> t{};
    for (std::size_t row = 0; row < kPositions; ++row) {
        if (row == 0 || row == 17)
            t[row] = "";
        else if (row <= 12)
            t[row] = " EO_GRT 1-12\r\n";
        else
            t[row] = " EO_GRT 1-12\r\n EO GRT 13-16\r\n";
    }
    return t;
}

// The borders match OlderSizes: row 4 is count 5, the last one with 70/72. Both functions must
// change together, or the text would not fit the sizes.
std::array<const char*, kPositions> OlderTexts()
{
    std::array<const char*, kPositions> t{};
    for (std::size_t row = 0; row < kPositions; ++row) {
        if (row == 0 || row == 17)
            t[row] = "";
        else if (row <= 4)
            t[row] = " EO 4GRT WRITE-OUT READ-IN\r\n";
        else if (row <= 8)
            t[row] = " EO 8GRT WRITE-OUT READ-IN\r\n";
        else if (row <= 12)
            t[row] = " EO 12GRT WRITE-OUT READ-IN\r\n";
        else
            t[row] = " EO 16GRT WRITE-OUT READ-IN\r\n";
    }
    return t;
}

// The I/O modules of the bundled hardware catalogue, sized by their process
// data; the same in both generations.
constexpr std::array<ModuleRow, 7> kCatalogueModules{{
    {"AI8H", "AI8H", 18, 0, 18},
    {"AI4H", "AI4H", 10, 0, 10},
    {"AO4H", "AO4H", 2, 10, 12},
    {"DI16", "DI16", 4, 0, 4},
    {"DI16C", "DI16C", 18, 0, 18},
    {"DO8", "DO8", 2, 2, 4},
    {"TI4", "TI4", 10, 0, 10},
}};
// 8 + 7 + 1 = 16. A catalogue row added without raising kModuleRows stops the build here; a
// kModuleRows set too high would leave rows with null names, which AddModules compares with the
// tokens.
static_assert(kModuleRows == 8 + kCatalogueModules.size() + 1);

// The module table: the head and the classic module types of a generation,
// the catalogue's modules, and "NUL" (an empty slot) last.
constexpr std::array<ModuleRow, kModuleRows> WithCatalogueModules(const std::array<ModuleRow, 8>& classic)
{
    // The order fixes the row numbers that AddModules stores in the position list: 0-7 classic,
    // 8-14 catalogue, 15 "NUL". Row 0 must stay the head, because ReadDtmExportCsv takes its name
    // for position 0.
    std::array<ModuleRow, kModuleRows> rows{};
    std::size_t n = 0;
    for (const ModuleRow& r : classic)
        rows[n++] = r;
    for (const ModuleRow& r : kCatalogueModules)
        rows[n++] = r;
    rows[n] = {"NUL", "NUL", 0, 0, 0};
    return rows;
}

// The three numbers behind the part sizes are zero-based indexes into that list. Entries 6 to 15
// add up to 2+1+1+66+2+12+33+3+33+3 = 156, and entry 16 is 132. Inserting a part size means moving
// these indexes as well.
const Generation kNewer{
    "ZV7PL5X",
    WithCatalogueModules({{
        {"ZV7+", "CPU", 44, 4, 48},
        {"VQA", "VQA", 48, 0, 48},
        {"VQB", "VQB", 32, 16, 48},
        {"VQC", "VQC", 152, 16, 168},
        {"VQD", "VQD", 12, 4, 16},
        {"VQE", "VQE", 0, 4, 4},
        {"VQDE", "VQDE", 36, 4, 40},
        {"VQF", "VQF", 16, 0, 16},
    }}),
    NewerSizes(),
    NewerTexts(),
    {1, 5, 2, 2, 2, 120, 2, 1, 1, 66, 2, 12, 33, 3, 33, 3, 132, 0},
    6,
    15,
    16,
    636,
    "ZV7PRung.L5X",
    " ZV7PL5X V1.0 RC1 (Build 200526)\r\n",
    "ZV7+",
    " Usage: zv7pl5x /M \"Modules\" [/N \"Name\"] [/C \"name.csv\"] [/P \"Path\"] [/L] [/D]\r\n",
    " /D: Show Debug Messages\r\n",
    " ZV7PL5X /M \"ZV7+ VQA VQD VQE VQDE\" /P \"C:\\Tmp\\ZV7PRung.l5x\"\r\n",
    "\r\nSLOT MODULE ID Description\r\n  0    ZV7     4180\r\n",
    {"ZV7P", "EXT_HART_CH", "EXT_HART"},
    "P_I",
    "P_O",
    "UDT_ZV7P_A",
    "P_",
    "P_I",
    "P_O",
    true,
    "UDT_ZV7P_",
};

// Several classic modules have other sizes here than in the newer table, for instance VQC with 48
// input bytes instead of 152, so rows cannot be copied across. In each row the total must remain
// input + output, since AddModules sums the three columns separately.
const Generation kOlder{
    "ZV7L5X",
    WithCatalogueModules({{
        {"ZV7", "CPU", 44, 4, 48},
        {"VQA", "VQA", 48, 0, 48},
        {"VQB", "VQB", 36, 16, 52},
        {"VQC", "VQC", 48, 16, 64},
        {"VQD", "VQD", 12, 4, 16},
        {"VQE", "VQE", 4, 4, 8},
        {"VQDE", "VQDE", 28, 4, 32},
        {"VQF", "VQF", 16, 0, 16},
    }}),
    OlderSizes(),
    OlderTexts(),
    {1, 5, 2, 2, 2, 120, 36, 18, 2, 1, 1, 2, 12, 132},
    // The older generation keeps entries 7-12 (36 bytes) after the MOD_List data,
    // although its fixed part counts entry 6 too: projects made by the older
    // tool rely on that layout, so it stays.
    7,
    12,
    13,
    552,
    "ZV7Rung.L5X",
    " ZV7L5X V2.1 RC1 (Build 200526)\r\n",
    "ZV7",
    " Usage: zv7l5x /M \"Modules\" [/N \"Name\"] [/C \"name.csv\"] [/P \"Path\"] [/L] [/D]\r\n",
    " /D: Show Debug Messages\r\n\r\n",
    " ZV7L5X /M \"ZV7 VQA VQD VQE VQDE\" /P \"C:\\Tmp\\ZV7Rung.l5x\"\r\n",
    "\r\nSLOT MODULE ID Description\r\n  0    ZV7     4170\r\n",
    {"ZV7"},
    "_I",
    "_O",
    "UDT_ZV7_A",
    "_",
    "_I",
    "_O",
    false,
    "UDT_ZV7_",
};

}  // namespace

// The reference is to an object that lives until the program ends. It is built during start-up
// because of its vectors, so initialisers of static objects in other files should not rely on it.
const Generation& NewerGeneration()
{
    return kNewer;
}
const Generation& OlderGeneration()
{
    return kOlder;
}

std::string BannerText(const Generation& g)
{
    std::string s = "\r\n";
    s += g.bannerVersionLine;
    s += " Program to create Studio 5000 Logix Designer L5X-Files for ";
    s += kMaker;
    s += " ";
    s += g.stationFamily;
    s += "\r\n";
    s += " Copyright (C) 2020 by ";
    s += kMaker;
    s += "\r\n";
    s += " ";
    s += kMaker;
    s += " remote I/O systems\r\n";
    s += "\r\n";
    return s;
}

std::string UsageText(const Generation& g)
{
    std::string s = "\r\n";
    s += g.usageLine2;
    s += " /M: List of Modules\r\n";
    s += " /N: Name in Logix Designer's I/O Configuration\r\n";
    s += " /C: Path and Filename for DTM Export CSV file (255 Char max.)\r\n";
    s += " /P: Path and Filename for L5X import file (255 Char max.)\r\n";
    s += " /L: Create a Log-File\r\n";
    s += g.usageLine8;
    s += " Example:\r\n";
    s += g.usageExample;
    s += "\r\n";
    s += " Supported Modules:\r\n";
    // The list comes from the same rows that AddModules matches against, so a new module shows up
    // without a change here. The head and "NUL" are listed too, as both are valid names for /M.
    for (const ModuleRow& r : g.rows) {
        s += "  ";
        s += r.shown;
        s += "\r\n";
    }
    s += "\r\n";
    return s;
}

}  // namespace zv7::l5x
