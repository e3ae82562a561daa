/*
 * Finds the fixtures, manages scratch folders and file bytes, and runs the import tool for the
 * tests. RunInProcess calls the tool's Run directly, while RunProgram builds a quoted command line
 * and hands it to Shell, which collects standard output and the exit status. Both answer a
 * RunOutput, so tests can check either way of running alike.
 */
#include "l5xtool/tests/support/L5xTestSupport.h"

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "l5xtool/Tool.h"

namespace zv7::l5x::test {

namespace fs = std::filesystem;

fs::path SourceDir()
{
    return fs::path(ZV7_L5X_SOURCE_DIR);
}
fs::path TestData()
{
    return SourceDir() / "testdata";
}
fs::path SlotList(const std::string& name)
{
    return TestData() / "slotlists" / name;
}
fs::path ExpectedFile(const std::string& name)
{
    return TestData() / "expected" / name;
}

std::string ProgramPath(const Generation& g)
{
    // Generations are told apart by address, so g must be the object that OlderGeneration()
    // returns; a copy of it would select the newer program.
    return &g == &OlderGeneration() ? ZV7L5X_PROGRAM : ZV7PL5X_PROGRAM;
}

TempDir::TempDir()
{
    // The process ID separates test programs running at the same time, and the atomic counter
    // separates folders within one process.
    static std::atomic<int> counter{0};
    const fs::path base = fs::temp_directory_path();
    for (int attempt = 0; attempt < 1000; ++attempt) {
        fs::path p = base / ("zv7l5x-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::error_code ec;
        // create_directory answers false for a folder that already exists, so a leftover one is
        // skipped and the next number tried.
        if (fs::create_directory(p, ec)) {
            path_ = p;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir()
{
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

void CopyTemplates(const Generation& g, const fs::path& dir)
{
    // dir itself must already exist; the copy creates only the xml folder and what is below it.
    fs::copy(TestData() / "xml" / g.program, dir / "xml", fs::copy_options::recursive);
}

std::string ReadFile(const fs::path& path)
{
    // Binary mode keeps CRLF and LF as they are in the file, which byte-exact comparisons need.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

RunOutput RunInProcess(const Generation& g, const std::vector<std::string>& args, const fs::path& dir)
{
    RunOutput out;
    out.code = Run(g, args, dir, [&](std::string_view text) { out.console.append(text); });
    return out;
}

namespace {

// Makes one shell word of any text. A single quote cannot stand inside single quotes, so it closes
// them, adds an escaped quote and opens them again: it's becomes 'it'\''s'.
std::string Quote(const std::string& s)
{
    std::string q = "'";
    for (char c : s) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

RunOutput Shell(const std::string& command)
{
    RunOutput out;
    std::FILE* p = ::popen(command.c_str(), "r");
    if (!p)
        throw std::runtime_error("popen failed");
    char buffer[4096];
    std::size_t got;
    // Reads to the end of the output before pclose, so the command is not cut off while still
    // writing.
    while ((got = std::fread(buffer, 1, sizeof buffer, p)) > 0)
        out.console.append(buffer, got);
    const int status = ::pclose(p);
    // A shell ended by a signal has no exit code and gives -1.
    out.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

}  // namespace

RunOutput RunProgram(const Generation& g, const std::vector<std::string>& args, const fs::path& dir,
                     const std::string& shellSetup)
{
    // The braces group the commands without a subshell, so limits and traps from shellSetup apply
    // to the shell that starts the program. When cd fails, && skips the whole group.
    std::string command = "cd " + Quote(dir.string()) + " && { " + shellSetup + " " + Quote(ProgramPath(g));
    for (const std::string& a : args)
        command += " " + Quote(a);
    return Shell(command + "; }");
}

bool WellFormedXml(const fs::path& file, std::string* messages)
{
    // Shell captures standard output only, so xmllint's messages are redirected into it. A missing
    // xmllint also gives a nonzero code and thus false.
    RunOutput r = Shell("xmllint --noout " + Quote(file.string()) + " 2>&1");
    if (messages)
        *messages = r.console;
    return r.code == 0;
}

}  // namespace zv7::l5x::test
