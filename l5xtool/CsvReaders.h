// The two semicolon-separated input files of the import tool:
// the module catalogue devices.csv and the slot list ZV7_DTM.CSV of the
// central-module DTM. The parsers work on the file's bytes so
// that tests and the fuzz target can call them without files; nothing here
// has a fixed-size buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zv7::l5x {

// Sanity limits for outside input: a longer line or a larger file is
// reported as an error instead of being read.
constexpr std::size_t kMaxLineLength = 1024;
constexpr std::size_t kMaxCsvFileSize = 1024 * 1024;

struct CatalogueEntry {
    std::uint16_t field1 = 0;
    std::string description;
    std::uint16_t moduleId = 0;
    std::uint16_t field4 = 0, field5 = 0, field6 = 0;
    std::int32_t field7 = 0;
    std::string code;  // module type code: becomes a module token
};

struct SlotRecord {
    std::uint16_t slot = 0;
    std::string moduleType;
    std::uint16_t moduleId = 0;
    std::uint16_t dataType = 0;
    std::uint16_t hart = 0;
    std::uint16_t extendedHart = 0;
};

// Why a file's bytes are not usable as text, or (MalformedLine) as a slot
// list.
enum class TextProblem {
    None,
    Empty,
    Binary,
    LineTooLong,
    TooLarge,
    MalformedLine
};

struct CatalogueParse {
    TextProblem problem = TextProblem::None;
    std::size_t problemLine = 0;  // 1-based, for LineTooLong
    std::vector<CatalogueEntry> entries;  // at most 99
    std::vector<std::string> warnings;  // complete message lines
};

struct SlotListParse {
    TextProblem problem = TextProblem::None;
    std::size_t problemLine = 0;  // 1-based, for LineTooLong and MalformedLine
    std::vector<SlotRecord> records;  // slot numbers 1..16 only, file order
    std::vector<std::uint16_t> emptySlots;  // "%i;;;;;" lines
    std::vector<std::string> warnings;
};

// Checks the bytes as a text file: not empty, no NUL or other control
// characters than tab, CR and LF, no line over kMaxLineLength characters.
TextProblem CheckText(std::string_view bytes, std::size_t* line);

// devices.csv: header line skipped, then "%hu;%[^;];%hu;%hu;%hu;%hu;%d;%s"
// per line; reading stops at the first line without the eight fields and
// after 99 entries. `name` is the file name used in warnings.
CatalogueParse ParseCatalogue(std::string_view bytes, const std::string& name);

// ZV7_DTM.CSV: header line skipped, then at most 16 lines, each a slot
// record "%hu;%[^;];%hu;%hu;%hu;%hu" or an empty slot "%i;;;;;"; slot
// numbers outside 1..16 are ignored with a warning. Any other line makes
// the whole list unusable (MalformedLine, naming the line): a station
// without the modules behind it must not be written.
SlotListParse ParseSlotList(std::string_view bytes, const std::string& name);

// How reading a whole file ended.
enum class FileRead {
    Done,
    Missing,  // not there, or it cannot be opened
    NotRegular,  // a folder, pipe, device or socket: never opened
    TooLarge,  // more than the limit; nothing is kept
    Failed,  // opened, but reading it failed
};

// Reads a whole regular file of at most `limit` bytes.
FileRead ReadWholeFile(const std::filesystem::path& path, std::size_t limit, std::string& content);

}  // namespace zv7::l5x
