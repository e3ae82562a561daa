/*
 * Turns the words of a command, from the command line or from a script line, into a checked
 * FrameCommand, and builds the help text. Two static tables drive it: the command table says which
 * names exist and which are steps of a script, and ParseFrameCommand consults it before its
 * per-command branches check the arguments. The option table serves FindFrameOption and the help.
 * Parsing touches no project and no DTM; it fills the command or sets an error text and returns
 * false. A new command needs both a table row and a branch in ParseFrameCommand.
 */
#include "frame/CFrameCommand.h"

#include <cstdlib>
#include <cstring>
#include <sstream>

#include "frame/core/CFrameAnswers.h"

namespace zv7::frame {

namespace {

// Checks the number of arguments after the command name, both bounds included. The words must hold
// at least the name, because an empty list would make the subtraction wrap around;
// ParseFrameCommand turns empty input away before any call. The error names one number when the
// bounds are equal, as in "takes 2 argument(s)", and otherwise a range such as "0 to 1".
bool Expect(const std::vector<std::string>& words, std::size_t low, std::size_t high, std::string& error)
{
    const std::size_t given = words.size() - 1;
    if (given < low || given > high) {
        error = "\"" + words[0] + "\" takes " +
                (low == high ? std::to_string(low) : std::to_string(low) + " to " + std::to_string(high)) +
                " argument(s)";
        return false;
    }
    return true;
}

// Tells a time from a tag in the "wait" step. Empty text counts as no digits, and so does a sign,
// so "-5" is not taken for a time.
bool AllDigits(const std::string& text)
{
    if (text.empty())
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

}  // namespace

// The table is built on the first call and lives until the program ends, so references and
// pointers to its rows stay valid. The rows appear in the help in this order. The last field marks
// a step that ParseFrameCommand refuses outside a script. A command without arguments has an empty
// string there, never a null pointer, because the help text dereferences the field.
const std::vector<FrameCommandInfo>& FrameCommandTable()
{
    static const std::vector<FrameCommandInfo> table = {
        {"help", "", "this text", false},
        {"new", "", "writes an empty project (-p FILE); the other project commands need an existing one", false},
        {"register", "LIB|DIR",
         "registers the classes of a DTM or server library, or of every library of an installed folder", false},
        {"unregister", "LIB|DIR", "removes them again", false},
        {"types", "PROGID", "the device types of a DTM class", false},
        {"create", "PROGID TAG --type N [--parent TAG --channel N|NAME]", "creates a DTM and places it", false},
        {"delete", "TAG", "removes a DTM without children", false},
        {"list", "", "the project's DTMs: tag, ProgID, device type, state, channel path; answers from the file", false},
        {"channel", "[--address IP] [--sb-port N] [--hart-port N] [--order-number TEXT]",
         "settings of the parent channel to the station", false},
        {"set-address", "TAG ADDRESS", "the central module's bus address (dotted IPv4 or number)", false},
        {"connect", "[TAG]", "gives the DTMs their communication, parents first", false},
        {"disconnect", "[TAG]", "takes it back, children first", false},
        {"upload", "TAG", "reads the station into the data set", false},
        {"download", "TAG", "writes the data set to the station", false},
        {"compare", "TAG [--with OTHER]", "data set against the station, or against another DTM's data set", false},
        {"diagnosis", "TAG", "the station's diagnosis records and the states of its modules", false},
        {"hll", "TAG SLOT", "the HART live list of a slot: each channel's state and device", false},
        {"functions", "TAG", "the DTM's functions, each with what it needs: online, offline or any", false},
        {"params", "TAG", "the DTM's parameter document", false},
        {"invoke", "TAG ID [--file PATH]...", "runs a function; --file answers its file dialogs in order", false},
        {"scan", "TAG CHANNEL", "scans a channel", false},
        {"open", "TAG ID [--for S] [--step MS] [--do ACTION]... [--until WIDGET] [--grab PNG] [--dump FILE]",
         "shows a user interface in a window", false},
        {"save", "", "saves the project now", false},
        {"run", "SCRIPT", "runs the steps of a script, one per line", false},
        {"link-demo", "[--station IP] --sb-port N --hart-port N", "reads every station object over the link", false},
        {"answer", "MATCH BUTTON", "answers the user dialogs whose text or title holds MATCH", true},
        {"file", "PATH", "answers the next file dialog (\"-\" cancels it)", true},
        {"wait", "EVENT [TAG] [S]", "waits for an event", true},
        {"expect", "EVENT [TAG] [KEY=VALUE]...", "an event came since the last expect", true},
        {"expect-none", "EVENT [TAG]", "no such event came since the last expect", true},
        {"refuse", "METHOD", "the frame refuses a DTM's request from now on", true},
        {"grant", "METHOD", "the frame grants it again", true},
        {"sleep", "MS", "waits, serving the DTMs", true},
    };
    return table;
}

// Built once like the command table and printed in this order. An empty second field marks an
// option shown without a value; it must not be null, since FrameHelpText reads its first
// character.
const std::vector<FrameOptionInfo>& FrameOptionTable()
{
    static const std::vector<FrameOptionInfo> table = {
        {"-p", "FILE", "the project file"},
        {"--schemas", "DIR", "the FDT schema folder (default: schemas beside the program)"},
        {"--user", "NAME", "the user's name (default: the login name)"},
        {"--level", "LEVEL", "observer (default), operator, maintenance, planningEngineer"},
        {"--oem", "", "OEM service rights"},
        {"--admin", "", "administrator rights"},
        {"--lang", "de|en", "the DTMs' language (default en)"},
        {"--events", "FILE", "writes every event as a JSON line"},
        {"--out", "DIR", "the folder of printed documents and exports"},
        {"--answer", "BUTTON", "answers user dialogs: yes, no, ok, cancel, abort, retry or ignore"},
        {"--timeout", "S", "the longest wait of one step (default 120)"},
        {"--gui", "", "windows on the display"},
        {"--headless", "", "windows offscreen (the default without a display)"},
        {"--no-ui", "", "declines the DTMs' requests to open user interfaces"},
        {"--check-documents", "", "validates every document received"},
        {"--no-save", "", "keeps the project file as it was"},
        {"-q", "", "prints only the frame's own lines, the results and the DTMs' messages"},
        {"--help", "", "this text (also -h)"},
    };
    return table;
}

// Finds an option by its exact spelling and returns a pointer into the static table, or null if
// there is none. The short form "-h" has no row of its own, so it yields null here and a caller
// has to deal with it separately.
const FrameOptionInfo* FindFrameOption(const std::string& name)
{
    for (const FrameOptionInfo& option : FrameOptionTable())
        if (name == option.name)
            return &option;
    return nullptr;
}

// Composes the whole help from the two tables, so a new row shows up without a change here. The
// usage, the example script and the exit codes are fixed text and have to be kept in step by hand.
std::string FrameHelpText()
{
    std::ostringstream text;
    // Puts the description at column 32: two spaces of indent and a left part padded to 30.
    // "--answer BUTTON" has 15 characters and gets 15 spaces. A left part of 30 or more would
    // leave no gap, so its description moves to the next line at the same column.
    auto line = [&](const std::string& left, const char* right) {
        text << "  " << left;
        if (left.size() < 30)
            text << std::string(30 - left.size(), ' ');
        else
            text << "\n  " << std::string(30, ' ');
        text << right << '\n';
    };
    text << "usage: zv7frame [OPTIONS] COMMAND [ARGS]\n"
            "Loads the project, runs the command, saves what changed and releases every DTM.\n"
            "\nOptions:\n";
    for (const FrameOptionInfo& option : FrameOptionTable())
        line(std::string(option.name) + (*option.value ? std::string(" ") + option.value : ""), option.does);
    // Two passes over the same table, first the rows usable anywhere and then the script steps, so
    // the rows need not be sorted by kind.
    for (const bool script : {false, true}) {
        text << (script ? "\nScript steps (in a script only, besides the commands above but run):\n" : "\nCommands:\n");
        for (const FrameCommandInfo& command : FrameCommandTable())
            if (command.scriptOnly == script)
                line(std::string(command.name) + (*command.arguments ? std::string(" ") + command.arguments : ""),
                     command.does);
    }
    text << "\nExample script (zv7frame -p demo.zv7p --level planningEngineer run demo.zv7s):\n"
            "  create BRENK.ZV7KPXDtm KPX1 --type 30\n"
            "  set-address KPX1 127.0.0.1\n"
            "  create BRENK.ZV7GRTDtm GRT1 --type 1 --parent KPX1 --channel \"Slot 01\"\n"
            "  connect\n"
            "  upload KPX1\n"
            "  compare KPX1\n"
            "  hll KPX1 1\n"
            "\nExit codes: 0 done; 1 a DTM call failed, was refused or timed out; 2 usage, project or\n"
            "schema error; 3 an expectation of a script failed.\n";
    return text.str();
}

// Reads a whole decimal number within the inclusive range and leaves the value untouched on
// failure. Leading blanks and a sign are accepted, as strtoll allows them; trailing characters are
// not, so "12x" fails.
bool ParseNumber(const std::string& text, long low, long high, long& value)
{
    // Twelve characters at most always fit a long long, so strtoll cannot overflow and the range
    // check below sees the true number. Zeros count too: thirteen characters are refused even if
    // they spell 1.
    if (text.empty() || text.size() > 12)
        return false;
    char* end = nullptr;
    const long long number = std::strtoll(text.c_str(), &end, 10);
    // When nothing could be converted, end stays at the start of the text, so "abc" or a lone "-"
    // fails on the first test.
    if (*end != '\0' || number < low || number > high)
        return false;
    // The cast loses nothing, because the bounds are themselves of type long.
    value = static_cast<long>(number);
    return true;
}

// Lists the exceptions, so every other name answers true, including "help", "new" and names that
// are not in the table. A new command that works without a project must be added here.
bool CommandNeedsProject(const std::string& name)
{
    return name != "register" && name != "unregister" && name != "types" && name != "link-demo";
}

// Checks one command in three stages: the name against the table, the place where it is used, then
// the arguments in the branch for that name. Tags, ProgIDs and events are not looked up, only
// their count and form are checked. On failure the error is set and the command may be partly
// filled, so it must not be used.
bool ParseFrameCommand(const std::vector<std::string>& words, bool inScript, FrameCommand& command, std::string& error)
{
    if (words.empty()) {
        error = "no command";
        return false;
    }
    // Starts from a fresh command so that nothing from an earlier step survives when a caller
    // reuses the object.
    command = FrameCommand{};
    command.name = words[0];
    const std::string& name = command.name;
    const FrameCommandInfo* known = nullptr;
    for (const FrameCommandInfo& entry : FrameCommandTable())
        if (name == entry.name)
            known = &entry;
    if (!known) {
        error = "unknown command \"" + name + "\"" + kSeeHelp;
        return false;
    }
    if (known->scriptOnly && !inScript) {
        error = "\"" + name + "\" is a step of a script" + kSeeHelp;
        return false;
    }

    if (name == "help")
        return Expect(words, 0, 0, error);

    if (name == "new" || name == "list" || name == "save")
        return Expect(words, 0, 0, error);
    // Commands with exactly one argument, which is passed on unread.
    if (name == "register" || name == "unregister" || name == "types" || name == "delete" || name == "upload" ||
        name == "download" || name == "functions" || name == "params") {
        if (!Expect(words, 1, 1, error))
            return false;
        command.args = {words[1]};
        return true;
    }
    if (name == "connect" || name == "disconnect") {
        if (!Expect(words, 0, 1, error))
            return false;
        // Without a tag the argument list stays empty, which is how the optional tag is told
        // apart.
        command.args.assign(words.begin() + 1, words.end());
        return true;
    }
    if (name == "run") {
        // Refusing this at parse time rules out scripts that nest or call themselves.
        if (inScript) {
            error = "a script cannot run another script";
            return false;
        }
        if (!Expect(words, 1, 1, error))
            return false;
        command.args = {words[1]};
        return true;
    }
    // Receives all the words, the name included, and the command with its name already set.
    if (name == "open")
        return ParseOpenCommand(words, command, error);
    if (name == "invoke") {
        std::vector<std::string> positional;
        // "--file" may stand before, between or after the two arguments and may be repeated. The
        // paths keep their order, which matters because they answer the function's file dialogs
        // one after the other. The word after "--file" is taken as it is, even if it starts with
        // dashes.
        for (std::size_t i = 1; i < words.size(); ++i) {
            if (words[i] == "--file") {
                if (i + 1 >= words.size()) {
                    error = "\"--file\" needs a path";
                    return false;
                }
                command.files.push_back(words[++i]);
            } else {
                positional.push_back(words[i]);
            }
        }
        if (positional.size() != 2) {
            error = "\"invoke\" takes a tag and a function id";
            return false;
        }
        // The number serves only as a check: the id must lie between 0 and the largest signed
        // 32-bit value. The command carries it on as text in its second argument.
        long id = 0;
        if (!ParseNumber(positional[1], 0, 2147483647L, id)) {
            error = "\"" + positional[1] + "\" is no function id";
            return false;
        }
        command.args = positional;
        return true;
    }
    if (name == "set-address" || name == "hll" || name == "scan") {
        if (!Expect(words, 2, 2, error))
            return false;
        command.args = {words[1], words[2]};
        return true;
    }
    if (name == "compare") {
        std::vector<std::string> positional;
        for (std::size_t i = 1; i < words.size(); ++i) {
            if (words[i] == "--with") {
                // An earlier tag makes a second "--with" fail instead of silently replacing the
                // first. An empty tag is refused below, so an empty field afterwards always means
                // that the option was not given.
                if (i + 1 >= words.size() || !command.with.empty()) {
                    error = "\"--with\" needs one tag";
                    return false;
                }
                command.with = words[++i];
                if (command.with.empty()) {
                    error = "\"--with\" needs one tag";
                    return false;
                }
            } else if (words[i].rfind("--", 0) == 0) {
                error = "unknown option \"" + words[i] + "\"" + kSeeHelp;
                return false;
            } else {
                positional.push_back(words[i]);
            }
        }
        if (positional.size() != 1) {
            error = "\"compare\" takes a tag";
            return false;
        }
        command.args = positional;
        return true;
    }
    if (name == "diagnosis") {
        if (!Expect(words, 1, 1, error))
            return false;
        command.args = {words[1]};
        return true;
    }
    // Collects the settings as pairs without their leading dashes, so "--sb-port 2000" becomes the
    // key "sb-port" with the value "2000". The values are not checked here. A repeated option adds
    // a second pair, and a call without options is accepted with an empty list.
    if (name == "channel") {
        for (std::size_t i = 1; i < words.size(); ++i) {
            const std::string& word = words[i];
            if (word != "--address" && word != "--sb-port" && word != "--hart-port" && word != "--order-number") {
                error = "unknown option \"" + word + "\"" + kSeeHelp;
                return false;
            }
            if (i + 1 >= words.size()) {
                error = "\"" + word + "\" needs a value";
                return false;
            }
            command.keyValues.emplace_back(word.substr(2), words[++i]);
        }
        return true;
    }
    if (name == "create") {
        std::vector<std::string> positional;
        for (std::size_t i = 1; i < words.size(); ++i) {
            const std::string& word = words[i];
            // The check for a missing value comes before the branches below, which step onto the
            // next word without looking at the end of the list.
            const bool hasValue = i + 1 < words.size();
            if ((word == "--type" || word == "--parent" || word == "--channel") && !hasValue) {
                error = "\"" + word + "\" needs a value";
                return false;
            }
            if (word == "--type")
                command.type = words[++i];
            else if (word == "--parent")
                command.parent = words[++i];
            else if (word == "--channel")
                command.channel = words[++i];
            else if (word.rfind("--", 0) == 0) {
                error = "unknown option \"" + word + "\"" + kSeeHelp;
                return false;
            } else
                positional.push_back(word);
        }
        if (positional.size() != 2) {
            error = "\"create\" takes a ProgID and a tag";
            return false;
        }
        // Only the presence of a type is checked; its text is kept as given.
        if (!command.type) {
            error = "\"create\" needs --type";
            return false;
        }
        // True when just one of the two is empty. An empty string given as a value therefore
        // counts as not given.
        if (command.parent.empty() != command.channel.empty()) {
            error = "--parent and --channel go together";
            return false;
        }
        command.args = positional;
        return true;
    }
    // Unlike the script steps, this command is barred from scripts, which the table's flag cannot
    // express, so the test stands here. A repeated option overwrites the earlier value.
    if (name == "link-demo") {
        if (inScript) {
            error = "\"link-demo\" runs on its own";
            return false;
        }
        for (std::size_t i = 1; i < words.size(); ++i) {
            const std::string& word = words[i];
            // Every word in an odd position has to be an option with a value, so this test comes
            // before the name is looked at. An unknown word at the end is therefore reported as
            // needing a value.
            if (i + 1 >= words.size()) {
                error = "\"" + word + "\" needs a value";
                return false;
            }
            if (word == "--station")
                command.station = words[++i];
            else if (word == "--sb-port") {
                if (!ParseNumber(words[++i], 1, 65535, command.sbPort)) {
                    error = "bad service-bus port";
                    return false;
                }
            } else if (word == "--hart-port") {
                if (!ParseNumber(words[++i], 1, 65535, command.hartPort)) {
                    error = "bad HART port";
                    return false;
                }
            } else {
                error = "unknown option \"" + word + "\"" + kSeeHelp;
                return false;
            }
        }
        // A port that was given is at least 1, so zero can stand for a missing one.
        if (!command.sbPort || !command.hartPort) {
            error = "\"link-demo\" needs --sb-port and --hart-port";
            return false;
        }
        return true;
    }

    // The script's own steps.
    if (name == "answer") {
        if (!Expect(words, 2, 2, error))
            return false;
        // The text to match comes first, the button second; neither is checked here.
        command.args = {words[1], words[2]};
        return true;
    }
    if (name == "file") {
        if (!Expect(words, 1, 1, error))
            return false;
        command.args = {words[1]};
        return true;
    }
    if (name == "refuse" || name == "grant") {
        if (!Expect(words, 1, 1, error))
            return false;
        // The list of requests that can be switched belongs to CFrameAnswers. Asking it here makes
        // a misspelt method fail as a parse error.
        if (!CFrameAnswers::IsSwitchable(words[1])) {
            error = "\"" + words[1] + "\" cannot be " + (name == "refuse" ? "refused" : "granted");
            return false;
        }
        command.args = {words[1]};
        return true;
    }
    if (name == "sleep") {
        if (!Expect(words, 1, 1, error))
            return false;
        // At most 600000 ms, which is ten minutes. The result goes into its own field and the
        // argument list stays empty.
        if (!ParseNumber(words[1], 0, 600000, command.milliseconds)) {
            error = "\"" + words[1] + "\" is no time in milliseconds";
            return false;
        }
        return true;
    }
    if (name == "wait") {
        if (!Expect(words, 1, 3, error))
            return false;
        command.event = words[1];
        std::vector<std::string> rest(words.begin() + 2, words.end());
        // Decides whether the first word after the event is a tag. With two words it always is,
        // even if it consists of digits; a single word is a tag unless it is all digits. So "wait
        // EVENT 30" waits 30 seconds, "wait EVENT KPX1" names a tag, and "wait EVENT 12 30" has
        // the tag 12 and 30 seconds.
        if (rest.size() == 2 || (rest.size() == 1 && !AllDigits(rest[0]))) {
            command.tag = rest[0];
            rest.erase(rest.begin());
        }
        // What is left is the time, from 0 to 3600 seconds. Without it the field keeps its initial
        // state.
        if (!rest.empty()) {
            long seconds = 0;
            if (!ParseNumber(rest[0], 0, 3600, seconds)) {
                error = "\"" + rest[0] + "\" is no time in seconds";
                return false;
            }
            command.seconds = seconds;
        }
        return true;
    }
    // The number of conditions is open, so only the event is required and no upper limit is
    // tested.
    if (name == "expect" || name == "expect-none") {
        if (words.size() < 2) {
            error = "\"" + name + "\" needs an event";
            return false;
        }
        command.event = words[1];
        for (std::size_t i = 2; i < words.size(); ++i) {
            // Splits at the first equals sign, so "text=a=b" gives the key "text" and the value
            // "a=b". A word without one can only be the tag, and only directly after the event. A
            // tag that contains an equals sign would be read as a condition.
            const auto eq = words[i].find('=');
            if (eq == std::string::npos) {
                if (i != 2) {
                    error = "\"" + words[i] + "\" is no key=value";
                    return false;
                }
                command.tag = words[i];
            } else if (name == "expect-none") {
                error = "\"expect-none\" takes an event and a tag only";
                return false;
            } else {
                command.keyValues.emplace_back(words[i].substr(0, eq), words[i].substr(eq + 1));
            }
        }
        return true;
    }
    // Reached only by a name that has a row in the table but no branch above, so a half-added
    // command ends in an error instead of passing unparsed.
    error = "\"" + name + "\" cannot be parsed";
    return false;
}

}  // namespace zv7::frame
