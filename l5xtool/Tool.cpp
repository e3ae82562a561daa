/*
 * Runs the import from the command line to the exit code. Run passes one ToolState through the
 * steps: ParseCommandLine fills the module tokens and paths, the two CSV readers add the catalogue
 * and may replace the tokens, AddModules turns tokens into table rows and byte sums, and
 * AssembleAndWrite produces the output. The order matters, since the slot list is translated
 * through the catalogue and the sums need the final tokens. Messages go through one Printer, whose
 * `failed` flag collects errors from steps whose return value Run ignores.
 */
#include "l5xtool/Tool.h"

#include <algorithm>
#include <fstream>

#include "l5xtool/Assembly.h"
#include "l5xtool/Format.h"

namespace zv7::l5x {

namespace {

constexpr const char* kCommandLineError = " Error: Commandline Error or missing CSV file.\r\n";

// `line` matters for LineTooLong and MalformedLine only; ReadCsvBytes passes 0 with TooLarge. The
// size named for TooLarge is the CSV limit, so the function fits the two CSV files and not the
// templates.
void ReportTextProblem(Printer& printer, const std::string& path, TextProblem problem, std::size_t line)
{
    switch (problem) {
    case TextProblem::None: break;
    case TextProblem::Empty: printer.Error(" Error: File " + path + " is empty.\r\n"); break;
    case TextProblem::Binary: printer.Error(" Error: File " + path + " is not a text file.\r\n"); break;
    case TextProblem::LineTooLong:
        printer.Error(Format(" Error: Line %zu of file %s is longer than %zu characters.\r\n", line, path.c_str(),
                             kMaxLineLength));
        break;
    case TextProblem::TooLarge:
        printer.Error(Format(" Error: File %s is larger than %zu bytes.\r\n", path.c_str(), kMaxCsvFileSize));
        break;
    case TextProblem::MalformedLine:
        printer.Error(Format(" Error: Line %zu of file %s is no slot line.\r\n", line, path.c_str()));
        break;
    }
}

// Reads one of the two CSV files; prints the error texts except the one of
// a missing file, which only the caller can judge.
bool ReadCsvBytes(const ToolState& state, Printer& printer, const std::string& path, std::string& bytes, bool& missing)
{
    // With a false result, `missing` tells whether a message is still owed: true means nothing was
    // printed yet. A file that opens but fails while reading is treated like a missing one.
    missing = false;
    switch (ReadWholeFile(state.Resolve(path), kMaxCsvFileSize, bytes)) {
    case FileRead::Done: return true;
    case FileRead::Missing:
    case FileRead::Failed: missing = true; return false;
    case FileRead::NotRegular: printer.Error(" Error: File " + path + " is not a regular file.\r\n"); return false;
    case FileRead::TooLarge: ReportTextProblem(printer, path, TextProblem::TooLarge, 0); return false;
    }
    return false;
}

}  // namespace

// ---------------------------------------------------------------- Printer

Printer::Printer(const Generation& generation, Sink sink) : generation_(generation), sink_(std::move(sink)) { }

// Covers the ways out of Run that do not close the log themselves, such as an exception.
Printer::~Printer()
{
    CloseLog();
}

// Console and log receive the same text. The log starts with /L, so text printed before that
// option was handled is not in it.
void Printer::Print(std::string_view text)
{
    if (sink_)
        sink_(text);
    if (log_.IsOpen())
        log_.Write(text);
}

// A quiet run drops the text from the log as well, not just from the console. /D turns quiet off.
void Printer::Progress(std::string_view text)
{
    if (!quiet)
        Print(text);
}

// The banner precedes the first error only. `failed` is never reset here, so an error in one step
// still decides the exit code at the end; warnings go through Print and leave it alone.
void Printer::Error(std::string_view text)
{
    if (!bannerShown_) {
        bannerShown_ = true;
        Print(BannerText(generation_));
    }
    Print(text);
    failed = true;
}

void Printer::Usage()
{
    Print(UsageText(generation_));
}

bool Printer::OpenLog(const std::filesystem::path& path)
{
    // A second /L would otherwise open a log while the first is still open.
    CloseLog();
    // A new log replaces the old one (or a link in its place) and is
    // written as the run goes.
    return log_.Create(path.string());
}

void Printer::CloseLog()
{
    // Also reached with no log open: OpenLog calls this first, and the destructor calls it again
    // after Run has closed the log.
    log_.Close();
}

// ---------------------------------------------------------------- state

ToolState::ToolState(const Generation& g, std::filesystem::path dir) : gen(g), workDir(std::move(dir))
{
    // "./ZV7PRung.L5X" leads to the log "./ZV7PRung.log". templateDir is used as a plain prefix,
    // so it must end with '/'.
    outputPath = std::string("./") + gen.defaultOutputName;
    logPath = ReplaceExtension(outputPath, ".log");
    slotListPath = "./ZV7_DTM.CSV";
    cataloguePath = templateDir + "devices.csv";
}

// With the work folder "/w", "out\a.l5x" becomes "/w/out/a.l5x". Paths are kept unresolved in the
// state so that messages show them as given; file access has to go through here.
std::filesystem::path ToolState::Resolve(const std::string& path) const
{
    std::filesystem::path p(NormalizePath(path));
    if (workDir.empty() || p.is_absolute())
        return p;
    return workDir / p;
}

std::string NormalizePath(std::string_view path)
{
    std::string s(path);
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

// A dot counts only inside the file name and not as its first character. "a.b.L5X" becomes
// "a.b.log", while "./out" and ".hidden" have no extension and get one appended.
std::string ReplaceExtension(std::string_view path, std::string_view extension)
{
    const std::string s = NormalizePath(path);
    const std::size_t slash = s.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = s.rfind('.');
    if (dot != std::string::npos && dot > nameStart)
        return s.substr(0, dot) + std::string(extension);
    return s + std::string(extension);
}

// The ranges are spelled out so that the result does not depend on the locale: "Rack_1" passes,
// "1Rack" and names with accented letters do not. The empty test must come first, as name[0] and
// begin() + 1 need a character.
bool IsValidName(std::string_view name)
{
    if (name.empty())
        return false;
    auto alpha = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    if (!alpha(name[0]))
        return false;
    return std::all_of(name.begin() + 1, name.end(), [&](char c) { return alpha(c) || (c >= '0' && c <= '9'); });
}

// ---------------------------------------------------------------- command line

namespace {

// True when the file lies in the template folder (links and ".." followed).
bool InTemplateFolder(const ToolState& state, const std::string& file)
{
    // A bare file name has no parent path, and equivalent() needs a folder that exists, so "."
    // stands in for it.
    std::filesystem::path folder = state.Resolve(file).parent_path();
    if (folder.empty())
        folder = ".";
    std::error_code ec;
    // equivalent() compares the folders themselves and not their spelling. If either cannot be
    // found the answer is false, so an output folder that does not exist yet is not taken for the
    // template folder.
    return std::filesystem::equivalent(folder, state.Resolve(state.templateDir), ec) && !ec;
}

}  // namespace

ParseResult ParseCommandLine(ToolState& state, Printer& printer, const std::vector<std::string>& args)
{
    // Options take effect in the order given. A repeated /M adds to the tokens, whereas a repeated
    // /N, /C or /P replaces the earlier value. What was stored before an error stays in the state,
    // so the caller must not continue after one.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "/M" || arg == "/N" || arg == "/C" || arg == "/P") {
            if (i + 1 >= args.size())
                return ParseResult::CommandLineError;
            // The next argument is taken as the value whatever it looks like, and the loop does
            // not see it again.
            const std::string& value = args[++i];
            if (arg == "/M") {
                std::size_t names = 0;
                std::size_t pos = 0;
                while (pos < value.size()) {
                    // Runs of blanks separate names like a single one: "ZV7+  VQA " gives two
                    // tokens, and the blank at the end leaves the loop here.
                    const std::size_t start = value.find_first_not_of(' ', pos);
                    if (start == std::string::npos)
                        break;
                    std::size_t end = value.find(' ', start);
                    if (end == std::string::npos)
                        end = value.size();
                    // Tested before the store below, which would otherwise write past the 18
                    // positions; the nineteenth name ends in an error.
                    if (state.tokenCount == kPositions)
                        return ParseResult::CommandLineError;
                    state.tokens[state.tokenCount++] = value.substr(start, end - start);
                    ++names;
                    pos = end;
                }
                if (names == 0)
                    return ParseResult::CommandLineError;
            } else if (arg == "/N") {
                if (value.size() > kMaxNameLength)
                    return ParseResult::CommandLineError;
                // Stored before the check because Run prints state.name in its message about an
                // invalid name.
                state.name = value;
                if (!IsValidName(value))
                    return ParseResult::InvalidName;
            } else {
                // The empty case must be refused here, as output.back() below needs a character.
                if (value.empty() || value.size() > kMaxPathLength)
                    return ParseResult::CommandLineError;
                if (arg == "/C") {
                    state.slotListPath = NormalizePath(value);
                    state.slotListGiven = true;
                } else {
                    // The folder test uses the ".l5x" name because the output is written under
                    // that extension whatever the user typed. The log lies in the same folder, so
                    // one test covers both files.
                    const std::string output = NormalizePath(value);
                    // A folder is no output file, and the templates are never
                    // overwritten by an output or its log.
                    if (output.back() == '/' || InTemplateFolder(state, ReplaceExtension(output, ".l5x")))
                        return ParseResult::CommandLineError;
                    state.outputPath = output;
                    // The log name follows the output name, but a log that /L has already opened
                    // keeps its file. /P therefore has to stand before /L to name the log.
                    state.logPath = ReplaceExtension(state.outputPath, ".log");
                }
            }
        } else if (arg == "/L") {
            if (!printer.OpenLog(state.Resolve(state.logPath))) {
                printer.Error(" Error: Could not create LogFile " + state.logPath + "\r\n");
                return ParseResult::CommandLineError;
            }
        } else if (arg == "/D") {
            printer.quiet = false;
        } else {
            return ParseResult::CommandLineError;
        }
    }
    // At most 18, so the cast loses nothing. This is the count for /M alone; ReadDtmExportCsv
    // replaces it when a slot list is read.
    state.count = static_cast<std::uint16_t>(state.tokenCount);
    return ParseResult::Ok;
}

