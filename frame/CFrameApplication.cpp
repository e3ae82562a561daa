/*
 * Runs the zv7frame command line: options are read first, then one command or a script is turned
 * into a list of steps, and each step drives the DTMs through their COM interfaces. The core keeps
 * the nodes and the record of calls and events. A step notes the record's last sequence number,
 * makes its calls, and then looks in the record for what came after that number. Waiting is done
 * by the main loop, which runs queued follow-ups and dispatches messages, because DTMs answer
 * through them. Main takes the project lock, prepares schemas, event file and audit trail, loads
 * the project, runs the steps, and then closes, saves, disconnects and releases in that order.
 * Lines are printed from the main thread and from the recorder's sink, so the output streams share
 * one lock.
 */
#include "frame/CFrameApplication.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>
#include <utility>

#include "frame/CFrameOnlineSteps.h"
#include "frame/CControlHost.h"
#include "frame/CNodePlacement.h"
#include "frame/CStepReasons.h"
#include "frame/FrameWords.h"
#include "frame/CStationReadout.h"
#include "frame/core/CProjectLock.h"
#include "frame/core/FrameDocuments.h"
#include "frame/core/FrameScriptReader.h"
#include "platform/com/Com.h"
#include "platform/com/LocalServerFailure.h"
#include "platform/com/ServerLibraryTrust.h"
#include "platform/fdt/FdtCategories.h"
#include "platform/fdt/IDtm.h"
#include "platform/fdt/IDtmChannel.h"
#include "platform/fdt/IDtmDiagnosis.h"
#include "platform/fdt/IDtmInformation.h"
#include "platform/fdt/IDtmOnlineDiagnosis.h"
#include "platform/fdt/IDtmOnlineParameter.h"
#include "platform/fdt/IDtmParameter.h"
#include "platform/fdt/IFdtChannelSubTopology.h"
#include "platform/fdt/IFdtCommunication.h"
#include "platform/net/Winsock.h"
#include "platform/ui/CPrinterCatalogue.h"
#include "platform/win/DebugOutput.h"
#include "platform/win/Files.h"
#include "platform/win/Messages.h"
#include "platform/win/Path.h"
#include "platform/win/Process.h"
#include "platform/win/Threads.h"

namespace zv7::frame {

namespace {

namespace fs = std::filesystem;

// ResolveSchemas recognises a schema folder by these two names: this one must be a directory
// directly inside it, and the tag list schema must be a regular file beside it.
constexpr const wchar_t* kIdentSchemaFolder = L"3B0709A4-037D-4d97-AA7F-29145B95CEC2";
constexpr const wchar_t* kTagListSchema = L"DTMSystemTagListSchema.xml";
// The tag under which "types" sets up a DTM that belongs to no project.
constexpr const wchar_t* kTypesTag = L"TYPES";
// Counted in bytes and used by Printable when its caller names no other limit. The three dots come
// on top, so a shortened value is 123 bytes long.
constexpr std::size_t kPrintedValueLength = 120;
// The longest the main loop waits before it looks at its condition again.
constexpr long long kConditionSliceMs = 100;
// How soon a DTM still reading its device is asked for its compare again.
constexpr std::chrono::milliseconds kCompareAgainMs{50};

// Turns a null BSTR into an empty string, so callers that must tell "no answer" from "empty
// answer" test the CComBSTR itself first. The length is passed along, so the copy does not stop at
// an embedded null character.
std::wstring Text(const CComBSTR& text)
{
    return text.m_str ? std::wstring(text.m_str, text.Length()) : L"";
}

// Paths are kept as wide strings in the options and in projectFile; this converts one at the point
// where std::filesystem or a stream needs it.
fs::path NativePath(const std::wstring& path)
{
    return fs::path(zv7::win::ToNativePath(path));
}

// Keeps a value on one output line. Line breaks and tabs become blanks before the length is
// checked, so 121 bytes come back as the first 120 plus "...". With npos as the limit nothing is
// cut, since no string is longer than that; the sink uses this for a DTM's error text.
std::string Printable(std::string value, std::size_t most = kPrintedValueLength)
{
    for (char& c : value)
        if (c == '\n' || c == '\r' || c == '\t')
            c = ' ';
    if (value.size() > most)
        value = value.substr(0, most) + "...";
    return value;
}

// The first line of a text that holds a letter or a digit, without the
// comment marks and blanks around it; empty when there is none.
std::string FirstTellingLine(const std::string& text)
{
    // Walks the text line by line. A CR LF pair yields an extra empty line, which is skipped like
    // any other without content. For ";", CR LF, "; Device X " the first line holds only a comment
    // mark, the next is empty, and the third gives "Device X".
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        const std::size_t first = line.find_first_not_of("; \t");
        // A line of marks such as "; -----" passes the first test but holds no letter or digit, so
        // the search goes on. The lambda takes unsigned char because isalnum is undefined for
        // negative values, which bytes above 127 would be where char is signed.
        if (first != std::string::npos && std::any_of(line.begin() + static_cast<std::ptrdiff_t>(first), line.end(),
                                                      [](unsigned char c) { return std::isalnum(c) != 0; })) {
            line = line.substr(first);
            // The line holds at least one letter or digit here, so find_last_not_of always finds a
            // position and the erase starts behind the last telling character.
            line.erase(line.find_last_not_of(" \t") + 1);
            return Printable(line);
        }
        start = end + 1;
    }
    return {};
}

}  // namespace

// Holds the state of one run and the code of the commands. It implements IFrameStepHost so that
// CFrameOnlineSteps can use the core, the main loop, the output and the channel settings without
// knowing this class. It is handed out by reference and captured in callbacks, so it must stay in
// place until Run has taken those back.
struct CFrameApplication::Impl final : IFrameStepHost {
    Impl(std::ostream& o, std::ostream& e, FrameSeams s) : out(o), err(e), seams(std::move(s)) { }

    // Takes the commands' results, such as lists, compare verdicts and requested help, while err
    // takes the call trace, the failures and the DTMs' questions. A caller can therefore read
    // results from out without filtering. Both are references and must outlive this object.
    std::ostream& out;
    std::ostream& err;
    // Values the caller sets for the run: the length of a "second" on which the command timeouts
    // are built, the wait for a DTM's release report, and the program folder where schemas are
    // looked for last.
    FrameSeams seams;
    FrameOptions options;
    // Shared with the control host, which gets its own reference in Main. The nodes live here; the
    // project member below is only what was read from the file.
    std::shared_ptr<CFrameCore> core = CFrameCore::Create();
    // Taken by Print, Fail and the sink's printing, because the recorder's sink can run on a DTM's
    // thread. It is a plain mutex, so code that holds it must not call Print or Fail; that is why
    // several commands close the locked block before they report a failure.
    std::mutex printLock;
    // Gets one JSON line per recorded event. The first failed write closes it, so IsOpen turns
    // false, later events skip the file, and the reason is reported once.
    zv7::win::COutputFile eventsFile;
    // Guards eventsFailure alone, which the sink writes on whatever thread an event comes on and
    // WithWriteFailures reads on the main thread.
    std::mutex eventsLock;
    std::string eventsFailure;  // why the event file stopped taking lines
    // The project's own file: -p resolved once at start (its folder's links
    // followed, a link in its own place refused), so that the lock, the load
    // and the saves are all on one file.
    std::wstring projectFile;
    // Audit entries that could not be written before this step; a change
    // whose entry is missing fails its step and is never saved.
    std::size_t auditFailuresSeen = 0;
    // Read and written by the trace printing alone, to leave out progress reports that would
    // repeat the last line shown for the tag.
    std::map<std::string, std::pair<std::string, std::string>> progress;  // per tag: title, show
    // The thread Wake posts to. Run sets it before the wake function is installed, so no wake goes
    // to thread 0.
    DWORD mainThread = 0;

    // After loading, the nodes are kept up to date in the core and not here. Save builds its node
    // list from the core and takes just the channel settings from this member.
    Project project;  // channel settings of the loaded project
    // Acquired in Main and kept as a member, so it lasts beyond the load and the steps to the save
    // in EndOfRun.
    CProjectLock projectLock;
    bool projectLoaded = false;  // false: nothing is saved at the end
    bool projectMissing = false;
    bool storedOnly = false;  // the project was read without its DTMs
    // Set when a node is created or deleted and by MarkChanged. It makes Save write the file even
    // when no node has a changed data set, as after the deletion of a root node.
    bool topologyChanged = false;
    bool helpAsked = false;  // --help or -h among the options
    // Sequence number of the event the last successful "expect" matched, 0 at the start. "wait"
    // and "expect-none" search from it but leave it where it is, so a script can wait for an event
    // and then expect the same one.
    std::uint64_t expectCursor = 0;
    // The debug output's sink before the frame took it, while it has it.
    std::optional<zv7::win::DebugOutputSink> debugOutput;
    // The parent channels, file answers and the private-interface commands.
    std::unique_ptr<CFrameOnlineSteps> online;

    // --- what the commands in files of their own borrow ----------------------------
    CFrameCore& Core() override { return *core; }
    void Print(const std::string& line) override
    {
        std::lock_guard<std::mutex> guard(printLock);
        out << line << '\n';
    }
    // The condition never holds, so this lasts the full time, but follow-ups and messages go on
    // being handled. A plain thread sleep here would keep DTM reports and windows waiting.
    void Pause(std::chrono::milliseconds time) override
    {
        RunUntil([] { return false; }, time);
    }
    // The unit behind CommandTimeout, the "wait" step's seconds and the settling time for DTM
    // messages. The "sleep" step is not scaled by it; it takes real milliseconds.
    std::chrono::milliseconds Second() const override { return seams.second; }
    ProjectChannelSettings& ChannelSettings() override { return project.channel; }
    void MarkChanged() override { topologyChanged = true; }
    std::wstring Level() const override { return options.level; }
    std::unique_ptr<CControlHost> host;

    // --- output -----------------------------------------------------------------
    int Fail(int code, const std::string& text) override
    {
        // The code comes back unchanged so that a caller can print and return in one statement.
        // The function ends nothing itself: Disconnect and PrepareRelease call it and then go on
        // with the other nodes.
        std::lock_guard<std::mutex> guard(printLock);
        err << "zv7frame: " << text << '\n';
        return code;
    }

    // Writes one trace line. An event with sequence number 7, direction "debug", method "Debug",
    // text "ready", S_OK and no result is printed as [7] debug Debug text="ready". Interface, tag,
    // hr and result appear only when there is something to say.
    void Print(const FrameEvent& event)
    {
        // Percent is not compared: reports of 10 and 20 with the same title and show give one
        // line, and the report of 100 is printed whatever came before. The event file is not
        // affected, since the sink writes it before this runs.
        if (event.method == "OnProgress" && event.Arg("percent") != "100") {
            auto& last = progress[event.tag];
            const std::pair<std::string, std::string> now{event.Arg("title"), event.Arg("show")};
            if (last == now)
                return;
            last = now;
        }
        std::ostringstream line;
        line << "[" << event.seq << "] " << event.dir << ' ';
        if (!event.interfaceName.empty())
            line << event.interfaceName << '.';
        line << event.method;
        if (!event.tag.empty())
            line << ' ' << event.tag;
        for (const auto& [key, value] : event.args)
            line << ' ' << key << "=\"" << Printable(value) << '"';
        // The stream is set back to decimal afterwards, because the result that follows is written
        // to the same stream.
        if (event.hr != S_OK)
            line << " hr=0x" << std::hex << static_cast<unsigned long>(event.hr) << std::dec;
        if (event.result)
            line << " result=" << *event.result;
        std::lock_guard<std::mutex> guard(printLock);
        err << line.str() << '\n';
    }

    void InstallSinks()
    {
        // Each recorded event passes here, first to the event file and then to the terminal.
        // Without -q the whole trace is printed. With -q only the frame's own events, the DTMs'
        // error messages and the answered dialogs remain. The callback captures this object, so
        // Run removes it before the object goes.
        core->Recorder().SetSink([this](const FrameEvent& event) {
            if (eventsFile.IsOpen()) {
                std::string why;
                // The sink cannot fail the running step, since it may be on another thread. It
                // leaves the reason behind, and WithWriteFailures turns that into a failed step on
                // the main thread.
                if (!eventsFile.Write(FrameEventToJson(event) + '\n', &why)) {
                    eventsFile.Close();
                    std::lock_guard<std::mutex> guard(eventsLock);
                    eventsFailure = why;
                }
            }
            if (!options.quiet || event.dir == "frame")
                Print(event);
            else if (event.method == "OnErrorMessage")
                // The DTMs' own messages say why a step failed; they come on
                // threads of their own, also after the step ended. Printed
                // whole: a reason names a file.
                Fail(EXIT_DTM,
                     "the DTM reported: " + event.tag + ": " + Printable(event.Arg("text"), std::string::npos));
            else if (event.method == "UserDialog")
                PrintUserDialog(event);
        });
    }

