// Scripts and commands are read whole and checked before a step runs; the
// errors name the line.
#include <gtest/gtest.h>

#include "frame/CFrameCommand.h"
#include "frame/core/FrameScriptReader.h"

using namespace zv7::frame;

namespace {

TEST(FrameScriptTest, LinesSplitIntoWordsWithQuotesAndComments)
{
    std::vector<ScriptLine> lines;
    std::string error;
    // Four physical lines yield two entries: the comment line and the blank one are dropped, and
    // so are the trailing comment and the carriage return. A # inside a word stays, as in A#B, and
    // an empty pair of quotes is a word of its own.
    ASSERT_TRUE(
        ReadScriptLines("# header\n\ncreate P T --channel \"Port 2\"  # placed\r\nexpect A#B \"\"\n", lines, error))
        << error;
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].line, 3);
    EXPECT_EQ(lines[0].words, (std::vector<std::string>{"create", "P", "T", "--channel", "Port 2"}));
    EXPECT_EQ(lines[1].words, (std::vector<std::string>{"expect", "A#B", ""}));
    // A quote has to close on its own line, and the error is numbered by the line that opened it.
    EXPECT_FALSE(ReadScriptLines("list\nexpect \"open\n", lines, error));
    EXPECT_EQ(error, "2: unclosed quote");
    // A control character in a line makes the whole text fail.
    EXPECT_FALSE(ReadScriptLines("list\x01\n", lines, error));
}

TEST(FrameScriptTest, CommandsAreCheckedBeforeTheyRun)
{
    // inScript tells the parser where the words come from, and the result can depend on it: the
    // same answer command is good in a script and refused on the command line.
    struct Case {
        std::vector<std::string> words;
        bool inScript;
        bool good;
    } cases[] = {
        {{"create", "P", "T", "--type", "1"}, false, true},
        {{"create", "P", "T"}, false, false},
        {{"create", "P", "T", "--type", "1", "--parent", "GW1"}, false, false},
        {{"create", "P", "T", "--type"}, false, false},
        {{"invoke", "T", "7"}, true, true},
        {{"invoke", "T", "x"}, true, false},
        {{"invoke", "T", "7", "--file", "a.csv", "--file", "-"}, true, true},
        {{"invoke", "T", "7", "--file"}, true, false},
        {{"run", "s"}, true, false},
        {{"expect", "Method", "T", "a=b", "result=-1"}, true, true},
        {{"expect", "Method", "T", "loose"}, true, false},
        {{"expect", "Method"}, false, false},
        {{"expect-none", "Warning", "T"}, true, true},
        {{"wait", "OnPrint", "GW1", "5"}, true, true},
        {{"wait", "OnPrint", "GW1", "soon"}, true, false},
        {{"refuse", "SaveRequest"}, true, true},
        {{"refuse", "GetChildNodes"}, true, false},
        {{"sleep", "-1"}, true, false},
        {{"scan", "T", "Port 1"}, true, true},
        {{"scan", "T"}, true, false},
        {{"answer", "Continue", "yes"}, true, true},
        {{"answer", "Continue", "yes"}, false, false},
        {{"file", "-"}, true, true},
        {{"channel", "--order-number", "ZV7-KPX-DP", "--sb-port", "50000"}, false, true},
        {{"channel", "--sb-port"}, false, false},
        {{"hll", "T", "1"}, true, true},
        {{"diagnosis"}, true, false},
        {{"open", "T", "1009"}, true, true},
        {{"compare", "T", "U"}, true, false},
        {{"compare", "T"}, true, true},
        {{"compare", "T", "--with", "U"}, false, true},
        {{"compare", "T", "--with"}, true, false},
        {{"compare", "T", "--with", "U", "--with", "V"}, true, false},
        {{"compare", "T", "--against", "U"}, true, false},
        {{"link-demo", "--sb-port", "1", "--hart-port", "2"}, false, true},
        {{"link-demo", "--sb-port", "70000", "--hart-port", "2"}, false, false},
        {{"frobnicate"}, true, false},
    };
    for (const Case& c : cases) {
        FrameCommand command;
        // Both are fresh for each case, so a non-empty error below can only come from this parse.
        std::string error;
        EXPECT_EQ(ParseFrameCommand(c.words, c.inScript, command, error), c.good) << c.words[0] << ": " << error;
        if (!c.good) {
            EXPECT_FALSE(error.empty());
        }
    }
    FrameCommand wait;
    std::string error;
    // With two words after the command, the last is the seconds and the tag stays empty; the
    // table's three-word form puts GW1 between them.
    ASSERT_TRUE(ParseFrameCommand({"wait", "OnPrint", "3"}, true, wait, error));
    EXPECT_TRUE(wait.tag.empty());
    EXPECT_EQ(wait.seconds, 3);
    FrameCommand invoke;
    // Each --file takes the next word out of args, and repeated ones keep their order, so a
    // script's dialogs can be given several answers in turn.
    ASSERT_TRUE(ParseFrameCommand({"invoke", "T", "15", "--file", "a b.csv", "--file", "-"}, false, invoke, error));
    EXPECT_EQ(invoke.args, (std::vector<std::string>{"T", "15"}));
    EXPECT_EQ(invoke.files, (std::vector<std::string>{"a b.csv", "-"}));
    FrameCommand compare;
    // The option may stand before the tag: U goes with --with, and only T is left as an argument.
    ASSERT_TRUE(ParseFrameCommand({"compare", "--with", "U", "T"}, false, compare, error));
    EXPECT_EQ(compare.args, (std::vector<std::string>{"T"}));
    EXPECT_EQ(compare.with, "U");
}

}  // namespace