// ---------------------------------------------------------------- input files

bool ReadDevicesCsv(ToolState& state, Printer& printer)
{
    const std::string& path = state.cataloguePath;
    printer.Progress(" Reading File " + path + " ...\r\n");
    std::string bytes;
    bool missing = false;
    if (!ReadCsvBytes(state, printer, path, bytes, missing)) {
        // ReadCsvBytes has already printed the other failures, so a message here for those would
        // be a second one.
        if (missing)
            printer.Error(" Error: Failed to access file " + path + ".\r\n");
        return false;
    }
    CatalogueParse parsed = ParseCatalogue(bytes, path);
    if (parsed.problem != TextProblem::None) {
        ReportTextProblem(printer, path, parsed.problem, parsed.problemLine);
        return false;
    }
    // Warnings are shown even in a quiet run and do not make it fail.
    for (const std::string& w : parsed.warnings)
        printer.Print(w);
    printer.Progress("\r\n ID Description\r\n");
    for (const CatalogueEntry& e : parsed.entries)
        printer.Progress(Format("%3d ", e.moduleId) + e.description + "\r\n");
    // Moved last, as the loop above still prints the entries. After a failure the state's
    // catalogue is left as it was.
    state.catalogue = std::move(parsed.entries);
    return true;
}

// A false result does not always mean an error: with /M, without /C and with no file there, only
// the info text is printed, `failed` stays unset and Run goes on with the /M modules.
bool ReadDtmExportCsv(ToolState& state, Printer& printer)
{
    const std::string& path = state.slotListPath;
    printer.Progress(" Reading File " + path + " ...\r\n");
    std::string bytes;
    bool missing = false;
    if (!ReadCsvBytes(state, printer, path, bytes, missing)) {
        if (missing) {
            if (!state.slotListGiven && state.tokenCount > 0) {
                // Used by hand with /M and without a slot list: the /M modules stay.
                printer.Progress(" Info: File " + path + " not found, the modules of /M are used.\r\n");
            } else {
                printer.Error(" Error: Failed to access file " + path + ".\r\n");
            }
        }
        return false;
    }
    SlotListParse parsed = ParseSlotList(bytes, path);
    if (parsed.problem != TextProblem::None) {
        ReportTextProblem(printer, path, parsed.problem, parsed.problemLine);
        return false;
    }
    for (const std::string& w : parsed.warnings)
        printer.Print(w);

    // The state is changed from here on only, so the returns above leave the /M tokens intact. A
    // usable slot list then overwrites positions 0 to 16, including names given with /M.
    state.tokens[0] = state.gen.rows[0].shown;
    printer.Progress(state.gen.slotListHead);
    // Starting from the number of /M tokens means that the list can raise the count but not lower
    // it.
    std::size_t count = state.tokenCount;
    for (std::uint16_t slot = 1; slot <= kSlots; ++slot) {
        // Slots without a record keep this name, which is a real table row of size 0. That is why
        // the parser's emptySlots need no treatment here.
        state.tokens[slot] = "NUL";
        // Looked up by slot number, so the lines of the file may be in any order; with duplicates
        // the first one wins.
        auto record = std::find_if(parsed.records.begin(), parsed.records.end(),
                                   [&](const SlotRecord& r) { return r.slot == slot; });
        if (record == parsed.records.end())
            continue;
        auto entry = std::find_if(state.catalogue.begin(), state.catalogue.end(),
                                  [&](const CatalogueEntry& e) { return e.moduleId == record->moduleId; });
        if (entry != state.catalogue.end()) {
            state.tokens[slot] = entry->code;
            printer.Progress(Format(" %2d   %4s %3d ", slot, entry->code.c_str(), record->moduleId) +
                             record->moduleType + "\r\n");
        }
        // Stands outside the catalogue test, so a slot whose module ID is not in the catalogue
        // still counts and stays "NUL".
        count = std::max<std::size_t>(count, slot);
    }
    // The head; the module count never exceeds the 18 positions.
    count = std::min<std::size_t>(count + 1, kPositions);
    state.count = static_cast<std::uint16_t>(count);
    return true;
}