    // A DTM's question to the user, and the answer the frame gave for them:
    // "zv7frame: the DTM asked: KPX1: Upload: Continue? - answered yes (rule)".
    void PrintUserDialog(const FrameEvent& event)
    {
        // The event carries the message as the DTM's document; one that cannot be read prints
        // nothing here, though the event itself was already offered to the event file.
        const auto message = ReadUserMessage(Widen(event.Arg("message")));
        if (!message)
            return;
        std::string question = Narrow(message->text);
        if (!message->title.empty())
            question = Narrow(message->title) + ": " + question;
        // Turns the recorded button name into words: "buttonYes" loses its first six letters and
        // starts in lower case, giving "yes", and "nobutton" becomes "no button". An empty name
        // leaves "not answered". The size test makes sure there is a character at index 6.
        std::string button = event.Arg("button");
        std::string answer = "not answered";
        if (button.rfind("button", 0) == 0 && button.size() > 6)
            button = std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(button[6])))) +
                     button.substr(7);
        else if (button == "nobutton")
            button = "no button";
        if (!button.empty())
            answer = "answered " + button + " (" + event.Arg("by") + ")";
        std::lock_guard<std::mutex> guard(printLock);
        err << "zv7frame: the DTM asked: " << event.tag << ": " << Printable(question) << " - " << answer << '\n';
    }

    // The DTMs' debug lines go with the calls into the event file; on the
    // terminal they stand in the calls' trace, and a quiet run shows them
    // only when ZV7_DEBUG_OUTPUT asks for them.
    void Debug(const std::wstring& text)
    {
        const zv7::win::DebugOutputSetting setting = zv7::win::GetDebugOutputSetting();
        // The line breaks at the end are taken off because the printing below adds one of its own,
        // and the event file has one line per event.
        std::wstring line = text;
        while (!line.empty() && (line.back() == L'\n' || line.back() == L'\r'))
            line.pop_back();
        // Recording the text sends it through the sink, which writes it to the event file and,
        // without -q, also prints it. Returning then avoids a second copy on the terminal. With -q
        // the sink prints nothing for it, so the setting below still decides.
        if (eventsFile.IsOpen()) {
            FrameEvent event;
            event.dir = "debug";
            event.method = "Debug";
            event.args = {{"text", Narrow(line)}};
            // Printed with the other events unless quiet.
            core->Recorder().Record(std::move(event));
            if (!options.quiet)
                return;
        }
        // Without -q the text is shown unless the setting is Off; with -q it is shown only if the
        // setting is exactly Stderr.
        const bool shown = options.quiet ? setting == zv7::win::DebugOutputSetting::Stderr
                                         : setting != zv7::win::DebugOutputSetting::Off;
        if (shown) {
            std::lock_guard<std::mutex> guard(printLock);
            err << Narrow(line) << '\n';
        }
    }

    // --- the main loop ----------------------------------------------------------
    void Wake() { PostThreadMessageW(mainThread, WM_NULL, 0, 0); }

    // Runs follow-ups and dispatches messages until done() or the time is up.
    bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
    {
        // This is the wait behind the commands. It uses the steady clock, so a change of the
        // system time neither shortens nor lengthens it. The time is a lower bound for giving up,
        // not an exact limit, since follow-ups and message handlers run to their end inside the
        // loop.
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            // Follow-ups run before the condition is tested, so done() sees their effects. The
            // condition is tested before the deadline, so even a timeout of 0 gives it one chance.
            core->RunFollowUps();
            if (done())
                return true;
            const auto now = std::chrono::steady_clock::now();
            if (now >= deadline)
                return false;
            // The cast drops fractions of a millisecond; the added 1 below keeps a rest of 0.4 ms
            // from becoming a wait of 0, which would spin. With 250 ms left the wait is min(251,
            // 100) = 100 ms, with 30 ms left it is 31 ms.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
            // What a control does runs in Qt's events inside this wait and
            // wakes no platform wait: the condition is looked at again after
            // a short slice at the latest.
            MsgWaitForMultipleObjects(
                0, nullptr, FALSE, static_cast<DWORD>(std::min<long long>(left + 1, kConditionSliceMs)), QS_ALLINPUT);
            // The queue is emptied completely before the next wait, because
            // MsgWaitForMultipleObjects wakes for new input and not for messages an earlier peek
            // has already seen. The WM_NULL that Wake posts belongs to no window: dispatching it
            // does nothing, it has done its work by ending the wait.
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageW(&message);
        }
    }

    // Waits for an event after seq; false when the time ran out.
    bool WaitEvent(const FrameEventMatch& match, std::uint64_t after, std::chrono::milliseconds timeout,
                   std::optional<FrameEvent>* found = nullptr) override
    {
        // Searches the record rather than listening, so an event that arrived before this call
        // counts too. Callers must therefore take the sequence number before the call that causes
        // the event; taken afterwards, a DTM that answers at once would be missed.
        std::optional<FrameEvent> event;
        const bool done = RunUntil(
            [&] {
                event = core->Recorder().Find(match, after);
                return event.has_value();
            },
            timeout);
        // After a timeout the caller's variable is set to empty, so it never keeps an event from
        // an earlier use.
        if (found)
            *found = event;
        return done;
    }

    // With a second of 1000 ms and --timeout 60 this is one minute; with a second of 10 ms the
    // same option gives 600 ms.
    std::chrono::milliseconds CommandTimeout() const override { return seams.second * options.timeout; }

    // --- calls on DTMs ----------------------------------------------------------
    HRESULT Call(const std::wstring& tag, const char* itf, const char* method,
                 std::vector<std::pair<std::string, std::string>> args,
                 const std::function<HRESULT(VARIANT_BOOL*)>& call, bool* granted = nullptr)
    {
        // Starts as false so that a call that fails, throws or leaves the value alone is not taken
        // as granted.
        VARIANT_BOOL result = VARIANT_FALSE;
        HRESULT hr = E_FAIL;
        // An exception out of a DTM running in this process becomes E_UNEXPECTED. The call is then
        // recorded like any other and the command can still put the node away in order.
        try {
            hr = call(&result);
        } catch (...) {
            hr = E_UNEXPECTED;
        }
        // The call is recorded after it returns, so events the DTM raised during the call stand
        // before it in the record. The raw VARIANT_BOOL is passed on: a granted call is recorded
        // with -1, a refused one with 0.
        core->RecordOut(tag, itf, method, std::move(args), hr, static_cast<int>(result));
        // Both parts are needed. S_FALSE with a true result is a refusal, and so is S_OK with a
        // value other than VARIANT_TRUE.
        if (granted)
            *granted = hr == S_OK && result == VARIANT_TRUE;
        return hr;
    }

    // For methods that have no VARIANT_BOOL answer; the HRESULT alone tells success, and output
    // values go through what the lambda captures. Exceptions are turned into E_UNEXPECTED as in
    // Call.
    HRESULT CallPlain(const std::wstring& tag, const char* itf, const char* method,
                      std::vector<std::pair<std::string, std::string>> args, const std::function<HRESULT()>& call)
    {
        HRESULT hr = E_FAIL;
        try {
            hr = call();
        } catch (...) {
            hr = E_UNEXPECTED;
        }
        core->RecordOut(tag, itf, method, std::move(args), hr);
        return hr;
    }

    // Gives an empty pointer for an unknown tag, a node without a DTM, or a DTM that lacks the
    // interface. Callers test it inside the lambda of the call and answer E_NOINTERFACE, so a
    // missing interface is recorded as a failed call and takes the normal failure path.
    template <class Itf>
    CComQIPtr<Itf> Interface(const std::wstring& tag)
    {
        auto node = core->Node(tag);
        if (!node || !node->dtm)
            return {};
        return CComQIPtr<Itf>(node->dtm);
    }

    void SetState(const std::wstring& tag, int state)
    {
        // Goes through UpdateNode because Node returns a copy; a state set on that copy would be
        // lost.
        core->UpdateNode(tag, [&](FrameNode& node) { node.state = state; });
    }

    // --- setup ------------------------------------------------------------------
    bool ParseOptions(const std::vector<std::string>& arguments, std::size_t& next, std::string& error)
    {
        // Stops at the first argument without a leading dash and leaves its index in next, where
        // Main finds the command. If options use up all arguments, next equals their number and
        // the answer is still true; Main then decides what to do without a command.
        for (next = 0; next < arguments.size(); ++next) {
            const std::string& arg = arguments[next];
            if (arg.empty() || arg[0] != '-')
                return true;
            // Ends the reading at once: whatever follows is not checked, so help is available even
            // beside a wrong option.
            if (arg == "-h")
                return (helpAsked = true);
            if (!FindFrameOption(arg)) {
                error = "unknown option \"" + arg + "\"" + kSeeHelp;
                return false;
            }
            const bool hasValue = next + 1 < arguments.size();
            // Takes the following argument as it stands, even one that begins with a dash. If
            // there is none, next is left on the option itself; the break that follows relies on
            // this.
            auto value = [&](std::wstring& target) {
                if (!hasValue)
                    return false;
                target = Widen(arguments[++next]);
                return true;
            };
            if (arg == "-p") {
                if (!value(options.project))
                    break;
            } else if (arg == "--schemas") {
                if (!value(options.schemas))
                    break;
            } else if (arg == "--user") {
                if (!value(options.user))
                    break;
            } else if (arg == "--level") {
                if (!value(options.level))
                    break;
                if (options.level != L"observer" && options.level != L"operator" && options.level != L"maintenance" &&
                    options.level != L"planningEngineer") {
                    error = "unknown level \"" + arguments[next] +
                            "\"; the levels are observer, operator, maintenance and planningEngineer";
                    return false;
                }
            } else if (arg == "--events") {
                if (!value(options.events))
                    break;
            } else if (arg == "--out") {
                if (!value(options.out))
                    break;
            } else if (arg == "--lang") {
                if (!hasValue)
                    break;
                const std::string lang = arguments[++next];
                if (lang != "de" && lang != "en") {
                    error = "--lang takes de or en";
                    return false;
                }
                // Windows language identifiers for German and English, passed unchanged to each
                // DTM's SetLanguage by SetUp.
                options.language = lang == "de" ? 1031 : 1033;
            } else if (arg == "--timeout") {
                // The increment happens only if there is a value. Accepted are whole seconds from
                // 1 to 86400, which is one day; anything else is an error at once.
                if (!hasValue || !ParseNumber(arguments[++next], 1, 86400, options.timeout)) {
                    error = "--timeout takes seconds";
                    return false;
                }
            } else if (arg == "--oem") {
                options.oem = true;
            } else if (arg == "--admin") {
                options.admin = true;
            } else if (arg == "--check-documents") {
                options.checkDocuments = true;
            } else if (arg == "--no-save") {
                options.noSave = true;
            } else if (arg == "-q") {
                options.quiet = true;
            } else if (arg == "--headless") {
                // Each of the two options clears the other, so the later one on the command line
                // wins. With neither given, Main decides by whether there is a display.
                options.headless = true;
                options.gui = false;
            } else if (arg == "--gui") {
                options.gui = true;
                options.headless = false;
            } else if (arg == "--no-ui") {
                options.noUi = true;
            } else if (arg == "--help") {
                return (helpAsked = true);
            } else if (arg == "--answer") {
                if (!hasValue)
                    break;
                if (!core->DialogRules().SetAnswer(arguments[++next])) {
                    error = "--answer takes yes, no, ok, cancel, abort, retry or ignore";
                    return false;
                }
            } else {
                // Reached by an option that FindFrameOption knows but no branch above handles, so
                // an option added only to that table is reported instead of being silently
                // ignored.
                error = "\"" + arg + "\" cannot be parsed";
                return false;
            }
        }
        // After a break next still names the option that lacked its value. For "-q -p" the loop
        // breaks at index 1 and the message names "-p". After a complete pass next is past the end
        // and this is skipped.
        if (next < arguments.size() && arguments[next][0] == '-') {
            error = "\"" + arguments[next] + "\" needs a value";
            return false;
        }
        return true;
    }

    bool ResolveSchemas(std::string& error)
    {
        // The first source that names a folder wins: the --schemas option, then ZV7_FDT_SCHEMAS,
        // then "schemas" in the program folder. A wrong folder from an earlier source is an error;
        // the later sources are not tried in its place.
        std::wstring folder = options.schemas;
        if (folder.empty()) {
            if (const char* env = std::getenv("ZV7_FDT_SCHEMAS"))
                folder = Widen(env);
        }
        if (folder.empty() && !seams.programFolder.empty())
            folder = seams.programFolder + L"/schemas";
        std::error_code code;
        fs::path path = fs::absolute(NativePath(folder), code);
        // An empty folder name is tested too, because made absolute it could otherwise stand for
        // some existing place. Both probes must succeed, so a folder holding just one of the two
        // names is refused.
        if (folder.empty() || code || !fs::is_regular_file(path / Narrow(kTagListSchema), code) ||
            !fs::is_directory(path / Narrow(kIdentSchemaFolder), code)) {
            error = "no FDT schema folder at \"" + Narrow(folder) + "\"";
            return false;
        }
        std::wstring text = zv7::win::FromNativePath(path.lexically_normal().string());
        // The core is given the folder with a closing backslash. Normalising keeps a trailing
        // separator the user typed, so one is added only where it is missing. The text cannot be
        // empty, since it comes from an absolute path.
        if (text.back() != L'\\')
            text += L'\\';
        core->SetSchemaFolder(text);
        return true;
    }

    UserInformation User() const
    {
        // Used both for the user information document handed to each DTM and for the name in the
        // audit trail. The project name is the file name without folder and extension, so
        // "work/plant.prj" gives "plant".
        UserInformation user;
        user.projectName = options.project.empty() ? L"" : Widen(NativePath(options.project).stem().string());
        // The account of the process, never the environment, which anyone sets.
        user.userName = options.user.empty() ? zv7::win::LoginName() : options.user;
        user.userLevel = options.level;
        user.oemService = options.oem;
        user.administrator = options.admin;
        return user;
    }

    // A DTM class by ProgID, registered in the DTM category.
    bool CreateDtm(const std::wstring& progId, CComPtr<IUnknown>& dtm, std::string& error)
    {
        // Three checks with a message each: the ProgID must be registered, its class must be in
        // the DTM category, and the object must be created. A registered class of another kind is
        // turned away by the category check, before an object of it is made.
        CLSID clsid{};
        if (FAILED(CLSIDFromProgID(progId.c_str(), &clsid))) {
            error = CStepReasons::NotRegistered(Narrow(progId), "DTM");
            return false;
        }
        const auto classes = zv7::com::ClassesImplementingCategory(CATID_FdtDtm);
        if (std::find(classes.begin(), classes.end(), clsid) == classes.end()) {
            error = "\"" + Narrow(progId) + "\" is no DTM";
            return false;
        }
        const HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IUnknown,
                                            reinterpret_cast<void**>(&dtm));
        if (hr == E_ACCESSDENIED) {
            error = "\"" + Narrow(progId) + "\" is not loaded: its library or its folder may be changed by others";
            return false;
        }
        if (FAILED(hr) || !dtm) {
            error = "\"" + Narrow(progId) + "\" cannot be created";
            return false;
        }
        return true;
    }

    // Environment, (device type), Config and language of a node's DTM.
    bool SetUp(const std::wstring& tag, const std::optional<std::wstring>& subDeviceType, bool& noSuchType)
    {
        // Lets Create tell a device type the DTM does not offer, which is a usage error, from a
        // DTM that fails. On any failure the node stays in the state it had reached, and the
        // caller is responsible for releasing it.
        noSuchType = false;
        CComQIPtr<IDtm> dtm = Interface<IDtm>(tag);
        if (!dtm)
            return false;
        bool granted = false;
        CComBSTR tagText(tag.c_str());
        CComPtr<IFrameContainer> container = core->Container(tag);
        Call(
            tag, "IDtm", "Environment", {}, [&](VARIANT_BOOL* r) { return dtm->Environment(tagText, container, r); },
            &granted);
        if (!granted)
            return false;
        // A loaded node already has its device type from its data set, so it skips a state. A new
        // one has just its environment until InitNew below has given it the type.
        SetState(tag, subDeviceType ? NODE_ENVIRONMENT : NODE_TYPE_SET);
        if (subDeviceType) {
            CComQIPtr<IDtmInformation> information(dtm);
            CComBSTR info;
            const HRESULT hr = CallPlain(tag, "IDtmInformation", "GetInformation", {}, [&] {
                return information ? information->GetInformation(&info) : E_NOINTERFACE;
            });
            if (hr != S_OK || !info)
                return false;
            core->CheckReceived(tag, "DTMInformation", Text(info));
            // The init document is built from the DTM's own information and the type the user
            // asked for. An empty result means that the information holds no such type.
            const auto init = BuildDtmInit(Text(info), *subDeviceType);
            if (!init) {
                noSuchType = true;
                return false;
            }
            CComBSTR initText(init->c_str());
            Call(
                tag, "IDtm", "InitNew", {{"deviceType", Narrow(*init)}},
                [&](VARIANT_BOOL* r) { return dtm->InitNew(initText, r); }, &granted);
            if (!granted)
                return false;
            SetState(tag, NODE_TYPE_SET);
        }
        // Config comes after the device type is fixed and before the language. The state becomes
        // NODE_CONFIGURED as soon as Config is granted, so a DTM that then refuses its language
        // still counts as configured while the caller puts it away.
        const std::wstring user = BuildUserInformation(User());
        core->CheckBuilt(tag, "FDTUserInformation", user);
        CComBSTR userText(user.c_str());
        Call(
            tag, "IDtm", "Config", {{"userInformation", Narrow(user)}},
            [&](VARIANT_BOOL* r) { return dtm->Config(userText, r); }, &granted);
        if (!granted)
            return false;
        SetState(tag, NODE_CONFIGURED);
        Call(
            tag, "IDtm", "SetLanguage", {{"languageId", std::to_string(options.language)}},
            [&](VARIANT_BOOL* r) { return dtm->SetLanguage(options.language, r); }, &granted);
        return granted;
    }

    // The nodes by depth below their root, deepest first, each depth in the
    // order given: what may be asked together, children before parents.
    static std::vector<std::vector<FrameNode>> ByDepth(const std::vector<FrameNode>& nodes, const CFrameCore& core)
    {
        // The depth is counted by climbing the parents in the core, not in the given list, so a
        // list with a single child still works. A below nothing, B below A and C below B come back
        // as {C}, {B}, {A}. With a partial list some of the levels can be empty; the callers'
        // loops simply pass over them.
        std::vector<std::vector<FrameNode>> levels;
        for (const FrameNode& node : nodes) {
            std::size_t depth = 0;
            std::wstring parent = node.parent;
            // The bound ends the climb even if parents refer to each other in a circle, where an
            // empty parent would never be reached.
            while (!parent.empty() && depth <= nodes.size()) {
                const auto up = core.Node(parent);
                parent = up ? up->parent : L"";
                ++depth;
            }
            if (levels.size() <= depth)
                levels.resize(depth + 1);
            levels[depth].push_back(node);
        }
        std::reverse(levels.begin(), levels.end());
        return levels;
    }

    // Waits with one deadline until every tag has reported method after
    // before; the tags that did not.
    std::vector<std::wstring> WaitEach(const char* method, const std::vector<std::wstring>& tags, std::uint64_t before,
                                       std::chrono::milliseconds timeout)
    {
        // Each round drops the tags whose report has come, so a tag found once is not searched for
        // again. With no tags to wait for the condition holds on the first look and the function
        // returns without a wait.
        std::vector<std::wstring> missing = tags;
        RunUntil(
            [&] {
                missing.erase(
                    std::remove_if(
                        missing.begin(), missing.end(),
                        [&](const std::wstring& tag) {
                            return core->Recorder().Find(FrameEventMatch{method, Narrow(tag), {}}, before).has_value();
                        }),
                    missing.end());
                return missing.empty();
            },
            timeout);
        return missing;
    }

    // PrepareToRelease of a node; false after the release wait ran out.
    bool PrepareRelease(const std::wstring& tag) { return PrepareRelease(std::vector<std::wstring>{tag}); }

    // PrepareToRelease asked of every node at once, their reports awaited
    // with one deadline; false when one did not report in time.
    bool PrepareRelease(const std::vector<std::wstring>& tags)
    {
        // Taken before the first request, because a DTM may report its release from inside its own
        // PrepareToRelease call.
        const std::uint64_t before = core->Recorder().LastSeq();
        std::vector<std::wstring> asked;
        for (const std::wstring& tag : tags) {
            auto node = core->Node(tag);
            // A node already in NODE_RELEASED is skipped, so asking again is harmless: a DTM gets
            // PrepareToRelease once.
            if (!node || !node->dtm || node->state == NODE_RELEASED)
                continue;
            CComQIPtr<IDtm> dtm(node->dtm);
            // Drops the node copy, and with it the copy's reference to the DTM, before the call.
            node.reset();
            if (!dtm)
                continue;
            bool granted = false;
            Call(
                tag, "IDtm", "PrepareToRelease", {}, [&](VARIANT_BOOL* r) { return dtm->PrepareToRelease(r); },
                &granted);
            // Set whatever the answer was, because the node is released in any case. A DTM that
            // refuses is not waited for; waiting would just use up the whole release time.
            SetState(tag, NODE_RELEASED);
            if (granted)
                asked.push_back(tag);  // else nothing will be reported
        }
        // One deadline covers all the nodes, so ten silent DTMs cost one release wait and not ten.
        // A late one is named in a message but not kept.
        const auto late = WaitEach("IFrameEvents.OnPreparedToRelease", asked, before, seams.releaseWait);
        for (const std::wstring& tag : late)
            Fail(EXIT_DTM, "\"" + Narrow(tag) + "\" did not report its release in time; released anyway");
        return late.empty();
    }

    // The final release of a node's DTM and container.
    void Release(const std::wstring& tag) { Release(std::vector<std::wstring>{tag}); }

    // The final releases of the nodes, each on a thread of its own, so that
    // what one DTM does on its way out does not hold up the others; back
    // once all are gone.
    void Release(const std::vector<std::wstring>& tags)
    {
        // Gathers the references first and drops them afterwards: while this vector holds them,
        // the nodes can leave the core and the release be recorded without a DTM's closing work
        // running in between.
        std::vector<CComPtr<IUnknown>> dtms;
        for (const std::wstring& tag : tags) {
            auto node = core->Node(tag);
            if (!node)
                continue;
            // A warning only. References handed out through the frame and not given back may keep
            // the DTM alive after this release, and the record then shows which node it was.
            if (node->handOuts > 0)
                core->Recorder().Warning(Narrow(tag), "released with " + std::to_string(node->handOuts) +
                                                          " reference(s) still handed out");
            dtms.push_back(node->dtm);
            node.reset();
            core->RemoveNode(tag);
            core->RecordOut(tag, "IUnknown", "Release", {}, S_OK);
        }
        // A single DTM is released on the calling thread; there is no other it could hold up.
        if (dtms.size() == 1) {
            dtms.clear();
            return;
        }
        std::vector<std::thread> releasing;
        for (CComPtr<IUnknown>& dtm : dtms) {
            try {
                // Each thread joins the multithreaded apartment first, because the final release
                // can run COM code of the DTM. The release must come before CoUninitialize, which
                // is why it is called explicitly and not left to the end of the lambda.
                releasing.emplace_back([last = std::move(dtm)]() mutable {
                    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
                    last.Release();
                    CoUninitialize();
                });
            } catch (...) {
                dtm.Release();  // no thread to spare: released here
            }
        }
        // Waiting here makes the order of the callers hold: ReleaseAll starts on the parents only
        // when the children's releases have ended.
        for (std::thread& thread : releasing)
            thread.join();
    }

    // --- the project --------------------------------------------------------------
    // withDtms false: the file read and its classes checked, no DTM made
    // (for the commands that answer from the file alone).
    int LoadProject(bool withDtms = true)
    {
        // Clears the reason kept from an earlier failure, so that a message about this load cannot
        // carry the cause of an older one.
        zv7::com::ClearLastLocalServerFailure();
        std::string error;
        if (!CProjectFile::Load(projectFile, project, projectMissing, error))
            return Fail(EXIT_USAGE, Narrow(options.project) + ": " + error);
        // A mistyped name never starts a new project: only "new" makes one.
        if (projectMissing)
            return Fail(EXIT_USAGE, Narrow(options.project) + ": no such project; \"zv7frame -p " +
                                        Narrow(options.project) + " new\" makes an empty one");
        // Every class is checked before any DTM is made.
        const auto classes = zv7::com::ClassesImplementingCategory(CATID_FdtDtm);
        // Goes through the whole project before the first DTM exists, so a project with one
        // unregistered class fails without starting and releasing the others.
        for (const ProjectNode& node : project.nodes) {
            CLSID clsid{};
            if (FAILED(CLSIDFromProgID(node.progId.c_str(), &clsid)) ||
                std::find(classes.begin(), classes.end(), clsid) == classes.end())
                return Fail(EXIT_USAGE, Narrow(options.project) + ": the DTM of \"" + Narrow(node.tag) +
                                            "\": " + CStepReasons::NotRegistered(Narrow(node.progId), "DTM"));
        }
        // projectLoaded stays false on this path, so EndOfRun saves nothing, and storedOnly sends
        // "list" to ListStored.
        if (!withDtms) {
            storedOnly = true;
            return EXIT_DONE;
        }
        // Goes in file order, which must have each parent before its children: the checks at the
        // end of the loop ask the parent's DTM for its channel, so the parent must already be in
        // the core and set up.
        for (const ProjectNode& entry : project.nodes) {
            CComPtr<IUnknown> dtm;
            if (!CreateDtm(entry.progId, dtm, error))
                return LoadFailed(error);
            FrameNode node;
            node.tag = entry.tag;
            node.progId = entry.progId;
            node.deviceType = entry.deviceType;
            node.parent = entry.parent;
            node.channel = entry.channel;
            node.channelPath = entry.channelPath;
            node.dtm = dtm;
            node.stream = entry.stream;
            core->AddNode(node);
            CComQIPtr<IPersistStreamInit> persist(dtm);
            CComPtr<IStream> stream;
            // The DTM is given its data set before SetUp calls Environment. What it reads here
            // includes its device type, so SetUp is called without one.
            zv7::com::CreateMemoryStream(entry.stream.data(), entry.stream.size(), &stream);
            const HRESULT hr =
                CallPlain(entry.tag, "IPersistStreamInit", "Load", {{"bytes", std::to_string(entry.stream.size())}},
                          [&] { return persist ? persist->Load(stream) : E_NOINTERFACE; });
            if (hr != S_OK)
                return LoadFailed("\"" + Narrow(entry.tag) + "\" does not load its data set");
            SetState(entry.tag, NODE_LOADED);
            bool noSuchType = false;
            if (!SetUp(entry.tag, std::nullopt, noSuchType))
                return LoadFailed("\"" + Narrow(entry.tag) + "\" cannot be set up");
            const std::string misplaced = CheckLoadedNode(entry);
            if (!misplaced.empty())
                return LoadFailed("\"" + Narrow(entry.tag) + "\": " + misplaced);
            const std::string outOfPlace = PlacementProblem(entry.tag, entry.parent, std::to_string(entry.channel));
            if (!outOfPlace.empty())
                return LoadFailed(outOfPlace);
        }
        // Set after the last node only. A load that breaks off goes through LoadFailed, which
        // releases what was made, and cannot lead to a save that would drop the remaining nodes
        // from the file.
        projectLoaded = true;
        return EXIT_DONE;
    }

    // What create would have refused of a loaded node: a device type its
    // DTM does not offer, a channel its parent does not have, or a channel
    // path other than that channel's. Empty when the node is sound.
    std::string CheckLoadedNode(const ProjectNode& entry)
    {
        CComQIPtr<IDtmInformation> information = Interface<IDtmInformation>(entry.tag);
        CComBSTR info;
        const HRESULT hr = CallPlain(entry.tag, "IDtmInformation", "GetInformation", {},
                                     [&] { return information ? information->GetInformation(&info) : E_NOINTERFACE; });
        if (hr != S_OK || !info)
            return "its DTM gives no information";
        // The init document is built just to see whether the DTM still offers this type; it is not
        // sent, since the data set has already been loaded.
        if (!BuildDtmInit(Text(info), std::to_wstring(entry.deviceType)))
            return "\"" + Narrow(entry.progId) + "\" has no device type " + std::to_string(entry.deviceType);
        if (entry.parent.empty())
            return {};
        CComPtr<IFdtChannel> channel;
        long position = 0;
        if (FindChannel(entry.parent, std::to_string(entry.channel), channel, position) != S_OK)
            return "\"" + Narrow(entry.parent) + "\" has no channel " + std::to_string(entry.channel);
        CComBSTR path;
        // The path is asked for again and compared with the stored one, because Connect later
        // names the node's channel by the stored path. A difference means that the file and the
        // parent's channels no longer agree.
        if (CallPlain(entry.parent, "IFdtChannel", "GetChannelPath", {{"child", Narrow(entry.tag)}},
                      [&] { return channel->GetChannelPath(&path); }) != S_OK ||
            !path || Text(path) != entry.channelPath)
            return "the channel path \"" + Narrow(entry.channelPath) + "\" is not that of channel " +
                   std::to_string(entry.channel) + " of \"" + Narrow(entry.parent) + "\"";
        return {};
    }

    // Why a set-up node cannot stay at its place (below the parent's channel
    // which, or at the top without a parent): the bus categories its device
    // type requires and those the place offers. Empty when it fits.
    std::string PlacementProblem(const std::wstring& tag, const std::wstring& parent, const std::string& which)
    {
        // An empty answer means "no objection", which also covers a node without readable bus
        // categories: what cannot be judged is not refused here. Both Create and LoadProject call
        // this after SetUp, since the DTM must be able to give its information.
        const auto node = core->Node(tag);
        if (!node)
            return {};
        CComQIPtr<IDtmInformation> information = Interface<IDtmInformation>(tag);
        CComBSTR info;
        if (CallPlain(tag, "IDtmInformation", "GetInformation", {},
                      [&] { return information ? information->GetInformation(&info) : E_NOINTERFACE; }) != S_OK ||
            !info)
            return {};
        const auto required = ReadRequiredBusCategories(Text(info), std::to_wstring(node->deviceType));
        if (!required || required->empty())
            return {};
        // Where it could go instead: the nodes whose first channel offers it.
        const auto parentsOffering = [&] {
            // Kept in a lambda because it asks the other DTMs in the project for their channels;
            // it runs only when there is a problem to explain. It looks at each node's channel 1
            // and leaves out the node itself and nodes that are not listed.
            std::vector<std::wstring> tags;
            for (const FrameNode& other : core->Nodes())
                if (other.listed && other.tag != tag && other.dtm) {
                    const auto offered = ChannelOffer(other.tag, "1", tag);
                    if (offered && CNodePlacement::OffersAll(*offered, *required))
                        tags.push_back(other.tag);
                }
            return tags;
        };
        if (parent.empty()) {
            const auto top = CNodePlacement::OfferedAtTheTop();
            if (CNodePlacement::OffersAll(top, *required))
                return {};
            return CNodePlacement::Problem(tag, node->progId, node->deviceType, *required, {}, top, parentsOffering());
        }
        std::wstring place;
        const auto offered = ChannelOffer(parent, which, tag, &place);
        // An empty place means that the parent has no such channel. Place finds that out again and
        // reports it with the fitting message, so nothing is said here.
        if (place.empty())
            return {};  // placing it says what is wrong with the channel
        // A channel that gives no readable list of protocols is not held against the node; only a
        // list that lacks a required category is.
        if (!offered || CNodePlacement::OffersAll(*offered, *required))
            return {};
        return CNodePlacement::Problem(tag, node->progId, node->deviceType, *required, place, offered,
                                       parentsOffering());
    }

    // The bus categories the parent's channel which supports (nullopt when
    // it gives no readable list) and its path (empty: no such channel).
    std::optional<std::vector<BusCategory>> ChannelOffer(const std::wstring& parent, const std::string& which,
                                                         const std::wstring& child, std::wstring* place = nullptr)
    {
        CComPtr<IFdtChannel> channel;
        long position = 0;
        if (FindChannel(parent, which, channel, position) != S_OK)
            return std::nullopt;
        CComBSTR path, protocols;
        CallPlain(parent, "IFdtChannel", "GetChannelPath", {{"child", Narrow(child)}},
                  [&] { return channel->GetChannelPath(&path); });
        // Filled even if the channel gives no path, because the caller reads an empty place as "no
        // such channel". For parent "L1" and channel "2" the substitute is "L1/2".
        if (place)
            *place = path ? Text(path) : parent + L"/" + Widen(which);
        CComQIPtr<IFdtCommunication> communication(channel);
        const HRESULT hr = CallPlain(parent, "IFdtCommunication", "GetSupportedProtocols", {}, [&] {
            return communication ? communication->GetSupportedProtocols(&protocols) : E_NOINTERFACE;
        });
        return hr == S_OK && protocols ? ReadSupportedBusCategories(Text(protocols)) : std::nullopt;
    }

    int LoadFailed(const std::string& error)
    {
        // The DTMs loaded so far are released first, children before parents, and then the reason
        // is printed. What the releases report therefore comes before the load's own message.
        ReleaseAll();
        return Fail(EXIT_USAGE, Narrow(options.project) + ": " + WithServerFailure(error));
    }

    // A failure that a local server's refusal may explain (the catalogue
    // server's runtime folder, a damaged catalogue table), with that reason.
    static std::string WithServerFailure(const std::string& error)
    {
        const std::string reason = zv7::com::LastLocalServerFailure();
        return reason.empty() ? error : error + ": " + reason;
    }

    // Saves the nodes (all, or only the changed ones) and writes the project.
    int Save(bool all)
    {
        // Asks the chosen nodes for their data sets, then writes the project as one file. A node
        // that fails does not stop the others: its last stored bytes are written again, and the
        // result tells of the failure.
        int result = EXIT_DONE;
        bool written = topologyChanged || all;
        for (const FrameNode& node : core->Nodes()) {
            // A node that is not yet configured is passed over, as during a creation. Otherwise a
            // changed node is taken, or each one when all is set.
            if (node.state < NODE_CONFIGURED || !(all || node.changed))
                continue;
            CComQIPtr<IPersistStreamInit> persist(node.dtm);
            CComPtr<IStream> stream;
            CreateStreamOnHGlobal(nullptr, TRUE, &stream);
            // The mark stands in the core for the length of the Save call, so that code reached
            // from inside that call can see it. It is cleared in the same update that stores the
            // new bytes.
            core->UpdateNode(node.tag, [](FrameNode& n) { n.inSave = true; });
            const HRESULT hr = CallPlain(node.tag, "IPersistStreamInit", "Save", {{"clearDirty", "1"}}, [&] {
                return persist && stream ? persist->Save(stream, TRUE) : E_NOINTERFACE;
            });
            std::string bytes;
            // An empty stream counts as a failure even with S_OK, so a DTM that writes nothing
            // cannot replace a good data set with an empty one.
            const bool good = hr == S_OK && zv7::com::GetMemoryStreamBytes(stream, bytes) && !bytes.empty();
            core->UpdateNode(node.tag, [&](FrameNode& n) {
                n.inSave = false;
                if (good) {
                    n.stream = bytes;
                    n.changed = false;
                }
            });
            if (!good) {
                result = Fail(EXIT_DTM, "\"" + Narrow(node.tag) + "\" did not save its data set; the last one is kept");
                continue;
            }
            written = true;
        }
        if (!written)
            return result;
        // The count covers the whole run and is not reset, so one missing audit entry keeps the
        // file as it was for the rest of the run, including the save at the end. The project on
        // disk then never holds a change its trail does not know.
        std::string unaudited;
        if (core->AuditFailures(&unaudited) > 0)
            return Fail(EXIT_DTM, Narrow(options.project) +
                                      " is not saved: a change could not be entered in its audit trail (" + unaudited +
                                      ")");
        Project file;
        file.channel = project.channel;
        for (const FrameNode& node : core->Nodes()) {
            // Unlisted nodes stay out of the file: the helper node of "types", a child its parent
            // has not accepted yet, and a node being deleted.
            if (!node.listed)
                continue;
            file.nodes.push_back(
                {node.tag, node.progId, node.deviceType, node.parent, node.channel, node.channelPath, node.stream});
        }
        std::string error;
        if (!CProjectFile::Save(projectFile, file, error))
            return Fail(EXIT_USAGE, error);
        projectMissing = false;
        topologyChanged = false;
        return result;
    }

    // Children first, the nodes of one depth together: their releases
    // awaited, then the final releases in the same order.
    int ReleaseAll()
    {
        int result = EXIT_DONE;
        // Only the tags are kept. The node copies from ByDepth hold references to the DTMs and
        // would keep them alive through the releases below.
        std::vector<std::vector<std::wstring>> levels;
        for (const auto& level : ByDepth(core->Nodes(), *core)) {
            levels.emplace_back();
            for (const FrameNode& node : level)
                levels.back().push_back(node.tag);
        }
        // All levels are prepared before the first is released, so no DTM disappears while another
        // is still finishing. The follow-ups run in between, while the DTMs they may concern still
        // exist.
        for (const auto& level : levels)
            if (!PrepareRelease(level))
                result = EXIT_DTM;
        core->RunFollowUps();
        for (const auto& level : levels)
            Release(level);
        return result;
    }

    int EndOfRun()
    {
        // The order matters: windows close, changed data sets are saved, communication ends, the
        // root channels close, and then the DTMs go. Saving needs living DTMs, and the DTMs must
        // have given up their communication before the channels are closed. Each stage runs even
        // if an earlier one failed, and the first failure is the result.
        int result = EXIT_DONE;
        core->RunFollowUps();
        // User interfaces close before any DTM goes.
        host.reset();
        core->RunFollowUps();
        if (projectLoaded && !options.noSave)
            result = Save(false);
        // The empty tag stands for all nodes; those that are not connected are passed over.
        const int disconnected = Disconnect({});
        if (result == EXIT_DONE)
            result = disconnected;
        if (online)
            online->CloseAll();
        const int released = ReleaseAll();
        if (result == EXIT_DONE)
            result = released;
        return result;
    }

    // --- commands -------------------------------------------------------------------------
    int Create(const FrameCommand& command)
    {
        const std::wstring progId = Widen(command.args[0]);
        const std::wstring tag = Widen(command.args[1]);
        const std::wstring parent = Widen(command.parent);
        // Taken before anything is made, so that the check near the end sees the DTMs' messages
        // from the whole creation, the parent's included.
        const std::uint64_t before = core->Recorder().LastSeq();
        std::string error;
        zv7::com::ClearLastLocalServerFailure();
        if (!CProjectFile::CheckTag(tag, error))
            return Fail(EXIT_USAGE, "bad tag \"" + command.args[1] + "\": " + error);
        if (core->Node(tag))
            return Fail(EXIT_USAGE, "the tag \"" + command.args[1] + "\" is taken");
        long deviceType = 0;
        if (!ParseNumber(*command.type, -2147483647L, 2147483647L, deviceType))
            return Fail(EXIT_USAGE, "\"" + *command.type + "\" is no device type");
        std::optional<FrameNode> parentNode;
        if (!parent.empty()) {
            // The parent must be listed, so a node that is itself not part of the project cannot
            // take children.
            parentNode = core->Node(parent);
            if (!parentNode || !parentNode->listed)
                return Fail(EXIT_USAGE, "no parent \"" + command.parent + "\"");
        }
        CComPtr<IUnknown> dtm;
        if (!CreateDtm(progId, dtm, error))
            return Fail(EXIT_USAGE, error);
        FrameNode node;
        node.tag = tag;
        node.progId = progId;
        node.deviceType = deviceType;
        node.dtm = dtm;
        // A root node belongs to the project at once. A child is listed by Place after its parent
        // has accepted it; until then neither List nor Save shows it.
        node.listed = parent.empty();
        node.changed = true;
        core->AddNode(node);
        // From here the core holds the DTM. Leaving this local reference in place would keep the
        // DTM alive beyond the release in Abandon.
        dtm.Release();

        CComQIPtr<IPersistStreamInit> persist = Interface<IPersistStreamInit>(tag);
        const HRESULT hr = CallPlain(tag, "IPersistStreamInit", "InitNew", {},
                                     [&] { return persist ? persist->InitNew() : E_NOINTERFACE; });
        bool noSuchType = false;
        if (hr != S_OK)
            return Abandon(tag, EXIT_DTM, WithServerFailure("\"" + command.args[1] + "\" refused a new data set"));
        SetState(tag, NODE_NEW);
        // InitNew on the persist interface has to come first, as it gives the DTM an empty data
        // set that SetUp then fills with the device type. noSuchType decides between a usage error
        // and a DTM failure.
        if (!SetUp(tag, Widen(*command.type), noSuchType)) {
            if (noSuchType)
                return Abandon(tag, EXIT_USAGE,
                               WithServerFailure("\"" + command.args[0] + "\" has no device type " + *command.type));
            return Abandon(tag, EXIT_DTM, WithServerFailure("\"" + command.args[1] + "\" cannot be set up"));
        }
        const std::string outOfPlace = PlacementProblem(tag, parent, command.channel);
        if (!outOfPlace.empty())
            return Abandon(tag, EXIT_USAGE, outOfPlace);
        // Read from the copy made before Place, which marks the parent as changed. Unplace uses it
        // to put the mark back, so a failed creation does not cause the parent to be saved.
        const bool parentChanged = parentNode && parentNode->changed;
        if (!parent.empty()) {
            // On failure Place has already released the node and printed the reason, so its code
            // is passed on as it is.
            const int placed = Place(tag, parent, command.channel);
            if (placed != EXIT_DONE)
                return placed;
        }
        // A DTM that could not write its parameters (its own or those its
        // parent gave it at placement) says so only in a message: the node
        // goes again and the project stays as it was.
        const auto messages = DtmMessagesSince(before, {tag, parent});
        if (!messages.empty()) {
            if (!parent.empty())
                Unplace(tag, parent, parentChanged);
            return Abandon(tag, EXIT_DTM,
                           "\"" + command.args[1] + "\" was not created: " + CStepReasons::Reported(messages) +
                               CStepReasons::LevelNeed(options.level, CStepReasons::DataSetChangeLevel));
        }
        topologyChanged = true;
        return EXIT_DONE;
    }

    // The DTMs' messages for these tags since before, in the order they
    // came, after the time their threads take to deliver them.
    std::vector<std::string> DtmMessagesSince(std::uint64_t before, const std::vector<std::wstring>& tags) override
    {
        // The DTMs send such messages on threads of their own, so the record may be a little
        // behind the calls. The pause keeps the main loop running meanwhile.
        Pause(DtmMessageSettle());
        std::vector<std::string> messages;
        std::uint64_t after = before;
        // Find gives the next match after a sequence number, so moving after to each hit walks
        // through the messages in order and ends when there are no more. The tag is filtered here
        // because one search cannot name several tags.
        while (const auto found = core->Recorder().Find({"IFrameEvents.OnErrorMessage", {}, {}}, after)) {
            after = found->seq;
            if (std::find(tags.begin(), tags.end(), Widen(found->tag)) != tags.end())
                messages.push_back(found->tag + ": " + Printable(found->Arg("text")));
        }
        return messages;
    }

    // Long enough for a message a DTM sent during a call to have arrived.
    std::chrono::milliseconds DtmMessageSettle() const { return seams.second / 10; }

    // A placed child taken out of its parent's channel again, the parent's
    // changed mark as it was before.
    void Unplace(const std::wstring& tag, const std::wstring& parent, bool parentChanged)
    {
        // A node that is not listed was never placed, or has been taken out already; there is
        // nothing to undo.
        const auto node = core->Node(tag);
        if (!node || !node->listed)
            return;
        CComPtr<IFdtChannel> channel;
        long position = 0;
        if (FindChannel(parent, std::to_string(node->channel), channel, position) == S_OK) {
            CComQIPtr<IFdtChannelSubTopology> topology(channel);
            CComBSTR child(tag.c_str());
            if (topology)
                CallPlain(parent, "IFdtChannelSubTopology", "OnRemoveChild", {{"child", Narrow(tag)}},
                          [&] { return topology->OnRemoveChild(child); });
        }
        core->UpdateNode(tag, [](FrameNode& n) { n.listed = false; });
        core->UpdateNode(parent, [&](FrameNode& n) { n.changed = parentChanged; });
    }

    int Abandon(const std::wstring& tag, int code, const std::string& text)
    {
        // The common end of a failed creation: the DTM is prepared, its queued follow-ups run
        // while it still exists, it is released, and then the reason is printed. The caller's code
        // is returned, so this can stand directly in a return statement.
        PrepareRelease(tag);
        core->RunFollowUps();
        Release(tag);
        return Fail(code, text);
    }

    // The parent's channel by position or name, and its position.
    HRESULT FindChannel(const std::wstring& parent, const std::string& which, CComPtr<IFdtChannel>& channel,
                        long& position) override
    {
        // Two failures must stay apart, as Place words them differently: E_FAIL means that the DTM
        // gives no channels at all, E_INVALIDARG that it has channels but not this one.
        CComQIPtr<IDtmChannel> dtmChannel = Interface<IDtmChannel>(parent);
        CComPtr<IFdtChannelCollection> channels;
        HRESULT hr = CallPlain(parent, "IDtmChannel", "GetChannels", {},
                               [&] { return dtmChannel ? dtmChannel->GetChannels(&channels) : E_NOINTERFACE; });
        if (hr != S_OK || !channels)
            return E_FAIL;
        long number = 0;
        CComVariant index;
        // Text that is a number from 1 to 65535 is a position; anything else is passed as a name.
        // "2" asks for the second channel, while "0" and "70000" are out of range and are looked
        // up as names.
        if (ParseNumber(which, 1, 65535, number))
            index = static_cast<long>(number);
        else
            index = CComBSTR(Widen(which).c_str());
        hr = CallPlain(parent, "IFdtChannelCollection", "get_Item", {{"index", which}},
                       [&] { return channels->get_Item(&index, &channel); });
        if (hr != S_OK || !channel)
            return E_INVALIDARG;
        position = number;
        // Found by name, the channel's position is still unknown, but it is what the project file
        // stores. Each channel is fetched by position and compared with the wanted one until they
        // match.
        if (!position) {
            LONG count = 0;
            channels->get_Count(&count);
            CComPtr<IUnknown> wanted;
            // COM promises one fixed pointer per object for IUnknown alone, so the comparison is
            // made on that interface. Pointers to IFdtChannel could differ for the same object. If
            // no position matches, the result is E_INVALIDARG.
            channel->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&wanted));
            for (LONG i = 1; i <= count && !position; ++i) {
                CComVariant at(static_cast<long>(i));
                CComPtr<IFdtChannel> candidate;
                CComPtr<IUnknown> identity;
                if (channels->get_Item(&at, &candidate) == S_OK && candidate &&
                    SUCCEEDED(candidate->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity))) &&
                    identity.p == wanted.p)
                    position = i;
            }
        }
        return position ? S_OK : E_INVALIDARG;
    }

    int Place(const std::wstring& tag, const std::wstring& parent, const std::string& which)
    {
        // Puts a set-up node below its parent's channel. Every failure path abandons the node, so
        // after a code other than EXIT_DONE the tag no longer exists and the caller must not touch
        // it.
        CComPtr<IFdtChannel> channel;
        long position = 0;
        const HRESULT found = FindChannel(parent, which, channel, position);
        if (found == E_INVALIDARG)
            return Abandon(tag, EXIT_USAGE, "\"" + Narrow(parent) + "\" has no channel \"" + which + "\"");
        if (found != S_OK)
            return Abandon(tag, EXIT_DTM, "\"" + Narrow(parent) + "\" gives no channels");
        CComBSTR path;
        HRESULT hr = CallPlain(parent, "IFdtChannel", "GetChannelPath", {{"child", Narrow(tag)}},
                               [&] { return channel->GetChannelPath(&path); });
        if (hr != S_OK || !path)
            return Abandon(tag, EXIT_DTM, "the channel gives no path");
        CComQIPtr<IFdtChannelSubTopology> topology(channel);
        CComBSTR child(tag.c_str());
        bool granted = false;
        // The parent is asked for consent before anything is entered; a channel without the
        // sub-topology interface counts as a refusal. This also makes sure that topology is not
        // null at OnAddChild below.
        Call(
            parent, "IFdtChannelSubTopology", "ValidateAddChild", {{"child", Narrow(tag)}},
            [&](VARIANT_BOOL* r) { return topology ? topology->ValidateAddChild(child, r) : E_NOINTERFACE; }, &granted);
        if (!granted)
            return Abandon(tag, EXIT_DTM, "\"" + Narrow(parent) + "\" does not take \"" + Narrow(tag) + "\" there");
        // Entered before OnAddChild, so that the core already shows the child at its place while
        // the parent's DTM handles the call.
        core->UpdateNode(tag, [&](FrameNode& node) {
            node.parent = parent;
            node.channel = position;
            node.channelPath = Text(path);
            node.listed = true;
        });
        CallPlain(parent, "IFdtChannelSubTopology", "OnAddChild", {{"child", Narrow(tag)}},
                  [&] { return topology->OnAddChild(child); });
        // The parent's data set may now hold something about the child, so the parent is saved
        // with it.
        core->UpdateNode(parent, [](FrameNode& node) { node.changed = true; });
        return EXIT_DONE;
    }

    int Delete(const std::string& tagText)
    {
        const std::wstring tag = Widen(tagText);
        auto node = core->Node(tag);
        if (!node)
            return Fail(EXIT_USAGE, "no node \"" + tagText + "\"");
        // Children are not deleted along with their parent. The caller has to delete from the
        // bottom up, which keeps every stored parent name valid.
        for (const FrameNode& other : core->Nodes())
            if (other.parent == tag)
                return Fail(EXIT_USAGE, "\"" + tagText + "\" has children");
        // A connected node is disconnected first. If that fails, the command ends here with the
        // node still in the project.
        if (node->state >= NODE_COMMUNICATION_SET) {
            const int code = Disconnect(tagText);
            if (code != EXIT_DONE)
                return code;
        }
        CComQIPtr<IDtm> dtm = Interface<IDtm>(tag);
        bool granted = false;
        Call(
            tag, "IDtm", "PrepareToDelete", {},
            [&](VARIANT_BOOL* r) { return dtm ? dtm->PrepareToDelete(r) : E_NOINTERFACE; }, &granted);
        if (!granted)
            return Fail(EXIT_DTM, "\"" + tagText + "\" refused to be deleted");
        SetState(tag, NODE_DELETING);
        // A child needs the parent's consent as well as its own. The channel is found by the
        // stored position, and the parent is marked as changed like after an addition. A root node
        // has nobody else to ask and is just taken off the list.
        if (!node->parent.empty()) {
            CComPtr<IFdtChannel> channel;
            long position = 0;
            if (FindChannel(node->parent, std::to_string(node->channel), channel, position) != S_OK)
                return Fail(EXIT_DTM, "the channel of \"" + tagText + "\" is gone");
            CComQIPtr<IFdtChannelSubTopology> topology(channel);
            CComBSTR child(tag.c_str());
            Call(
                node->parent, "IFdtChannelSubTopology", "ValidateRemoveChild", {{"child", tagText}},
                [&](VARIANT_BOOL* r) { return topology ? topology->ValidateRemoveChild(child, r) : E_NOINTERFACE; },
                &granted);
            if (!granted)
                return Fail(EXIT_DTM, "\"" + Narrow(node->parent) + "\" keeps \"" + tagText + "\"");
            core->UpdateNode(tag, [](FrameNode& n) { n.listed = false; });
            CallPlain(node->parent, "IFdtChannelSubTopology", "OnRemoveChild", {{"child", tagText}},
                      [&] { return topology->OnRemoveChild(child); });
            core->UpdateNode(node->parent, [](FrameNode& n) { n.changed = true; });
        } else {
            core->UpdateNode(tag, [](FrameNode& n) { n.listed = false; });
        }
        // A release report that does not come in time gives an error code, but the node is removed
        // all the same, so the project no longer has it in either case.
        const bool released = PrepareRelease(tag);
        core->RunFollowUps();
        Release(tag);
        topologyChanged = true;
        return released ? EXIT_DONE : EXIT_DTM;
    }

    // The nodes a tag names (itself), or all; parents first.
    std::vector<FrameNode> Selected(const std::string& tagText, bool& known)
    {
        // An empty tag selects all nodes and always counts as known, even in an empty project. The
        // nodes are copies: their state is that of the moment of selection, and each copy holds a
        // reference to its DTM.
        known = true;
        std::vector<FrameNode> nodes = core->Nodes();
        if (tagText.empty())
            return nodes;
        const std::wstring tag = Widen(tagText);
        std::vector<FrameNode> one;
        for (const FrameNode& node : nodes)
            if (node.tag == tag)
                one.push_back(node);
        known = !one.empty();
        return one;
    }

    int Connect(const std::string& tagText)
    {
        // Goes parents first and stops at the first failure; nodes connected before it stay
        // connected. Naming one tag connects that node alone and not its parent.
        bool known = false;
        for (const FrameNode& node : Selected(tagText, known)) {
            // Nodes that are already connected are passed over without a message, so "connect" can
            // be repeated, or used again after new nodes were added.
            if (node.state != NODE_CONFIGURED || !node.listed)
                continue;
            CComPtr<IFdtCommunication> communication;
            std::string via = "null";
            if (node.parent.empty()) {
                std::string error;
                // A root node has no parent channel, so the frame supplies the communication
                // itself through the online steps. A child uses the channel of its parent's DTM.
                communication = online->RootChannel(node.tag, error);
                if (!communication)
                    return Fail(EXIT_USAGE, error);
                via = "DP-V1";
            } else {
                CComPtr<IFdtChannel> channel;
                long position = 0;
                if (FindChannel(node.parent, std::to_string(node.channel), channel, position) != S_OK)
                    return Fail(EXIT_DTM, "the channel of \"" + Narrow(node.tag) + "\" is gone");
                channel->QueryInterface(IID_IFdtCommunication, reinterpret_cast<void**>(&communication));
                via = Narrow(node.channelPath);
            }
            CComQIPtr<IDtm> dtm(node.dtm);
            bool granted = false;
            Call(
                node.tag, "IDtm", "SetCommunication", {{"channel", via}},
                [&](VARIANT_BOOL* r) { return dtm ? dtm->SetCommunication(communication, r) : E_NOINTERFACE; },
                &granted);
            if (!granted)
                return Fail(EXIT_DTM, "\"" + Narrow(node.tag) + "\" refused its communication");
            SetState(node.tag, NODE_COMMUNICATION_SET);
        }
        // Known is set by Selected in the loop's head, so it can be tested only here. For an
        // unknown tag the selection was empty and the loop did nothing.
        if (!known)
            return Fail(EXIT_USAGE, "no node \"" + tagText + "\"");
        return EXIT_DONE;
    }

    // Children first, the nodes of one depth together: each is asked to end
    // its communication, their reports are awaited with one deadline, then
    // each releases it.
    int Disconnect(const std::string& tagText)
    {
        bool known = false;
        const std::vector<FrameNode> selected = Selected(tagText, known);
        if (!known)
            return Fail(EXIT_USAGE, "no node \"" + tagText + "\"");
        int result = EXIT_DONE;
        for (const auto& level : ByDepth(selected, *core)) {
            // Taken again for each level, before its requests, so a report that comes during the
            // request itself is still found.
            const std::uint64_t before = core->Recorder().LastSeq();
            std::vector<std::pair<FrameNode, CComQIPtr<IDtm>>> asked;
            std::vector<std::wstring> reporting;
            for (const FrameNode& node : level) {
                if (node.state != NODE_COMMUNICATION_SET && node.state != NODE_ONLINE)
                    continue;
                CComQIPtr<IDtm> dtm(node.dtm);
                if (!dtm)
                    continue;
                bool granted = false;
                Call(
                    node.tag, "IDtm", "PrepareToReleaseCommunication", {},
                    [&](VARIANT_BOOL* r) { return dtm->PrepareToReleaseCommunication(r); }, &granted);
                // Two lists: reporting holds the nodes that granted the request and will send a
                // report, asked holds them and those that refused. Only the first are waited for,
                // but ReleaseCommunication is then called on both.
                if (granted)
                    reporting.push_back(node.tag);
                asked.emplace_back(node, dtm);
            }
            for (const std::wstring& tag :
                 WaitEach("IFrameEvents.OnPreparedToReleaseCommunication", reporting, before, CommandTimeout()))
                result = Fail(EXIT_DTM, "\"" + Narrow(tag) + "\" did not report the end of its communication");
            for (auto& entry : asked) {
                const FrameNode& node = entry.first;
                CComQIPtr<IDtm>& dtm = entry.second;
                bool granted = false;
                Call(
                    node.tag, "IDtm", "ReleaseCommunication", {},
                    [&](VARIANT_BOOL* r) { return dtm->ReleaseCommunication(r); }, &granted);
                if (!granted) {
                    result = Fail(EXIT_DTM, "\"" + Narrow(node.tag) + "\" kept its communication");
                    continue;
                }
                // Back to NODE_CONFIGURED, the state Connect looks for, so the node can be
                // connected again later.
                SetState(node.tag, NODE_CONFIGURED);
                // The frame closes its own root channel only after the DTM has let go of it. A DTM
                // that kept its communication skips this through the continue above.
                if (node.parent.empty() && online)
                    online->CloseRootChannel(node.tag);
            }
        }
        return result;
    }

    int Transfer(const std::string& tagText, bool upload)
    {
        const std::wstring tag = Widen(tagText);
        // This copy keeps the state from before the transfer. TransferReason needs it, because the
        // node's state and locks may be different by the time a failure is explained.
        const auto node = core->Node(tag);
        if (!node)
            return Fail(EXIT_USAGE, "no node \"" + tagText + "\"");
        // Inside this method the name stands for the DTM's interface and hides the member that
        // holds the frame's online steps.
        CComQIPtr<IDtmOnlineParameter> online = Interface<IDtmOnlineParameter>(tag);
        // The DTM names this id again in its finished event, which is how the wait below tells
        // this transfer's end from that of another.
        const std::wstring invokeId = core->NewInvokeId(tag);
        CComBSTR id(invokeId.c_str()), path(L"FDT");
        const std::uint64_t before = core->Recorder().LastSeq();
        bool granted = false;
        Call(
            tag, "IDtmOnlineParameter", upload ? "UploadRequest" : "DownloadRequest", {{"invokeId", Narrow(invokeId)}},
            [&](VARIANT_BOOL* r) {
                if (!online)
                    return E_NOINTERFACE;
                return upload ? online->UploadRequest(id, path, r) : online->DownloadRequest(id, path, r);
            },
            &granted);
        if (!granted) {
            const std::string reason = TransferReason(*node, upload, before);
            return Fail(EXIT_DTM, "\"" + tagText + "\" refused the " + (upload ? "upload" : "download") +
                                      (reason.empty() ? "" : ": " + reason));
        }
        // Granting the request only starts the transfer; success or failure comes with the event.
        // No end within the command timeout is a failure of its own with its own text.
        std::optional<FrameEvent> event;
        const std::string method = upload ? "IFrameEvents.OnUploadFinished" : "IFrameEvents.OnDownloadFinished";
        if (!WaitEvent({method, {}, {{"invokeId", Narrow(invokeId)}}}, before, CommandTimeout(), &event))
            return Fail(EXIT_DTM, "the " + std::string(upload ? "upload" : "download") + " did not end in time");
        // The event carries a VARIANT_BOOL as text, and true is -1.
        if (event->Arg("success") != "-1") {
            const std::string reason = TransferReason(*node, upload, before);
            return Fail(EXIT_DTM, "the " + std::string(upload ? "upload" : "download") + " of \"" + tagText +
                                      "\" failed" + (reason.empty() ? "" : ": " + reason));
        }
        // What the transfer changed is on disk before the command ends.
        core->RunFollowUps();
        // Only an upload changes the stored data set here, so a download is not followed by a
        // save. The follow-ups run first, so what they still mark as changed is included.
        if (upload && projectLoaded && !options.noSave)
            return Save(false);
        return EXIT_DONE;
    }

    // Why a transfer of the node was refused or failed, from the node's
    // state before the step and what came since before.
    std::string TransferReason(const FrameNode& node, bool upload, std::uint64_t before)
    {
        // Collects facts and leaves the wording to CStepReasons. The lock fact comes from the
        // record: a LockDataSet call for this tag that was answered with 0 since before means that
        // the frame itself refused the lock.
        CStepReasons::TransferFacts facts;
        facts.upload = upload;
        facts.tag = Narrow(node.tag);
        facts.connected = node.state >= NODE_COMMUNICATION_SET;
        facts.level = options.level;
        facts.lockRefusedByFrame =
            core->Recorder().Find({"IFrameContainer.LockDataSet", facts.tag, {{"result", "0"}}}, before).has_value();
        facts.locksHeld = node.locks;
        return CStepReasons::TransferReason(facts);
    }

    int Invoke(const std::string& tagText, const std::string& idText)
    {
        const std::wstring tag = Widen(tagText);
        if (!core->Node(tag))
            return Fail(EXIT_USAGE, "no node \"" + tagText + "\"");
        long functionId = 0;
        ParseNumber(idText, 0, 2147483647L, functionId);
        CComQIPtr<IDtm> dtm = Interface<IDtm>(tag);
        // A fresh id per call, so two runs of the same function in one script are told apart by
        // their finished events.
        const std::wstring invokeId = core->NewInvokeId(tag);
        const std::wstring call = BuildFunctionCall(functionId);
        core->CheckBuilt(tag, "DTMFunctionCall", call);
        CComBSTR id(invokeId.c_str()), callText(call.c_str());
        const std::uint64_t before = core->Recorder().LastSeq();
        bool granted = false;
        Call(
            tag, "IDtm", "InvokeFunctionRequest", {{"invokeId", Narrow(invokeId)}, {"functionId", idText}},
            [&](VARIANT_BOOL* r) { return dtm ? dtm->InvokeFunctionRequest(id, callText, r) : E_NOINTERFACE; },
            &granted);
        if (!granted)
            return Fail(EXIT_DTM, "\"" + tagText + "\" refused function " + idText);
        std::optional<FrameEvent> event;
        if (!WaitEvent({"IFrameEvents.OnInvokedFunctionFinished", {}, {{"invokeId", Narrow(invokeId)}}}, before,
                       CommandTimeout(), &event))
            return Fail(EXIT_DTM, "function " + idText + " of \"" + tagText + "\" did not end in time");
        core->RunFollowUps();
        // Looked at before the success flag, because a missing file explains the outcome better
        // than "failed", and the step counts as a usage error even if the function itself reports
        // success.
        if (const auto unanswered = core->Recorder().Find({"FileDialog", {}, {{"answer", "unanswered"}}}, before))
            return Fail(EXIT_USAGE, "function " + idText + " of \"" + tagText + "\" asked for a file (\"" +
                                        unanswered->Arg("title") +
                                        "\") and none was given: give it with --file PATH (a script's \"file PATH\")");
        if (event->Arg("success") != "-1")
            return Fail(EXIT_DTM, "function " + idText + " of \"" + tagText + "\" failed");
        return EXIT_DONE;
    }

    int Functions(const std::string& tagText)
    {
        const std::wstring tag = Widen(tagText);
        if (!core->Node(tag))
            return Fail(EXIT_USAGE, "no node \"" + tagText + "\"");
        CComQIPtr<IDtm> dtm = Interface<IDtm>(tag);
        CComBSTR empty(L""), functions;
        const HRESULT hr = CallPlain(tag, "IDtm", "GetFunctions", {},
                                     [&] { return dtm ? dtm->GetFunctions(empty, &functions) : E_NOINTERFACE; });
        if (hr != S_OK || !functions)
            return Fail(EXIT_DTM, "\"" + tagText + "\" gives no function list");
        core->CheckReceived(tag, "DTMFunctions", Text(functions));
        // The list has just been fetched, so the core's note that it is out of date no longer
        // applies.
        core->UpdateNode(tag, [](FrameNode& node) { node.functionsStale = false; });
        const auto list = ReadFunctions(Text(functions));
        const auto states = ReadFunctionStates(Text(functions));
        // Both lists are read from the same document and are paired by index below, so a
        // difference in length would put a state beside the wrong function.
        if (!list || !states || states->size() != list->size())
            return Fail(EXIT_DTM, "\"" + tagText + "\" gives an unreadable function list");
        const auto node = core->Node(tag);
        const bool connected = node && node->state >= NODE_COMMUNICATION_SET;
        // Held to the end of the method so that trace lines from other threads cannot land between
        // the functions. The checks that can fail come before it, as Fail takes the same lock.
        std::lock_guard<std::mutex> guard(printLock);
        // Each function with what it needs of the connection.
        for (std::size_t i = 0; i < list->size(); ++i)
            out << Narrow((*list)[i].first) << '\t' << Narrow((*list)[i].second) << '\t'
                << FunctionNeed((*states)[i].applicationId, (*states)[i].enabled, connected) << '\n';
        return EXIT_DONE;
    }

    int Params(const std::string& tagText)
    {
        // Prints the whole document first and then one line per variable, name and value separated
        // by a tab. If the variables cannot be read from it, the document alone is printed and the
        // step still succeeds.
        const std::wstring tag = Widen(tagText);
        if (!core->Node(tag))
            return Fail(EXIT_USAGE, "no node \"" + tagText + "\"");
        CComQIPtr<IDtmParameter> parameter = Interface<IDtmParameter>(tag);
        CComBSTR path(L"FDT"), document;
        const HRESULT hr = CallPlain(tag, "IDtmParameter", "GetParameters", {{"path", "FDT"}}, [&] {
            return parameter ? parameter->GetParameters(path, &document) : E_NOINTERFACE;
        });
        if (hr != S_OK || !document)
            return Fail(EXIT_DTM, "\"" + tagText + "\" gives no parameters");
        core->CheckReceived(tag, "DTMParameter", Text(document));
        const auto variables = ReadVariables(Text(document));
        std::lock_guard<std::mutex> guard(printLock);
        out << Narrow(Text(document)) << '\n';
        if (variables)
            for (const auto& [name, value] : *variables)
                out << Narrow(name) << '\t' << Narrow(value) << '\n';
        return EXIT_DONE;
    }

    // compare TAG: the data set against the device; compare TAG --with OTHER:
    // against the data set of another node of the same DTM and device type.
    int Compare(const std::string& tagText, const std::string& otherText)
    {
        const std::wstring tag = Widen(tagText);
        const auto node = core->Node(tag);
        if (!node)
            return Fail(EXIT_USAGE, "no node \"" + tagText + "\"");
        if (otherText.empty())
            return CompareOnline(tag, tagText);
        const std::wstring other = Widen(otherText);
        const auto partner = core->Node(other);
        if (!partner)
            return Fail(EXIT_USAGE, "no node \"" + otherText + "\"");
        // The DTMs compare data sets of one kind only, so both the class and the device type
        // number have to match before either is asked.
        if (partner->progId != node->progId || partner->deviceType != node->deviceType)
            return Fail(EXIT_USAGE, "\"" + otherText + "\" is not of the type of \"" + tagText + "\"");
        CComQIPtr<IDtmDiagnosis> diagnosis = Interface<IDtmDiagnosis>(tag);
        CComBSTR partnerTag(other.c_str());
        bool granted = false;
        // A compare has three calls: InitCompare names the partner, Compare gives the verdict,
        // ReleaseCompare lets the partner go. If the first is refused there is nothing to release.
        // Once it is granted the interface is known to exist, so the later calls do not test it.
        Call(
            tag, "IDtmDiagnosis", "InitCompare", {{"systemTag", otherText}},
            [&](VARIANT_BOOL* r) { return diagnosis ? diagnosis->InitCompare(partnerTag, r) : E_NOINTERFACE; },
            &granted);
        if (!granted)
            return Fail(EXIT_DTM, "\"" + tagText + "\" refused the compare with \"" + otherText + "\"");
        bool equal = false;
        // equal is false both for different data and for a failed call, so the HRESULT is kept to
        // tell the two apart after the partner has been released.
        const HRESULT hr = Call(
            tag, "IDtmDiagnosis", "Compare", {{"systemTag", otherText}},
            [&](VARIANT_BOOL* r) { return diagnosis->Compare(r); }, &equal);
        // The partner goes back whatever the compare gave: the DTM holds it
        // through the topology until then.
        bool released = false;
        Call(
            tag, "IDtmDiagnosis", "ReleaseCompare", {{"systemTag", otherText}},
            [&](VARIANT_BOOL* r) { return diagnosis->ReleaseCompare(r); }, &released);
        if (hr != S_OK)
            return Fail(EXIT_DTM, "the compare of \"" + tagText + "\" with \"" + otherText + "\" failed");
        {
            std::lock_guard<std::mutex> guard(printLock);
            out << (equal ? "equal" : "different") << '\n';
        }
        // The verdict has been printed by then and stays valid; the step fails nevertheless,
        // because the DTM has not confirmed that it let go of the partner.
        if (!released)
            return Fail(EXIT_DTM, "\"" + tagText + "\" did not end the compare with \"" + otherText + "\"");
        return EXIT_DONE;
    }

    int CompareOnline(const std::wstring& tag, const std::string& tagText)
    {
        CComQIPtr<IDtmOnlineDiagnosis> diagnosis = Interface<IDtmOnlineDiagnosis>(tag);
        const auto deadline = std::chrono::steady_clock::now() + CommandTimeout();
        CComBSTR document;
        HRESULT hr = E_NOINTERFACE;
        std::optional<OnlineCompareAnswer> answer;
        // A DTM still reading its device answers busy: asked again shortly
        // while the time lasts.
        for (;;) {
            // Each try needs an empty string to write into: taking the address of a filled
            // CComBSTR would lose the text of the last round.
            document.Empty();
            // Made directly and not through CallPlain, because the record entry is to include the
            // compare result, which is known only after the answer has been read.
            try {
                if (diagnosis)
                    hr = diagnosis->Compare(&document);
            } catch (...) {
                hr = E_UNEXPECTED;
            }
            answer = hr == S_OK && document ? ReadOnlineCompare(Text(document)) : std::nullopt;
            const std::string flag =
                !answer ? std::string() : Narrow(answer->error.empty() ? answer->flag : answer->error);
            // The result goes with the call, for the scripts' expect, and
            // the whole document to the event log.
            core->RecordOut(tag, "IDtmOnlineDiagnosis", "Compare",
                            {{"compare", flag}, {"document", document ? Narrow(Text(document)) : std::string()}}, hr);
            // Goes on only for the answer "busy" and while time is left. A missing interface, a
            // failed call or an unreadable document leaves the answer empty and ends the loop in
            // the first round.
            if (!answer || answer->error != L"busy" || std::chrono::steady_clock::now() >= deadline)
                break;
            // Waits 50 ms with the main loop running, so a DTM that reads its device with the help
            // of messages can get on with it.
            RunUntil([] { return false; }, kCompareAgainMs);
        }
        if (hr != S_OK || !document)
            return Fail(EXIT_DTM, "\"" + tagText + "\" refused the online compare");
        core->CheckReceived(tag, "DTMOnlineCompare", Text(document));
        if (!answer)
            return Fail(EXIT_DTM, "\"" + tagText + "\" gives an unreadable compare result");
        const std::wstring& error = answer->error;
        {
            std::lock_guard<std::mutex> guard(printLock);
            // One word is printed even if the step then fails, so a reader of out always gets a
            // verdict for a readable answer. The flag decides first, and the error is looked at
            // only when the flag is neither equal nor notEqual.
            out << (answer->flag == L"equal"      ? "equal"
                    : answer->flag == L"notEqual" ? "different"
                    : error == L"noConnection"    ? "no connection"
                    : error == L"busy"            ? "still reading"
                                                  : "not read")
                << '\n';
        }
        // Without the device there is no result, only the reason.
        if (error == L"noConnection")
            return Fail(EXIT_DTM, "\"" + tagText + "\" could not reach its device for the compare");
        if (error == L"busy")
            return Fail(EXIT_DTM, "\"" + tagText + "\" was still reading its device when the time ran out");
        // What is left is a DTM that has not read its device. Its own description is preferred,
        // and the bare error word is used when there is none.
        if (!error.empty())
            return Fail(EXIT_DTM, "\"" + tagText + "\" has not read its device: " +
                                      (answer->descriptor.empty() ? Narrow(error) : Narrow(answer->descriptor)) +
                                      " (upload first)");
        return EXIT_DONE;
    }

    int List()
    {
        std::lock_guard<std::mutex> guard(printLock);
        for (const FrameNode& node : core->Nodes()) {
            // A node not placed yet, or taken out again, is known to the core but is no part of
            // the project.
            if (!node.listed)
                continue;
            out << Narrow(node.tag) << '\t' << Narrow(node.progId) << '\t' << node.deviceType << '\t'
                << NodeStateName(node.state) << '\t' << Narrow(node.channelPath) << '\n';
        }
        return EXIT_DONE;
    }

    // The project as its file holds it, without a DTM: a loaded node comes
    // back configured, so that is the state shown.
    int ListStored()
    {
        std::lock_guard<std::mutex> guard(printLock);
        for (const ProjectNode& node : project.nodes)
            out << Narrow(node.tag) << '\t' << Narrow(node.progId) << '\t' << node.deviceType << '\t'
                << NodeStateName(NODE_CONFIGURED) << '\t' << Narrow(node.channelPath) << '\n';
        return EXIT_DONE;
    }

    int Types(const std::string& progIdText)
    {
        CComPtr<IUnknown> dtm;
        std::string error;
        if (!CreateDtm(Widen(progIdText), dtm, error))
            return Fail(EXIT_USAGE, error);
        FrameNode node;
        // The tag is needed because the calls, the container and the record all find a DTM by its
        // node's tag. Being unlisted, the node is never written to a project.
        node.tag = kTypesTag;
        node.progId = Widen(progIdText);
        node.dtm = dtm;
        node.listed = false;
        core->AddNode(node);
        dtm.Release();
        int result = EXIT_DONE;
        CComQIPtr<IPersistStreamInit> persist = Interface<IPersistStreamInit>(kTypesTag);
        CComQIPtr<IDtm> idtm = Interface<IDtm>(kTypesTag);
        CComQIPtr<IDtmInformation> information = Interface<IDtmInformation>(kTypesTag);
        CComBSTR tag(kTypesTag), info;
        CComPtr<IFrameContainer> container = core->Container(kTypesTag);
        bool granted = false;
        // Goes just as far as the DTM needs to describe itself: a new data set, its environment,
        // then the information. Config and a device type are left out. Each call depends on the
        // one before, and a failure leaves info empty.
        if (CallPlain(kTypesTag, "IPersistStreamInit", "InitNew", {},
                      [&] { return persist ? persist->InitNew() : E_NOINTERFACE; }) == S_OK)
            Call(
                kTypesTag, "IDtm", "Environment", {},
                [&](VARIANT_BOOL* r) { return idtm ? idtm->Environment(tag, container, r) : E_NOINTERFACE; }, &granted);
        if (granted)
            CallPlain(kTypesTag, "IDtmInformation", "GetInformation", {},
                      [&] { return information ? information->GetInformation(&info) : E_NOINTERFACE; });
        // No value means that the information is missing or unreadable, while an empty list means
        // that the DTM answered but knows no types. The two get different messages.
        const auto types = info ? ReadDeviceTypes(Text(info)) : std::nullopt;
        if (!types) {
            result = Fail(EXIT_DTM, "\"" + progIdText + "\" gives no device types");
        } else if (types->empty()) {
            // The DTMs take their device types from the hardware catalogue.
            result = Fail(EXIT_DTM, "\"" + progIdText +
                                        "\" lists no device types: its hardware catalogue gave none (is the "
                                        "catalogue server registered?)");
        } else {
            core->CheckReceived(kTypesTag, "DTMInformation", Text(info));
            std::lock_guard<std::mutex> guard(printLock);
            // Type and name, then where there are any the device icon and the
            // first line that says something of the type's information text
            // (a device description file's opening comment, or why it could
            // not be read).
            for (const DeviceTypeEntry& type : *types) {
                std::string line = Narrow(type.subDeviceType) + '\t' + Narrow(type.name);
                const std::string icon = type.icon.empty() ? std::string() : NativePath(type.icon).string();
                const std::string first = FirstTellingLine(Narrow(type.information));
                // The icon column is written, even empty, whenever a telling line follows, so that
                // line is always the fourth column: type, name, an empty field, text. Information
                // that just repeats the name is left out.
                if (!icon.empty() || (!first.empty() && type.information != type.name))
                    line += '\t' + icon;
                if (!first.empty() && type.information != type.name)
                    line += '\t' + first;
                out << line << '\n';
            }
        }
        // The node is released in any case. A late release report changes the result only if
        // nothing went wrong before.
        if (!PrepareRelease(kTypesTag) && result == EXIT_DONE)
            result = EXIT_DTM;
        Release(kTypesTag);
        return result;
    }

    // A library, or every library of an installed folder (its ".so" files,
    // in name order); each one registered is named.
    int Register(const std::string& target, bool add)
    {
        std::error_code error;
        const fs::path native = NativePath(Widen(target));
        // Anything that is not a folder, a missing path included, is treated as a library, so the
        // error for it comes from RegisterLibrary.
        if (!fs::is_directory(native, error))
            return RegisterLibrary(target, add);
        std::vector<fs::path> libraries;
        for (const fs::directory_entry& entry : fs::directory_iterator(native, error)) {
            if (entry.path().extension() == ".so" && entry.is_regular_file(error))
                libraries.push_back(entry.path());
        }
        if (error)
            return Fail(EXIT_USAGE, "\"" + target + "\" cannot be read: " + error.message());
        if (libraries.empty())
            return Fail(EXIT_USAGE, "\"" + target + "\" holds no library");
        // A folder is listed in no fixed order; sorting makes the output and the first failure the
        // same on each run. After a failure the rest is skipped, and the libraries done before it
        // keep their new registration.
        std::sort(libraries.begin(), libraries.end());
        for (const fs::path& library : libraries) {
            const int code = RegisterLibrary(library.string(), add);
            if (code != EXIT_DONE)
                return code;
        }
        return EXIT_DONE;
    }

    int RegisterLibrary(const std::string& library, bool add)
    {
        // The class registry keeps the library's file-system path.
        const std::wstring path = Widen(fs::absolute(NativePath(Widen(library))).string());
        // A library that others could replace, or put files beside, is not run.
        std::string why;
        std::error_code missing;
        // This check applies to registering and to an existing file. A missing file goes on to the
        // registration call, whose result is turned into a message below, and removing a
        // registration needs no such check.
        if (add && fs::exists(NativePath(path), missing) && !zv7::com::IsTrustedServerLibrary(Narrow(path), &why))
            return Fail(EXIT_USAGE, "\"" + library + "\" is not registered: " + why);
        const HRESULT hr = add ? zv7::com::RegisterServerLibrary(path) : zv7::com::UnregisterServerLibrary(path);
        if (hr == E_ACCESSDENIED)
            return Fail(EXIT_USAGE, "\"" + library + "\" is not loaded: it or its folder may be changed by others");
        if (hr == CO_E_DLLNOTFOUND || hr == CO_E_ERRORINDLL)
            return Fail(EXIT_USAGE, "\"" + library + "\" is no server library");
        if (FAILED(hr))
            return Fail(EXIT_DTM, "the library's registration failed");
        out << (add ? "registered " : "unregistered ") << Narrow(path) << '\n';
        return EXIT_DONE;
    }

    int LinkDemo(const FrameCommand& command)
    {
        // Talks to the station directly, with neither project, schemas nor DTMs; Main calls it
        // before it prepares any of these.
        std::uint32_t address = 0;
        if (!zv7::net::ParseIPv4(command.station.c_str(), &address))
            return Fail(EXIT_USAGE, "\"" + command.station + "\" is no IPv4 address");
        out << "station " << command.station << ", service bus port " << command.sbPort << ", HART port "
            << command.hartPort << '\n';
        bool good = false;
        {
            // The inner block ends the readout's life before the verdict is printed, so whatever
            // its destructor does is over by then.
            CStationReadout readout(address, command.sbPort, command.hartPort);
            good = readout.ReadAll(out);
        }
        out << (good ? "every station object answered\n" : "the station did not answer every read\n");
        return good ? EXIT_DONE : EXIT_DTM;
    }

    // --- the script's own steps ---------------------------------------------------------
    FrameEventMatch Match(const FrameCommand& command) { return {command.event, command.tag, command.keyValues}; }

    // Sends a step to its method by name. The arguments are taken by index without a check, so a
    // command must come from ParseFrameCommand, which has to have made sure of their number.
    int Step(const FrameCommand& command)
    {
        const std::string& name = command.name;
        if (name == "create")
            return Create(command);
        if (name == "delete")
            return Delete(command.args[0]);
        // After a load without DTMs the core is empty, so the list has to come from the project as
        // it was read.
        if (name == "list")
            return storedOnly ? ListStored() : List();
        if (name == "connect")
            return Connect(command.args.empty() ? std::string() : command.args[0]);
        if (name == "disconnect")
            return Disconnect(command.args.empty() ? std::string() : command.args[0]);
        if (name == "upload" || name == "download")
            return Transfer(command.args[0], name == "upload");
        if (name == "functions")
            return Functions(command.args[0]);
        if (name == "params")
            return Params(command.args[0]);
        if (name == "compare")
            return Compare(command.args[0], command.with);
        if (name == "invoke") {
            // The files must be queued before the call, because the function can ask for one while
            // it is still being invoked.
            online->QueueFiles(command.files);
            return Invoke(command.args[0], command.args[1]);
        }
        if (CFrameOnlineSteps::Handles(name))
            return online->Step(command);
        // Takes every configured node, changed or not, and does not look at --no-save, which holds
        // back only the saves after an upload and at the end of the run.
        if (name == "save")
            return Save(true);
        if (name == "open") {
            std::string error;
            // RunOpenCommand works on the host and gets the main loop as a function. The loop's
            // arguments are in the other order there, and its result is dropped because the
            // condition can be asked again.
            const int code = RunOpenCommand(
                *host, command,
                [this](std::chrono::milliseconds time, const std::function<bool()>& done) { RunUntil(done, time); },
                error);
            return code == EXIT_DONE ? code : Fail(code, error);
        }
        if (name == "types")
            return Types(command.args[0]);
        if (name == "register" || name == "unregister")
            return Register(command.args[0], name == "register");
        if (name == "refuse") {
            core->Answers().Refuse(command.args[0]);
            return EXIT_DONE;
        }
        if (name == "grant") {
            core->Answers().Grant(command.args[0]);
            return EXIT_DONE;
        }
        if (name == "sleep") {
            RunUntil([] { return false; }, std::chrono::milliseconds(command.milliseconds));
            return EXIT_DONE;
        }
        if (name == "wait") {
            const auto timeout = command.seconds ? seams.second * *command.seconds : CommandTimeout();
            // Finds an event that came before the step too, as long as it lies after the last
            // expected one. The position does not move, so an "expect" can follow for the same
            // event.
            if (!WaitEvent(Match(command), expectCursor, timeout))
                return Fail(EXIT_DTM, "no " + command.event + " in time");
            return EXIT_DONE;
        }
        if (name == "expect") {
            core->RunFollowUps();
            const auto found = core->Recorder().Find(Match(command), expectCursor);
            if (!found)
                return Fail(EXIT_EXPECTATION, "expected " + command.event + " did not come");
            // Moves on to the match, so each "expect" needs a later event. With matching entries 5
            // and 9, the first one stops at 5, a second at 9, and a third fails. A failed one ends
            // the script.
            expectCursor = found->seq;
            return EXIT_DONE;
        }
        if (name == "expect-none") {
            core->RunFollowUps();
            // Covers the stretch from the last expected event up to now and does not wait; a
            // script that wants to rule out a late event has to sleep or wait first.
            const auto found = core->Recorder().Find(Match(command), expectCursor);
            if (found)
                return Fail(EXIT_EXPECTATION, command.event + " came (entry " + std::to_string(found->seq) + ")");
            return EXIT_DONE;
        }
        return Fail(EXIT_USAGE, "\"" + name + "\" cannot run here");
    }

    int RunSteps(const std::vector<FrameCommand>& steps, const std::string& scriptName)
    {
        for (const FrameCommand& step : steps) {
            const auto start = std::chrono::steady_clock::now();
            // Write failures are checked after each step, so the step that caused one is the step
            // that fails. The first failing step ends the run of steps, and Main then still goes
            // through EndOfRun.
            const int code = WithWriteFailures(Step(step));
            // Quiet, a script tells its steps and their results, not its calls.
            if (options.quiet && !scriptName.empty())
                Print(StepLine(step, code, start));
            if (code != EXIT_DONE) {
                // A single command has no script name and its own message is enough; in a script
                // the file and line are added so that the place can be found.
                if (!scriptName.empty())
                    Fail(code, scriptName + ":" + std::to_string(step.line) + ": step failed");
                return code;
            }
        }
        return EXIT_DONE;
    }

    // A step that made an audit entry or an event line that could not be
    // written fails with the reason, whatever it did besides.
    int WithWriteFailures(int code)
    {
        // Follow-ups still queued belong to this step and can add audit entries and events, so
        // they run before the failures are counted.
        core->RunFollowUps();
        std::string why;
        const std::size_t failures = core->AuditFailures(&why);
        // The total is compared with the one seen before. If a step raises it from 0 to 2, that
        // step fails, and the next one with the total still at 2 does not fail for it again. A
        // step's own failure code is kept.
        if (failures > auditFailuresSeen) {
            auditFailuresSeen = failures;
            Fail(EXIT_DTM, "the audit trail cannot be written: " + why);
            if (code == EXIT_DONE)
                code = EXIT_DTM;
        }
        {
            std::lock_guard<std::mutex> guard(eventsLock);
            // Takes the reason and leaves an empty text, so a broken event file fails one step and
            // not each one after it.
            why = std::exchange(eventsFailure, {});
        }
        if (!why.empty()) {
            Fail(EXIT_DTM, "the event file cannot be written: " + why);
            if (code == EXIT_DONE)
                code = EXIT_DTM;
        }
        return code;
    }

    // The project's own file, once: the folder as the system finds it, a
    // link in the file's own place refused (another user may have put it
    // there to have this frame read or replace a file of theirs choosing).
    bool ResolveProject(std::string& error)
    {
        const fs::path given = NativePath(options.project);
        std::error_code code;
        // A bare file name has no parent path, so the current folder is used. canonical follows
        // links in the folder's path and gives an error for a folder that does not exist.
        const fs::path folder = fs::canonical(given.has_parent_path() ? given.parent_path() : fs::path("."), code);
        // A folder that is not there holds no file: the load says so.
        const fs::path file = code ? given : folder / given.filename();
        // symlink_status looks at the entry itself and does not follow it, which is what makes a
        // link visible here. A file that does not exist yet is no link and passes, as "new" needs.
        if (fs::is_symlink(fs::symlink_status(file, code))) {
            error = Narrow(options.project) + " is a link; name the project's own file";
            return false;
        }
        projectFile = zv7::win::FromNativePath(file.string());
        return true;
    }

    // "upload KPX1: done (0.21 s)".
    static std::string StepLine(const FrameCommand& step, int code, std::chrono::steady_clock::time_point start)
    {
        std::ostringstream line;
        line << step.name;
        for (const std::string& arg : step.args)
            line << ' ' << arg;
        for (const std::string& file : step.files)
            line << ' ' << file;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        line << ": " << (code == EXIT_DONE ? "done" : "failed") << " (" << std::fixed << std::setprecision(2) << seconds
             << " s)";
        return line.str();
    }

    bool ReadScript(const std::string& file, std::vector<FrameCommand>& steps, std::string& error)
    {
        std::ifstream in(NativePath(Widen(file)), std::ios::binary);
        if (!in) {
            error = file + ": cannot be read";
            return false;
        }
        std::string text;
        // One byte more than the limit: a file that is too long arrives longer than allowed and
        // can be told from one of exactly the limit, without being read to its end.
        std::vector<char> buffer(kMaxScriptBytes + 1);
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        text.assign(buffer.data(), static_cast<std::size_t>(in.gcount()));
        std::vector<ScriptLine> lines;
        if (!ReadScriptLines(text, lines, error)) {
            // The text is joined straight after the colon, while the parse error below adds the
            // line number itself. The message is printed as FILE:LINE: reason, so ReadScriptLines
            // has to begin its error with the line number.
            error = file + ":" + error;
            return false;
        }
        for (const ScriptLine& line : lines) {
            FrameCommand command;
            std::string why;
            // All lines are parsed before the first one runs, so a mistake in the last line is
            // found before a DTM has been touched.
            if (!ParseFrameCommand(line.words, true, command, why)) {
                error = file + ":" + std::to_string(line.line) + ": " + why;
                return false;
            }
            command.line = line.line;
            steps.push_back(std::move(command));
        }
        return true;
    }

    int Main(const std::vector<std::string>& arguments)
    {
        std::size_t next = 0;
        std::string error;
        if (!ParseOptions(arguments, next, error))
            return Fail(EXIT_USAGE, error);
        // Without a command the help goes to err with a usage code; when it was asked for, it goes
        // to out and counts as success.
        if (next >= arguments.size() && !helpAsked) {
            std::lock_guard<std::mutex> guard(printLock);
            err << FrameHelpText();
            return EXIT_USAGE;
        }
        FrameCommand command;
        if (!helpAsked &&
            !ParseFrameCommand({arguments.begin() + static_cast<long>(next), arguments.end()}, false, command, error))
            return Fail(EXIT_USAGE, error);
        if (helpAsked || command.name == "help") {
            std::lock_guard<std::mutex> guard(printLock);
            out << FrameHelpText();
            return EXIT_DONE;
        }
        if (command.name == "link-demo")
            return LinkDemo(command);

        // Decided once for the command itself. For a script this is the answer for "run", not for
        // the steps in it.
        const bool needsProject = CommandNeedsProject(command.name);
        if (needsProject && options.project.empty())
            return Fail(EXIT_USAGE, "\"" + command.name + "\" needs -p FILE");
        std::vector<FrameCommand> steps;
        std::string scriptName;
        if (command.name == "run") {
            scriptName = command.args[0];
            if (!ReadScript(scriptName, steps, error)) {
                // FILE:LINE: reason, as editors take it.
                std::lock_guard<std::mutex> guard(printLock);
                err << error << '\n';
                return EXIT_USAGE;
            }
        } else {
            // A single command becomes a script of one step. The empty script name is what tells
            // RunSteps the difference.
            steps.push_back(command);
        }
        projectFile = options.project;
        // The path is resolved before the lock is taken, so two runs that reach one file through
        // different folder names compete for the same lock.
        if ((needsProject || command.name == "new") && !ResolveProject(error))
            return Fail(EXIT_USAGE, error);
        // One frame per project for the whole run, saves included.
        if ((needsProject || command.name == "new") && !projectLock.Acquire(NativePath(projectFile).string(), error))
            return Fail(EXIT_USAGE, error);
        // An empty project is only a file: no DTM, no schema.
        if (command.name == "new") {
            // symlink_status also sees a link whose target is missing, so such a name counts as
            // taken as well.
            std::error_code code;
            if (fs::exists(fs::symlink_status(NativePath(projectFile), code)))
                return Fail(EXIT_USAGE, Narrow(options.project) + " exists already");
            if (!CProjectFile::Save(projectFile, Project{}, error))
                return Fail(EXIT_USAGE, error);
            return EXIT_DONE;
        }
        // Registering a library builds and checks no FDT documents, so it works on a machine that
        // has no schema folder.
        if (command.name != "register" && command.name != "unregister" && !ResolveSchemas(error))
            return Fail(EXIT_USAGE, error);
        if (!options.events.empty()) {
            if (!eventsFile.Create(NativePath(options.events).string(), &error))
                return Fail(EXIT_USAGE, error);
        }
        // Installed after the event file is open and before the first DTM is made, so debug lines
        // from the start of a DTM are caught. The call returns the sink used until then, which Run
        // puts back at the end.
        debugOutput.emplace(zv7::win::SetDebugOutputSink([this](const std::wstring& text) { Debug(text); }));
        core->SetCheckDocuments(options.checkDocuments);
        online = std::make_unique<CFrameOnlineSteps>(*this);
        core->SetOutputFolder(options.out.empty() ? L"." : options.out);
        // A page printing on "PDF" (a label sheet) keeps its document with
        // the run's other output.
        zv7::ui::CPrinterCatalogue::SetPdfFolder(
            options.out.empty() ? QString() : QString::fromStdString(NativePath(options.out).string()));
        if (!options.project.empty()) {
            // The trail stands beside the resolved file and not beside the name that was typed:
            // "work/plant.prj" gives "work/plant.audit.jsonl". It is set before the project is
            // loaded, so changes from then on have a trail to go to.
            const fs::path file = NativePath(projectFile);
            const fs::path audit = file.parent_path() / (file.stem().string() + ".audit.jsonl");
            core->SetAuditTrail(Widen(audit.string()), User().userName);
        }

        // Windows only with a display, unless asked for; asked for without
        // one (and without a platform of Qt's chosen), there is nothing to
        // show them on.
        const bool display = std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
        if (options.gui && !display && std::getenv("QT_QPA_PLATFORM") == nullptr)
            return Fail(EXIT_USAGE,
                        "--gui needs a display (DISPLAY or WAYLAND_DISPLAY): use --headless to run without one");
        // Windows are shown when --gui asks for them, or when there is a display and --headless
        // was not given. The host has to exist before the steps, since "open" uses it without a
        // test.
        host = std::make_unique<CControlHost>(core, options.gui || (!options.headless && display), options.noUi);
        if (needsProject) {
            // A lone "list" reads nothing of a device: the file answers it.
            const int loaded = LoadProject(command.name != "list");
            if (loaded != EXIT_DONE)
                return loaded;
        }
        // The end of the run follows even after a failed step, so windows close, DTMs are
        // released, and changes made before the failure are saved unless --no-save is set. The
        // step's code takes precedence over one from the cleanup.
        const int result = RunSteps(steps, scriptName);
        const int ended = EndOfRun();
        return result != EXIT_DONE ? result : ended;
    }
};

