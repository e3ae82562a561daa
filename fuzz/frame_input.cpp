// The frame's outside input: project files, scripts and the DTMs' compare
// results. Every input goes to the project reader, to the script reader with
// its command checks and to the compare reader; they answer and keep their
// limits, and a project that reads is written and reads again with the same
// nodes.
#include <cstdint>
#include <string>
#include <vector>

#include "frame/CFrameCommand.h"
#include "frame/core/CProjectFile.h"
#include "frame/core/FrameDocuments.h"
#include "frame/core/FrameScriptReader.h"
#include "fuzz/support/FuzzSupport.h"

using namespace zv7::frame;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(zv7fuzz::Text(data, size));
    Project project;
    std::string error;
    if (CProjectFile::Parse(input, project, error)) {
        ZV7_FUZZ_CHECK(project.nodes.size() <= CProjectFile::kMaxNodes);
        for (const ProjectNode& node : project.nodes) {
            std::string why;
            ZV7_FUZZ_CHECK(CProjectFile::CheckTag(node.tag, why));
            ZV7_FUZZ_CHECK(node.stream.size() <= CProjectFile::kMaxStreamBytes);
        }
        Project again;
        ZV7_FUZZ_CHECK(CProjectFile::Parse(CProjectFile::Serialize(project), again, error));
        ZV7_FUZZ_CHECK(again.nodes.size() == project.nodes.size());
    } else {
        ZV7_FUZZ_CHECK(!error.empty());
    }
    std::vector<ScriptLine> lines;
    if (ReadScriptLines(input, lines, error)) {
        for (const ScriptLine& line : lines) {
            FrameCommand command;
            std::string why;
            ZV7_FUZZ_CHECK(ParseFrameCommand(line.words, true, command, why) || !why.empty());
        }
    } else {
        ZV7_FUZZ_CHECK(!error.empty());
    }
    if (const auto answer = ReadOnlineCompare(zv7fuzz::Latin1(data, size)))
        ZV7_FUZZ_CHECK(((answer->flag == L"equal" || answer->flag == L"notEqual") && answer->error.empty()) ||
                       answer->flag == L"communicationError");
    return 0;
}
