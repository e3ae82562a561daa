// Fuzz target of the frame's outside input: project files and scripts. A
// fixed seed and a bounded number of inputs (argument 1, default 20000),
// made from valid seeds by mutation (flipped bytes, truncation, spliced
// pieces, binary blocks). Each input goes to the project reader and to the
// script reader with its command checks; they must answer and keep their
// limits, never crash.
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "frame/CFrameCommand.h"
#include "frame/core/CProjectFile.h"
#include "frame/core/FrameScriptReader.h"

using namespace zv7::frame;

namespace {

const std::vector<std::string> kSeeds = {
    R"({"format":"zv7frame-project","version":1,"channel":{"address":"127.0.0.1","sbPort":50000,"hartPort":50001,"orderNumber":""},"nodes":[{"tag":"GW1","progId":"ZV7Test.FrameDtm","deviceType":1,"parent":"","channel":0,"channelPath":"","stream":"WlY3VEVTVERUTSAxCg=="},{"tag":"DEV1","progId":"ZV7Test.FrameDtm","deviceType":2,"parent":"GW1","channel":2,"channelPath":"GW1/Port 2","stream":"AAEC"}]})",
    "create ZV7Test.FrameDtm GW1 --type 1\n"
    "create ZV7Test.FrameDtm DEV1 --type 2 --parent GW1 --channel \"Port 2\"\n"
    "invoke DEV1 1 # a change\nconnect\nexpect SetCommunication GW1 channel=null\n"
    "wait OnPreparedToRelease GW1 5\nexpect-none Warning\nrefuse SaveRequest\nsleep 10\n",
};

// Applies one to four random edits in a row, each working on the result of the one before. The
// size is read afresh for each edit, so positions stay in range however much the string shrank or
// grew.
std::string Mutate(std::string s, std::mt19937& rng)
{
    // Yields 0 to n - 1, and 0 for n == 0, which keeps the modulo from dividing by zero. Callers
    // pass size() + 1 where the end is a valid position and size() where an existing byte is
    // needed.
    auto pick = [&](std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(rng() % n); };
    const int rounds = 1 + static_cast<int>(rng() % 4);
    for (int i = 0; i < rounds; ++i) {
        switch (rng() % 6) {
        case 0:
            if (!s.empty()) s[pick(s.size())] = static_cast<char>(rng());
            break;
        case 1:
            // Can cut down to nothing, so the following rounds must cope with an empty string.
            s.resize(pick(s.size() + 1));
            break;
        case 2: {
            const std::string& other = kSeeds[pick(kSeeds.size())];
            const std::size_t from = pick(other.size() + 1);
            // A start equal to other.size() is allowed and splices in nothing; substr would throw
            // for one beyond it.
            s.insert(pick(s.size() + 1), other.substr(from, pick(64)));
            break;
        }
        case 3:
            for (int k = 0, n = static_cast<int>(pick(16)); k < n; ++k)
                s.insert(s.begin() + static_cast<long>(pick(s.size() + 1)), static_cast<char>(rng() % 32));
            break;
        case 4:
            if (!s.empty()) s.erase(pick(s.size()), pick(16));
            break;
        default:
            // Inserts zero to seven copies of one character that has a meaning in JSON or in a
            // script.
            s.insert(pick(s.size() + 1), std::string(pick(8), "\"{}[]=#\\"[pick(8)]));
        }
    }
    return s;
}

}  // namespace

int main(int argc, char** argv)
{
    const long count = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 20000;
    // The constant seed makes the sequence of inputs repeat from run to run, so a failure can be
    // reproduced with the same count.
    std::mt19937 rng(20261217);
    int failures = 0;
    for (long n = 0; n < count; ++n) {
        // Even n start from the project seed and odd n from the script seed, but either result
        // goes to both readers below.
        const std::string input = Mutate(kSeeds[static_cast<std::size_t>(n) % kSeeds.size()], rng);
        Project project;
        std::string error;
        // An accepted project must respect the node, tag and stream limits and survive being
        // written and parsed again with the same number of nodes. A refused one must come with a
        // reason.
        if (CProjectFile::Parse(input, project, error)) {
            if (project.nodes.size() > CProjectFile::kMaxNodes) ++failures;
            for (const ProjectNode& node : project.nodes) {
                std::string why;
                if (!CProjectFile::CheckTag(node.tag, why) || node.stream.size() > CProjectFile::kMaxStreamBytes)
                    ++failures;
            }
            Project again;
            if (!CProjectFile::Parse(CProjectFile::Serialize(project), again, error) ||
                again.nodes.size() != project.nodes.size())
                ++failures;
        } else if (error.empty()) {
            ++failures;
        }
        std::vector<ScriptLine> lines;
        if (ReadScriptLines(input, lines, error)) {
            for (const ScriptLine& line : lines) {
                FrameCommand command;
                std::string why;
                // Refusing a command is fine here; refusing it without a reason counts as a
                // failure.
                if (!ParseFrameCommand(line.words, true, command, why) && why.empty()) ++failures;
            }
        } else if (error.empty()) {
            ++failures;
        }
    }
    if (failures) std::fprintf(stderr, "%d inputs broke the readers' promises\n", failures);
    return failures ? 1 : 0;
}