CFrameApplication::CFrameApplication(std::ostream& out, std::ostream& err, FrameSeams seams)
    : m(std::make_unique<Impl>(out, err, std::move(seams)))
{
}

CFrameApplication::~CFrameApplication() = default;

int CFrameApplication::Run(const std::vector<std::string>& arguments)
{
    // Remembered because CoUninitialize may be called only for a successful start. If the thread
    // was already set up for another apartment kind, the run goes on without ending what it did
    // not begin.
    const bool comStarted = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    m->mainThread = GetCurrentThreadId();
    MSG message;
    // Windows creates a thread's message queue on first use, and PostThreadMessage fails without
    // one. The peek has to come before the wake function is installed, or an early wake from
    // another thread would be lost.
    PeekMessageW(&message, nullptr, 0, 0, 0);  // the main thread's queue exists from here
    m->core->SetWake([impl = m.get()] { impl->Wake(); });
    m->InstallSinks();
    int result = EXIT_USAGE;
    try {
        // Exceptions end here as a failed run with their text, so the steps below that take back
        // callbacks and sinks are still carried out.
        result = m->Main(arguments);
    } catch (const std::exception& e) {
        result = m->Fail(EXIT_USAGE, std::string("unexpected failure: ") + e.what());
    }
    // The online steps hold a reference to the Impl and go first. Then the wake function and the
    // recorder's sink are removed, since both captured the Impl and other parts may outlive it.
    // The follow-ups run last, when nothing can wake or print through it any more.
    m->online.reset();
    zv7::ui::CPrinterCatalogue::SetPdfFolder({});
    m->core->SetWake({});
    m->core->Recorder().SetSink({});
    // Nothing posted now can reach a DTM any more.
    m->core->RunFollowUps();
    if (comStarted)
        CoUninitialize();
    // Libraries that unload with the runtime still log into the run's sink.
    if (m->debugOutput)
        zv7::win::SetDebugOutputSink(*m->debugOutput);
    return result;
}

// Makes a new application for each call, so no nodes, options or record entries carry over from
// one run to the next. The streams are used by reference and must live until it returns; the seams
// are copied.
int RunFrame(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err, const FrameSeams& seams)
{
    CFrameApplication application(out, err, seams);
    return application.Run(arguments);
}

}  // namespace zv7::frame
