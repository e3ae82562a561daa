// The import tool's state, console and log output, command line, input
// files and run.
// The program (main.cpp) calls Run with the table set chosen at build time;
// tests call Run or the single steps in-process.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "l5xtool/CsvReaders.h"
#include "l5xtool/Tables.h"
#include "platform/win/Files.h"

namespace zv7::l5x {

// Limits of the command line (longer values are errors).
constexpr std::size_t kMaxNameLength = 43;
constexpr std::size_t kMaxPathLength = 255;
constexpr std::size_t kMaxTokenLength = 6;

using Sink = std::function<void(std::string_view)>;

// Console and log output. Every message goes to the sink (the console) and,
// while the log is open, the same bytes to the log file (CR LF line ends as
// in the messages). The banner is printed once, before the first error text.
class Printer {
public:
    Printer(const Generation& generation, Sink sink);
    ~Printer();
    Printer(const Printer&) = delete;
    Printer& operator=(const Printer&) = delete;

    void Print(std::string_view text);
    void Progress(std::string_view text);  // only when the quiet flag is clear
    void Error(std::string_view text);  // banner (once), text; marks failure
    void Usage();  // the usage text

    bool OpenLog(const std::filesystem::path& path);
    void CloseLog();
    bool LogOpen() const { return log_.IsOpen(); }

    bool quiet = true;
    bool failed = false;

private:
    const Generation& generation_;
    Sink sink_;
    zv7::win::COutputFile log_;
    bool bannerShown_ = false;
};

struct ToolState {
    explicit ToolState(const Generation& g, std::filesystem::path workDir = {});

    const Generation& gen;
    std::filesystem::path workDir;  // relative paths are taken below it; empty: the process's

    std::array<std::string, kPositions> tokens;  // empty = no token
    std::size_t tokenCount = 0;  // tokens given by /M
    std::uint16_t count = 0;  // the module count
    std::array<std::uint16_t, kPositions + 1> positions{};  // module-table rows
    std::uint16_t sumInput = 0, sumOutput = 0, sumTotal = 0, sumOutputListed = 0;

    std::string name = "ZV7_1";
    std::string outputPath;
    std::string logPath;
    std::string slotListPath;
    std::string cataloguePath;
    std::string templateDir = "./xml/";
    bool slotListGiven = false;  // /C was given

    std::vector<CatalogueEntry> catalogue;

    std::filesystem::path Resolve(const std::string& path) const;
};

// Path helpers: "\" is taken as "/"; the extension of the file-name part
// (from its last dot, a leading dot excepted) is replaced or appended.
std::string NormalizePath(std::string_view path);
std::string ReplaceExtension(std::string_view path, std::string_view extension);
bool IsValidName(std::string_view name);

enum class ParseResult {
    Ok,
    CommandLineError,
    InvalidName
};

// Reads the command line into the state; opens the log for /L.
// Prints nothing except what /L's failure needs; the caller reports errors.
ParseResult ParseCommandLine(ToolState& state, Printer& printer, const std::vector<std::string>& args);

// Both return false when the file could not be used; a missing
// default slot list while /M gave modules is no error (the /M modules stay).
bool ReadDevicesCsv(ToolState& state, Printer& printer);
bool ReadDtmExportCsv(ToolState& state, Printer& printer);

// The module check and the sums (steps 5-6): false after the
// error text and usage were printed.
bool AddModules(ToolState& state, Printer& printer);

// The whole run. Returns the exit code (0 success, 1 any error).
// programDir: the folder of the program; when the working folder has no
// template folder, the one beside the program is used, so that the tool
// also runs from a shell in another folder.
int Run(const Generation& generation, const std::vector<std::string>& args, const std::filesystem::path& workDir,
        const Sink& console, const std::filesystem::path& programDir = {});

}  // namespace zv7::l5x
