/*
 * Runs the steps that reach a station through its DTMs, and stands in for the user when a page
 * asks for a file, a link or help. Step picks the command. The DTM steps look up the node, ask its
 * DTM or channel for a private interface, record the call with its result and only then judge it,
 * so failed calls are on record too. Installed sits in the platform layers as long as the object
 * lives and turns what happens there into events. Root channels are made on demand, kept by tag
 * and closed before Installed is taken out.
 */
#include "frame/CFrameOnlineSteps.h"

#include <QString>

#include "frame/CFrameApplication.h"
#include "frame/CStepReasons.h"
#include "frame/FrameWords.h"
#include "frame/channel/CFrameDpv1Channel.h"
#include "platform/com/Variant.h"
#include "platform/fdt/IBRENK_Diagnostics.h"
#include "platform/fdt/IBRENK_GetHLL.h"
#include "platform/fdt/IBRENK_Parameter.h"
#include "platform/fdt/IFdtChannelScan.h"
#include "platform/fdt/ProfibusManufacturer.h"
#include "platform/net/Winsock.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/Shell.h"
#include "platform/win/Path.h"
#include "platform/win/Process.h"

namespace zv7::frame {

namespace {

constexpr std::size_t kOrderNumberLength = 20;

// The length comes from SysStringLen, so a zero inside the BSTR does not cut the text short. A
// null BSTR, COM's usual form of an empty string, gives an empty text. The result is a copy: the
// caller may free the BSTR right after.
std::string Utf8(BSTR text)
{
    return text ? Narrow(std::wstring(text, ::SysStringLen(text))) : std::string();
}

// Words are set apart by one space and not quoted, so the text is for reading, not for starting
// the program again: "a b" and "c" give "a b c", just as three single words would.
std::string Joined(const std::vector<std::wstring>& words)
{
    std::string text;
    for (const std::wstring& word : words)
        text += (text.empty() ? "" : " ") + Narrow(word);
    return text;
}

// An empty text passes, 20 characters pass and 21 do not. Bytes above 0x7E are refused whether
// char is signed or not: a signed one is negative and so falls below 0x20.
bool PrintableOrderNumber(const std::string& text)
{
    if (text.size() > kOrderNumberLength)
        return false;
    for (char c : text)
        if (c < 0x20 || c > 0x7E)
            return false;
    return true;
}

// Each call of an enumeration: 1 gives an entry, 0 or 4 ends, 2 failed, 3 busy.
constexpr LONG kEntry = 1, kFailed = 2, kBusy = 3;
// How often a second a busy diagnosis is asked again.
constexpr int kBusyRetriesPerSecond = 50;

}  // namespace

// What the run installs in the platform layers and takes out again.
struct CFrameOnlineSteps::Installed final : zv7::win::IProcessStartObserver,
                                            zv7::ui::IFileDialogProvider,
                                            zv7::ui::IShellHandler {
    // The queue's callback and the three platform layers all hold this object's address, so it
    // must stay where it was made; the owner keeps it behind a unique_ptr.
    explicit Installed(CFrameCore& core)
        : core(core), files(nullptr, [this](const zv7::ui::FileDialogRequest& request,
                                            const zv7::ui::FileDialogAnswer& answer) { Record(request, answer); })
    {
        // Each setter hands back what was installed before. It is kept so that the destructor can
        // restore it instead of leaving the layer empty.
        previousFiles = zv7::ui::SetFileDialogProvider(this);
        previousObserver = zv7::win::SetProcessStartObserver(this);
        previousShell = zv7::ui::SetShellHandler(this);
    }
    ~Installed()
    {
        // Taken out in the reverse order of the constructor. The layers must not keep a pointer to
        // this object once it is gone.
        zv7::ui::SetShellHandler(previousShell);
        zv7::win::SetProcessStartObserver(previousObserver);
        zv7::ui::SetFileDialogProvider(previousFiles);
    }

    // A dialog nobody gave an answer for is cancelled and recorded as
    // unanswered: the step that asked for it fails.
    std::optional<zv7::ui::FileDialogAnswer> Answer(const zv7::ui::FileDialogRequest& request) override
    {
        // Queued answers come first. Only with an empty queue does the code below record the
        // dialog itself, with "unanswered", so that a dialog nobody planned for differs in the
        // record from one cancelled on purpose.
        if (files.Pending() > 0)
            return files.Answer(request);
        const zv7::ui::FileDialogAnswer none{false, {}};
        Record(request, none, "unanswered");
        return none;
    }

    // nothingChosen is the word recorded when the answer holds no path. The queue's callback
    // leaves it at "cancelled"; Answer passes "unanswered".
    void Record(const zv7::ui::FileDialogRequest& request, const zv7::ui::FileDialogAnswer& answer,
                const char* nothingChosen = "cancelled")
    {
        FrameEvent event;
        event.dir = "frame";
        event.method = "FileDialog";
        event.args = {{"kind", request.kind == zv7::ui::FileDialogKind::Save ? "save" : "open"},
                      {"title", request.title.toStdString()},
                      {"proposed", request.proposedName.toStdString()},
                      {"answer", answer.chosen ? answer.path.toStdString() : nothingChosen}};
        // Recorded first, then woken: whoever wakes up must already find the event in the
        // recorder. The other handlers here keep the same order.
        core.Recorder().Record(std::move(event));
        core.Wake();
    }

    // Only observes: the event is written after the start, which is why the process id is already
    // known. Nothing here waits for the tool or ends it.
    void OnProcessStarted(const zv7::win::ProcessStartInfo& info, DWORD processId) override
    {
        FrameEvent event;
        event.dir = "frame";
        event.method = "ProcessStarted";
        // Paths as the user's system writes them.
        event.args = {{"program", zv7::win::ToNativePath(info.program)},
                      {"arguments", Joined(info.arguments)},
                      {"folder", zv7::win::ToNativePath(info.workingDirectory)},
                      {"pid", std::to_string(processId)}};
        core.Recorder().Record(std::move(event));
        core.Wake();
    }

    // Links and help a page opens are the run's record of them.
    void OpenUrl(const QString& url) override { RecordShell("OpenUrl", {{"url", url.toStdString()}}); }
    void ShowHelp(const QString& path, quint32 context) override
    {
        RecordShell("ShowHelp", {{"path", path.toStdString()}, {"context", std::to_string(context)}});
    }
    // Nothing is opened on the desktop. The request ends here as an event with the method's name
    // and its arguments.
    void RecordShell(const char* method, std::vector<std::pair<std::string, std::string>> args)
    {
        FrameEvent event;
        event.dir = "frame";
        event.method = method;
        event.args = std::move(args);
        core.Recorder().Record(std::move(event));
        core.Wake();
    }

    CFrameCore& core;
    zv7::ui::CQueuedFileAnswers files;
    // What the constructor found in each layer, put back by the destructor. Not owned.
    zv7::ui::IFileDialogProvider* previousFiles = nullptr;
    zv7::win::IProcessStartObserver* previousObserver = nullptr;
    zv7::ui::IShellHandler* previousShell = nullptr;
};

CFrameOnlineSteps::CFrameOnlineSteps(IFrameStepHost& host)
    : m_host(host), m_installed(std::make_unique<Installed>(host.Core()))
{
}

CFrameOnlineSteps::~CFrameOnlineSteps()
{
    // The channels are closed here, in the body, while m_installed still exists. What closing sets
    // off can therefore still be observed and recorded.
    CloseAll();
}

// Has to name the same commands as Step. A name listed here without a branch there ends in Step's
// last line as a usage error.
bool CFrameOnlineSteps::Handles(const std::string& name)
{
    return name == "channel" || name == "scan" || name == "set-address" || name == "diagnosis" || name == "hll" ||
           name == "answer" || name == "file";
}

// The arguments are read by index without a count, so the command must come checked: one argument
// for diagnosis, two for scan, set-address, hll and answer. "file" takes any number of paths.
int CFrameOnlineSteps::Step(const FrameCommand& command)
{
    const std::string& name = command.name;
    if (name == "channel")
        return Channel(command);
    if (name == "scan")
        return Scan(command.args[0], command.args[1]);
    if (name == "set-address")
        return SetAddress(command.args[0], command.args[1]);
    if (name == "diagnosis")
        return Diagnosis(command.args[0]);
    if (name == "hll")
        return Hll(command.args[0], command.args[1]);
    if (name == "answer") {
        // The rule is only stored here and serves dialogs that come later. AddRule's refusal is
        // reported as an unknown button, the second argument.
        if (!m_host.Core().DialogRules().AddRule(command.args[0], command.args[1]))
            return m_host.Fail(EXIT_USAGE, "\"" + command.args[1] + "\" is no button");
        return EXIT_DONE;
    }
    if (name == "file") {
        QueueFiles(command.args);
        return EXIT_DONE;
    }
    return m_host.Fail(EXIT_USAGE, "\"" + name + "\" cannot run here");
}

// Paths are added behind those still waiting, so several "file" steps build one queue that the
// dialogs use up in order.
void CFrameOnlineSteps::QueueFiles(const std::vector<std::string>& paths)
{
    for (const std::string& path : paths)
        m_installed->files.Push(QString::fromStdString(path));
}

// --- the parent channel -------------------------------------------------------------

int CFrameOnlineSteps::Channel(const FrameCommand& command)
{
    // Works on a copy, so that a bad value leaves the project untouched: a good sb-port followed
    // by a hart-port of 70000 fails, and the sb-port is not stored either. When a key is given
    // twice, the last one counts.
    ProjectChannelSettings settings = m_host.ChannelSettings();
    for (const auto& [key, value] : command.keyValues) {
        if (key == "address") {
            std::uint32_t address = 0;
            if (!zv7::net::ParseIPv4(value.c_str(), &address))
                return m_host.Fail(EXIT_USAGE, "\"" + value + "\" is no IPv4 address");
            settings.address = value;
        } else if (key == "sb-port" || key == "hart-port") {
            long port = 0;
            if (!ParseNumber(value, 1, 65535, port))
                return m_host.Fail(EXIT_USAGE, "\"" + value + "\" is no port");
            (key == "sb-port" ? settings.sbPort : settings.hartPort) = port;
        } else if (key == "order-number") {
            if (!PrintableOrderNumber(value))
                return m_host.Fail(EXIT_USAGE, "the order number takes up to 20 printable characters");
            settings.orderNumber = value;
        }
    }
    // Without settings the step only prints the present ones, and the project is not marked as
    // changed.
    if (!command.keyValues.empty()) {
        m_host.ChannelSettings() = settings;
        m_host.MarkChanged();
    }
    m_host.Print("address " + settings.address + ", service bus port " + std::to_string(settings.sbPort) +
                 ", HART port " + std::to_string(settings.hartPort) + ", order number \"" + settings.orderNumber +
                 "\"");
    return EXIT_DONE;
}

// One channel for each tag: a second call returns the one already in the map. When Create fails,
// nothing is stored, so the next call tries again with the settings of that moment.
CComPtr<IFdtCommunication> CFrameOnlineSteps::RootChannel(const std::wstring& tag, std::string& error)
{
    auto found = m_channels.find(tag);
    if (found == m_channels.end()) {
        // The project's settings are copied when the channel is made. A "channel" step run later
        // does not reach channels already in the map; they have to be closed and made again.
        const ProjectChannelSettings& project = m_host.ChannelSettings();
        FrameChannelSettings settings;
        settings.address = project.address;
        settings.servicebusPort = project.sbPort;
        settings.hartPort = project.hartPort;
        settings.orderNumber = project.orderNumber;
        settings.manufacturerId = ZV7_PROFIBUS_MANUFACTURER_ID;
        settings.schemaFolder = m_host.Core().SchemaFolder();
        CComPtr<CFrameDpv1Channel> channel = CFrameDpv1Channel::Create(settings, error);
        if (!channel)
            return {};
        found = m_channels.emplace(tag, channel).first;
    }
    // The caller gets its own reference. The channel object may thus outlive its entry in the map.
    return CComPtr<IFdtCommunication>(found->second.p);
}

void CFrameOnlineSteps::CloseRootChannel(const std::wstring& tag)
{
    auto found = m_channels.find(tag);
    if (found == m_channels.end())
        return;
    // The local pointer keeps the channel alive once its entry is erased. Erasing before Close
    // means that a call coming back in during Close no longer finds the channel. CloseAll passes
    // the entry's own key as tag, so tag must not be read after the erase.
    CComPtr<CFrameDpv1Channel> channel = found->second;
    m_channels.erase(found);
    channel->Close();
}

void CFrameOnlineSteps::CloseAll()
{
    // Starts again from the first entry each time, because CloseRootChannel erases it and an
    // iterator held across the call would be invalid.
    while (!m_channels.empty())
        CloseRootChannel(m_channels.begin()->first);
}

// --- scans and the DTMs' private interfaces -------------------------------------------

int CFrameOnlineSteps::Scan(const std::string& tagText, const std::string& which)
{
    const std::wstring tag = Widen(tagText);
    CFrameCore& core = m_host.Core();
    if (!core.Node(tag))
        return m_host.Fail(EXIT_USAGE, "no node \"" + tagText + "\"");
    CComPtr<IFdtChannel> channel;
    long position = 0;
    // E_INVALIDARG means that the channel name is wrong, a usage error. Any other result but S_OK
    // is put down to the DTM.
    const HRESULT found = m_host.FindChannel(tag, which, channel, position);
    if (found == E_INVALIDARG)
        return m_host.Fail(EXIT_USAGE, "\"" + tagText + "\" has no channel \"" + which + "\"");
    if (found != S_OK)
        return m_host.Fail(EXIT_DTM, "\"" + tagText + "\" gives no channels");
    CComQIPtr<IFdtChannelScan> scan(channel);
    const std::wstring invokeId = core.NewInvokeId(tag);
    CComBSTR id(invokeId.c_str()), request(L"");
    // Taken before the request: a DTM may answer while ScanRequest is still running, and the wait
    // must count that answer as well.
    const std::uint64_t before = core.Recorder().LastSeq();
    VARIANT_BOOL accepted = VARIANT_FALSE;
    // Stays as it is when the channel lacks the scan interface, so this case is recorded and
    // refused like a failed call.
    HRESULT hr = E_NOINTERFACE;
    try {
        if (scan)
            hr = scan->ScanRequest(id, request, &accepted);
    } catch (...) {
        // An exception must not skip the record below or end the run; it becomes an ordinary
        // failure of the step.
        hr = E_UNEXPECTED;
    }
    core.RecordOut(tag, "IFdtChannelScan", "ScanRequest", {{"invokeId", Narrow(invokeId)}, {"channel", which}}, hr,
                   static_cast<int>(accepted));
    if (hr != S_OK || accepted != VARIANT_TRUE)
        return m_host.Fail(EXIT_DTM, "\"" + tagText + "\" refused the scan of \"" + which + "\"");
    std::optional<FrameEvent> event;
    // The invoke id ties the answer to this request, so a late result of an earlier scan is not
    // taken for it.
    if (!m_host.WaitEvent({"OnScanResponse", {}, {{"invokeId", Narrow(invokeId)}}}, before, m_host.CommandTimeout(),
                          &event))
        return m_host.Fail(EXIT_DTM, "the scan of \"" + which + "\" gave no result in time");
    m_host.Print(event->Arg("document"));
    return EXIT_DONE;
}

int CFrameOnlineSteps::SetAddress(const std::string& tagText, const std::string& text)
{
    const std::wstring tag = Widen(tagText);
    CFrameCore& core = m_host.Core();
    auto node = core.Node(tag);
    if (!node)
        return m_host.Fail(EXIT_USAGE, "no node \"" + tagText + "\"");
    std::uint32_t address = 0;
    long number = 0;
    // Dotted notation is tried first, then a plain number. Text that is neither ends the step
    // before the DTM is called.
    if (!zv7::net::ParseIPv4(text.c_str(), &address)) {
        if (!ParseNumber(text, 0, 4294967295L, number))
            return m_host.Fail(EXIT_USAGE, "\"" + text + "\" is no address");
        address = static_cast<std::uint32_t>(number);
    }
    CComQIPtr<IBRENK_Parameter> parameter(node->dtm);
    const std::uint64_t before = core.Recorder().LastSeq();
    HRESULT hr = E_NOINTERFACE;
    try {
        if (parameter)
            hr = parameter->setBusAddress(address);
    } catch (...) {
        hr = E_UNEXPECTED;
    }
    core.RecordOut(tag, "IBRENK_Parameter", "setBusAddress", {{"address", std::to_string(address)}}, hr);
    // A refused write may also show only as the DTM's message.
    const auto messages = m_host.DtmMessagesSince(before, {tag});
    // Success needs both S_OK and silence: even with S_OK, one message from this DTM since the
    // call fails the step, and its text goes into the reason. S_FALSE counts as a refusal too.
    if (hr != S_OK || !messages.empty()) {
        const std::string reported = CStepReasons::Reported(messages);
        return m_host.Fail(EXIT_DTM, "\"" + tagText + "\" did not take the address " + text +
                                         (reported.empty() ? "" : ": " + reported) +
                                         CStepReasons::LevelNeed(m_host.Level(), CStepReasons::AddressLevel));
    }
    return EXIT_DONE;
}

int CFrameOnlineSteps::Diagnosis(const std::string& tagText)
{
    const std::wstring tag = Widen(tagText);
    CFrameCore& core = m_host.Core();
    auto node = core.Node(tag);
    if (!node)
        return m_host.Fail(EXIT_USAGE, "no node \"" + tagText + "\"");
    CComQIPtr<IBRENK_Diagnostics> diagnostics(node->dtm);
    if (!diagnostics)
        return m_host.Fail(EXIT_DTM, "\"" + tagText + "\" gives no diagnosis");
    // One deadline for both loops below: time spent on a busy diagnosis is missing for a busy
    // station state.
    const auto deadline = std::chrono::steady_clock::now() + m_host.CommandTimeout();
    // A busy answer (the records are on their way from the station) is
    // asked again after a short while, as long as the time lasts.
    const auto busyInterval = m_host.Second() / kBusyRetriesPerSecond;
    // Gives up when the pause would end after the deadline, instead of sleeping past it. With a
    // Second() of 1000 ms the interval is 20 ms.
    auto busyAgain = [&] {
        if (std::chrono::steady_clock::now() + busyInterval > deadline)
            return false;
        m_host.Pause(busyInterval);
        return true;
    };
    // 1 starts the enumeration, 0 goes on with it. It drops to 0 only after an entry has come, so
    // a busy start is repeated as a start: busy, entry, entry, end is asked with 1, 1, 0, 0.
    BYTE first = 1;
    for (;;) {
        T_IF_DIAGNOSIS entry{};
        // Set to failed beforehand, so a call that returns without writing a status is not read as
        // the end of the list.
        LONG status = kFailed;
        HRESULT hr = E_FAIL;
        try {
            hr = diagnostics->getDiagnosis(0, first, &entry, &status);
        } catch (...) {
            hr = E_UNEXPECTED;
        }
        core.RecordOut(tag, "IBRENK_Diagnostics", "getDiagnosis", {{"first", std::to_string(first)}}, hr, status);
        // The strings belong to the caller. They are copied before they are freed, and freed
        // before any of the checks can leave the loop; both hold for the state texts further down
        // as well.
        const std::string name = Utf8(entry.name), tooltip = Utf8(entry.tooltip);
        ::SysFreeString(entry.name);
        ::SysFreeString(entry.tooltip);
        // The value is not printed, but it may own memory and has to be released with each entry.
        VariantClear(&entry.value);
        if (hr != S_OK || status == kFailed)
            return m_host.Fail(EXIT_DTM, "the diagnosis of \"" + tagText + "\" failed");
        if (status == kBusy) {
            if (!busyAgain())
                return m_host.Fail(EXIT_DTM, "\"" + tagText + "\" stayed busy");
            continue;
        }
        // Neither an entry, a failure nor busy: the list is over. An empty list prints nothing and
        // still goes on to the station state.
        if (status != kEntry)
            break;
        first = 0;
        m_host.Print(name + "\t" + DiagnosisEntryStateName(entry.icon) + "\t" + tooltip);
    }
    // Loops only for busy answers; every other answer returns from the method.
    for (;;) {
        T_IF_STATION_STATE state{};
        LONG status = kFailed;
        HRESULT hr = E_FAIL;
        try {
            hr = diagnostics->getStationState(&state, &status);
        } catch (...) {
            hr = E_UNEXPECTED;
        }
        core.RecordOut(tag, "IBRENK_Diagnostics", "getStationState", {}, hr, status);
        const std::string left = Utf8(state.leftStateText), right = Utf8(state.rightStateText);
        ::SysFreeString(state.leftStateText);
        ::SysFreeString(state.rightStateText);
        // An I/O module has no station state of its own: its entries are all.
        if (hr == E_NOTIMPL)
            return EXIT_DONE;
        // Comes after the E_NOTIMPL test on purpose: in the other order a module without a station
        // state would fail here.
        if (hr != S_OK || status == kFailed)
            return m_host.Fail(EXIT_DTM, "\"" + tagText + "\" gives no device status");
        if (status == kBusy) {
            if (!busyAgain())
                return m_host.Fail(EXIT_DTM, "\"" + tagText + "\" stayed busy");
            continue;
        }
        // The central module (and a second one where the station has it),
        // then each slot that holds a module.
        m_host.Print("central module\t" + CentralModuleClassName(state.leftState) + "\t" + SingleSpaced(left));
        // A state of 0 means there is nothing to show, here as for the slots. Slots are counted
        // from 0 in the array and from 1 in the output: slotState[0] is printed as "slot 1".
        if (state.rightState != 0)
            m_host.Print("second central module\t" + CentralModuleClassName(state.rightState) + "\t" +
                         SingleSpaced(right));
        for (int slot = 0; slot < ZV7_IF_SLOT_COUNT; ++slot)
            if (state.slotState[slot] != 0)
                m_host.Print("slot " + std::to_string(slot + 1) + "\t" + SlotStateName(state.slotState[slot]));
        return EXIT_DONE;
    }
}

// Asks for the live list until the DTM marks it valid, then prints one line for each channel.
// Slots count from 1, as the user types them, while channels count from 0.
int CFrameOnlineSteps::Hll(const std::string& tagText, const std::string& slotText)
{
    const std::wstring tag = Widen(tagText);
    CFrameCore& core = m_host.Core();
    auto node = core.Node(tag);
    if (!node)
        return m_host.Fail(EXIT_USAGE, "no node \"" + tagText + "\"");
    long slot = 0;
    if (!ParseNumber(slotText, 1, ZV7_IF_SLOT_COUNT, slot))
        return m_host.Fail(EXIT_USAGE, "\"" + slotText + "\" is no slot");
    CComQIPtr<IBRENK_GetHLL> live(node->dtm);
    const auto deadline = std::chrono::steady_clock::now() + m_host.CommandTimeout();
    T_IF_HLL_DATA data{};
    BYTE first = 1;
    for (;;) {
        // Cleared before each call, so that nothing from an unfinished answer is left in the list
        // that gets printed.
        data = T_IF_HLL_DATA{};
        LONG error = E_ZV7_UNKNOWN;
        HRESULT hr = E_NOINTERFACE;
        try {
            if (live)
                hr = live->getHLLData(first, slot, &error, &data);
        } catch (...) {
            hr = E_UNEXPECTED;
        }
        core.RecordOut(tag, "IBRENK_GetHLL", "getHLLData",
                       {{"slot", slotText}, {"first", std::to_string(first)}, {"error", std::to_string(error)}}, hr);
        // Two results are checked: hr for the call itself, error for what the DTM says of the
        // list. A missing interface shows as E_NOINTERFACE, a DTM that sets no error as
        // E_ZV7_UNKNOWN.
        if (hr != S_OK || error != E_ZV7_OK)
            return m_host.Fail(EXIT_DTM, "\"" + tagText + "\" gives no HART live list of slot " + slotText);
        if (data.valid)
            break;
        // The list is still being read from the station: asked again each
        // second while the time lasts.
        first = 0;
        // Fails early when another second would not fit. With a timeout of five seconds and quick
        // calls, the list is asked for at about 0, 1, 2, 3 and 4 seconds.
        if (std::chrono::steady_clock::now() + m_host.Second() > deadline)
            return m_host.Fail(EXIT_DTM, "the HART live list of slot " + slotText + " did not come in time");
        m_host.Pause(m_host.Second());
    }
    // A channel of a module without HART, or one whose scan is being reset,
    // answers "present": there is no device to tell of there.
    for (int channel = 0; channel < ZV7_IF_HART_CHANNELS; ++channel) {
        const T_IF_CHANNEL_DATA& entry = data.channel[channel];
        std::string line = "channel " + std::to_string(channel) + "\t" + HartChannelStateName(entry.state);
        // The device column appears only for states that say something about a device; other lines
        // end after the state.
        if (HartStateTellsDevice(entry.state))
            line += entry.present ? "\tdevice" : "\tno device";
        m_host.Print(line);
    }
    return EXIT_DONE;
}

}  // namespace zv7::frame
