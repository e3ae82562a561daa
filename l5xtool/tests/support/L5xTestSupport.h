// Helpers of the import tool's tests: temporary working folders with the
// fixture templates, in-process runs and runs of the built programs.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "l5xtool/Tables.h"

namespace zv7::l5x::test {

std::filesystem::path SourceDir();  // l5xtool/
std::filesystem::path TestData();  // l5xtool/testdata/
std::filesystem::path SlotList(const std::string& name);  // testdata/slotlists/<name>
std::filesystem::path ExpectedFile(const std::string& name);  // testdata/expected/<name>
std::string ProgramPath(const Generation& g);  // the built program

// A temporary folder, removed with its contents at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Copies testdata/xml/<program>/ to <dir>/xml/.
void CopyTemplates(const Generation& g, const std::filesystem::path& dir);

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& bytes);

struct RunOutput {
    int code = -1;
    std::string console;
};

// Runs the tool in-process with `dir` as its working folder.
RunOutput RunInProcess(const Generation& g, const std::vector<std::string>& args, const std::filesystem::path& dir);

// Runs the built program in `dir` (its standard output is the console).
// `shellSetup`, shell commands run first in the same shell (limits, traps),
// each ended by ";".
RunOutput RunProgram(const Generation& g, const std::vector<std::string>& args, const std::filesystem::path& dir,
                     const std::string& shellSetup = {});

// True when xmllint --noout accepts the file.
bool WellFormedXml(const std::filesystem::path& file, std::string* messages = nullptr);

}  // namespace zv7::l5x::test