// ---------------------------------------------------------------- run

bool AddModules(ToolState& state, Printer& printer)
{
    const Generation& g = state.gen;
    // Marks the unused positions as the end of the list. Position 0 is left out because the loop
    // below sets it: Run has made sure that the count is at least 1.
    std::fill(state.positions.begin() + 1, state.positions.end(), kEndOfList);
    state.sumInput = state.sumOutput = state.sumTotal = 0;
    for (std::size_t n = 0; n < state.count; ++n) {
        const std::string& token = state.tokens[n];
        std::size_t row = 0;
        // The comparison is exact, including upper and lower case. The row found is the index that
        // the position list and the assembly use.
        while (row < kModuleRows && token != g.rows[row].shown)
            ++row;
        if (row == kModuleRows) {
            printer.Error(Format(" Error: Module-Parameter No. %zu (%s) ist invalid\r\n", n + 1, token.c_str()));
            printer.Usage();
            return false;
        }
        // The 16-bit sums have ample room: 18 times the largest row total of 168 is 3024, and with
        // the fixed 636 bytes 3660.
        state.sumInput = static_cast<std::uint16_t>(state.sumInput + g.rows[row].input);
        state.sumOutput = static_cast<std::uint16_t>(state.sumOutput + g.rows[row].output);
        state.sumTotal = static_cast<std::uint16_t>(state.sumTotal + g.rows[row].total);
        state.positions[n] = static_cast<std::uint16_t>(row);
    }
    // The tokens behind the module count reach the CFG array too;
    // each of them is checked as well.
    for (std::size_t n = state.count; n < kPositions; ++n) {
        const std::string& token = state.tokens[n];
        // Positions that neither /M nor the slot list filled are empty and pass; the "NUL" of
        // unused slots matches the last table row.
        if (token.empty())
            continue;
        if (std::none_of(g.rows.begin(), g.rows.end(), [&](const ModuleRow& r) { return token == r.shown; })) {
            printer.Error(Format(" Error: Module-Parameter No. %zu (%s) ist invalid\r\n", n + 1, token.c_str()));
            printer.Usage();
            return false;
        }
    }
    // Added once, after the modules: a newer head with one VQA gives 48 + 48 + 636 = 732. The sums
    // are reset at the top, so a second call would not add up twice.
    state.sumTotal = static_cast<std::uint16_t>(state.sumTotal + g.fixedTagBytes);
    return true;
}

