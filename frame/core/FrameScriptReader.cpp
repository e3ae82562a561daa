/*
 * Turns the script text into one ScriptLine for each line that holds a word, in a single pass
 * steered by two flags, inWord and quoted. The first damaged line ends the reading with its number
 * in error, and the lines read before it stay in the output.
 */
#include "frame/core/FrameScriptReader.h"

namespace zv7::frame {

bool ReadScriptLines(std::string_view text, std::vector<ScriptLine>& lines, std::string& error)
{
    lines.clear();
    if (text.size() > kMaxScriptBytes) {
        error = "1: the script is larger than 1 MiB";
        return false;
    }
    // Blank and comment lines count too, so the number matches what an editor shows.
    int number = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);

        ScriptLine parsed;
        parsed.line = number;
        std::string word;
        bool inWord = false, quoted = false;
        // Quotes join a word instead of ending it: a"b c"#d gives the one word ab c#d, and ""
        // gives an empty word because the quote sets inWord.
        for (char c : line) {
            // Tested before the quote state, so quoted text is covered as well; text after a
            // comment's # is not looked at.
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t') {
                error = std::to_string(number) + ": control character in the line";
                return false;
            }
            if (quoted) {
                if (c == '"')
                    quoted = false;
                else
                    word += c;
                continue;
            }
            if (c == ' ' || c == '\t') {
                if (inWord)
                    parsed.words.push_back(word);
                word.clear();
                inWord = false;
            } else if (c == '#' && !inWord) {
                break;
            } else if (c == '"') {
                quoted = inWord = true;
            } else {
                word += c;
                inWord = true;
            }
        }
        if (quoted) {
            error = std::to_string(number) + ": unclosed quote";
            return false;
        }
        if (inWord)
            parsed.words.push_back(word);
        if (!parsed.words.empty())
            lines.push_back(std::move(parsed));
    }
    return true;
}

}  // namespace zv7::frame
