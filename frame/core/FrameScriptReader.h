// Splits a frame script into its steps: one command per line, words
// separated by blanks, double quotes around words with blanks, "#" starting
// a comment outside quotes. The whole script is read before a step runs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zv7::frame {

struct ScriptLine {
    int line = 0;
    std::vector<std::string> words;
};

constexpr std::size_t kMaxScriptBytes = 1u << 20;

// False with "LINE: reason" for a damaged script (unclosed quote, control
// characters, too large).
bool ReadScriptLines(std::string_view text, std::vector<ScriptLine>& lines, std::string& error);

}  // namespace zv7::frame
