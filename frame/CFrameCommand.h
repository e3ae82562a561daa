// One command of the frame, from the command line or a script line, checked
// before anything runs.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zv7::frame {

struct FrameCommand {
    int line = 0;  // the script line; 0 on the command line
    std::string name;  // "create", "expect", ...
    std::vector<std::string> args;  // positional arguments
    // create
    std::optional<std::string> type;
    std::string parent;
    std::string channel;
    // wait, expect, expect-none
    std::string event;
    std::string tag;
    // (channel: the settings given, "address", "sb-port", "hart-port", "order-number")
    std::vector<std::pair<std::string, std::string>> keyValues;
    std::optional<long> seconds;
    // compare: the node compared with offline; empty for the online compare
    std::string with;
    // sleep
    long milliseconds = 0;
    // invoke: answers of the function's file dialogs, in order
    std::vector<std::string> files;
    // open
    long openSeconds = 2;
    // Half a tick past the controls' 1000 ms tick: the first action comes
    // after the first tick has filled the page, never at the same moment.
    long openStepMs = 1500;
    std::string grab;
    std::string dump;
    // The time after the actions ends early once this widget shows a text.
    std::string until;
    std::vector<std::string> actions;
    // link-demo
    std::string station = "127.0.0.1";
    long sbPort = 0;
    long hartPort = 0;
};

// One command of the frame as the user sees it: its name, its arguments
// and what it does. scriptOnly: a step of "run SCRIPT" only.
struct FrameCommandInfo {
    const char* name;
    const char* arguments;
    const char* does;
    bool scriptOnly;
};

// Every command the parser takes, in the order of the help text.
const std::vector<FrameCommandInfo>& FrameCommandTable();

// One option of the command line; value names what follows it, empty for a switch.
struct FrameOptionInfo {
    const char* name;
    const char* value;
    const char* does;
};

// Every option of the command line, in the order of the help text.
const std::vector<FrameOptionInfo>& FrameOptionTable();
const FrameOptionInfo* FindFrameOption(const std::string& name);

// What "zv7frame --help" prints: usage, options, commands, script steps,
// an example script and the exit codes.
std::string FrameHelpText();

// The end of every usage error: where the commands and options are listed.
inline constexpr const char* kSeeHelp = "; see zv7frame --help";

// Reads a command from its words; false with the reason. inScript allows the
// script's own steps and refuses "run".
bool ParseFrameCommand(const std::vector<std::string>& words, bool inScript, FrameCommand& command, std::string& error);

// Whether the command works on a project (needs -p).
bool CommandNeedsProject(const std::string& name);

bool ParseNumber(const std::string& text, long low, long high, long& value);

// open TAG ID [--for S] [--until WIDGET] [--grab PNG] [--dump FILE] [--do ACTION]... [--step MS]
bool ParseOpenCommand(const std::vector<std::string>& words, FrameCommand& command, std::string& error);

}  // namespace zv7::frame