namespace {

void PrintPositionList(ToolState& state, Printer& printer)
{
    printer.Print("\r\nSLOT    MODULE\r\n");
    // Besides printing, this fills sumOutputListed in the state, so the call cannot be dropped as
    // mere output.
    state.sumOutputListed = 0;
    // Two conditions end the list, since a completely filled one may have no end mark. Values
    // below kEndOfList are row numbers set by AddModules.
    for (std::size_t n = 0; n < state.positions.size() && state.positions[n] < kEndOfList; ++n) {
        const ModuleRow& row = state.gen.rows[state.positions[n]];
        // Names are cut to 7 characters and set right-aligned in 8 columns.
        printer.Print(Format(" %2zu: %8.7s\r\n", n, row.shown));
        state.sumOutputListed = static_cast<std::uint16_t>(state.sumOutputListed + row.output);
    }
    printer.Print("\r\n");
}

bool FileReadable(const std::filesystem::path& path)
{
    // Only a regular file is opened: a pipe would block here for ever.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return false;
    std::ifstream in(path, std::ios::binary);
    return static_cast<bool>(in);
}

}  // namespace

// Returns 0 when the output was written and no error was printed, otherwise 1.
int Run(const Generation& generation, const std::vector<std::string>& args, const std::filesystem::path& workDir,
        const Sink& console, const std::filesystem::path& programDir)
{
    ToolState state(generation, workDir);
    std::error_code ec;
    if (!programDir.empty() && !std::filesystem::is_directory(state.Resolve(state.templateDir), ec)) {
        // The template folder in the work folder has priority; the one beside the program is the
        // fallback. The catalogue path was derived from the old folder and must be set again with
        // it. This has to happen before the command line is parsed, because the /P check compares
        // with templateDir.
        state.templateDir = (programDir / "xml").string() + "/";
        state.cataloguePath = state.templateDir + "devices.csv";
    }
    Printer printer(generation, console);

    // Step 2: no slot list in the working folder and fewer than two arguments.
    if (args.size() < 2 && !FileReadable(state.Resolve("./ZV7_DTM.CSV"))) {
        printer.Error(kCommandLineError);
        printer.Usage();
        return 1;
    }

    // Step 3: the command line.
    switch (ParseCommandLine(state, printer, args)) {
    case ParseResult::Ok: break;
    case ParseResult::CommandLineError:
        printer.Error(kCommandLineError);
        printer.Usage();
        printer.CloseLog();
        return 1;
    case ParseResult::InvalidName:
        // No length problem can reach this message: names over the limit were refused as a command
        // line error.
        printer.Error(" Error: Invalid Name " + state.name + "\r\n");
        printer.Usage();
        printer.CloseLog();
        return 1;
    }

    // Step 4: the input files; both are read, then a failure ends the run.
    ReadDevicesCsv(state, printer);
    // Both results are ignored on purpose of the flow: errors show up in printer.failed, and a
    // false from the optional slot list may be harmless. The catalogue must be read first, as the
    // slot list looks its module IDs up in it.
    ReadDtmExportCsv(state, printer);
    // Tested before `failed`, so a run with no modules from either source also shows the usage,
    // even when a reader has already printed its own error.
    if (state.count == 0) {
        printer.Error(kCommandLineError);
        printer.Usage();
        printer.CloseLog();
        return 1;
    }
    // Catches an unusable catalogue or slot list although /M supplied modules; a list named with
    // /C that is missing ends the run here too.
    if (printer.failed) {
        printer.CloseLog();
        return 1;
    }

    // Step 5-7: module check, sums, position list.
    if (!AddModules(state, printer)) {
        printer.CloseLog();
        return 1;
    }
    PrintPositionList(state, printer);

    // Step 8-11: assembly, replacement, report, output.
    const bool written = AssembleAndWrite(state, printer);
    printer.CloseLog();
    // An error printed during assembly gives exit code 1 even if the step itself reported success.
    return written && !printer.failed ? 0 : 1;
}

}  // namespace zv7::l5x
