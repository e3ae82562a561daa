// The hardware database: one getText round trip and a full enumeration of
// the bundled catalogue's modules through the server program (the DTMs'
// client, a socket, the server's worker threads), against the same queries
// in this process, so that the cost of the process boundary is known.
// The server runs under a private registry and runtime folder and ends by
// itself after the run.
//
// A real catalogue is many times the bundled one: the same lookups run over
// a catalogue ten times as large, generated here into a temporary folder
// (counter large_ratio: the large catalogue's time over the bundled one's),
// and a Text table of N generated rows is loaded (counter load_growth: the
// processor time for N rows over 4 times that for N/4 rows; 1 is linear).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchTiming.h"
#include "common/xmlhelperclass/CBrenkXMLMsg.h"
#include "dtmcore/CBrenkHWDBProxy.h"
#include "hwdb/CBrenkHWDBTableRelations.h"
#include "hwdb/CExeModule.h"
#include "hwdb/ICBrenkHWDB.h"
#include "platform/com/CRemoteObject.h"
#include "platform/com/ComRuntime.h"
#include "platform/com/LocalSocket.h"
#include "platform/com/Utf8.h"
#include "platform/com/tests/support/LocalServerSandbox.h"

namespace {

// What is measured is the way through the server: the client keeps no
// answers here (the DTMs' client does).
const bool kAnswersNotKept = (zv7::com::CRemoteObject::SetKeeping(false), true);

constexpr LONG kTextId = 100;
constexpr E_IF_BRENK_LANGUAGE_INDEX kEnglish = E_IF_BRENK_LANGUAGE_INDEX_ENGLISH;
const CComBSTR kCatalogue(zv7::com::Utf8ToWide(ZV7_HWDB_CATALOGUE_DIR).c_str());

// Every module of every kind, as a DTM's module list asks for them.
template <class Ask>
int EnumerateModules(Ask&& ask)
{
    int count = 0;
    for (E_IF_ZV7MODUL_TYPE kind : {E_IF_GRT, E_IF_KPX_PB, E_IF_KPX_ETH, E_IF_KPX_ETH_IP}) {
        ULONG position = 0;
        T_ZV7_MODULINFO info;
        for (ULONG before = position; count < 1000 && ask(kind, &position, &info); before = position) {
            ++count;
            // Central-module kinds leave the position where it was: step on.
            if (position == before)
                ++position;
        }
    }
    return count;
}

struct Served {
    Served()
    {
        ::setenv(CExeModule::IdleTimeoutVariable, "300", 1);
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        LocalServerSandbox::WaitFor(LocalServerSandbox::Spawn({ZV7_BRENKHWDB_PATH, "-RegServer"}));
        proxy = std::make_unique<CBrenkHWDBProxy>();
        proxy->setXMLSchemaPath(kCatalogue);
    }
    ~Served()
    {
        proxy.reset();
        CoUninitialize();
    }
    LocalServerSandbox sandbox{{CLSID_CBrenkHWDB}};
    std::unique_ptr<CBrenkHWDBProxy> proxy;
};

struct InProcess {
    explicit InProcess(const CComBSTR& folder = kCatalogue) : store(folder) { }
    CBrenkXMLMsg store;
    CBrenkHWDBTableRelations queries{&store};
};

namespace fs = std::filesystem;

// A catalogue folder of its own in a library's folder of its own under the
// temporary folder (the catalogue is trusted as that library is), removed at
// the end.
class TemporaryFolder {
public:
    explicit TemporaryFolder(const std::string& name)
        : m_path(fs::temp_directory_path() / (name + "-" + std::to_string(std::random_device()())) / "XML-Files")
    {
        fs::create_directories(m_path);
        fs::copy_file(fs::path(ZV7_HWDB_CATALOGUE_DIR) / "PQ_ZV7_HWDB.xsd", m_path / "PQ_ZV7_HWDB.xsd");
    }
    ~TemporaryFolder()
    {
        std::error_code ignored;
        fs::remove_all(m_path.parent_path(), ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const fs::path& Path() const { return m_path; }
    CComBSTR Folder() const { return CComBSTR(m_path.wstring() + L"/"); }

private:
    fs::path m_path;
};

std::vector<std::string> Lines(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// A column line "<Name>value</Name>" split; false for any other line.
bool SplitColumn(const std::string& line, std::string& name, std::string& value)
{
    if (line.size() < 5 || line[0] != '<' || line[1] == '/' || line.back() != '>')
        return false;
    const std::size_t open = line.find('>');
    const std::size_t close = line.rfind("</");
    if (open == std::string::npos || close == std::string::npos || close <= open)
        return false;
    name = line.substr(1, open - 1);
    value = line.substr(open + 1, close - open - 1);
    return line.compare(close + 2, name.size(), name) == 0;
}

bool IsWholeNumber(const std::string& text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The bundled catalogue with nine more copies of every row, whose ids and
// references are moved out of the bundled ranges, whose type numbers are
// renamed and whose module kinds are ones no query asks for: the same
// questions find the same rows among ten times as many.
void WriteLargeCatalogue(const fs::path& folder)
{
    constexpr int Copies = 9;
    constexpr long long IdStep = 100000;
    for (const auto& entry : fs::directory_iterator(ZV7_HWDB_CATALOGUE_DIR)) {
        if (entry.path().extension() != ".xml")
            continue;
        const std::string table = entry.path().stem().string();
        const std::vector<std::string> lines = Lines(entry.path());
        std::vector<std::string> rows;
        std::string row;
        bool inRow = false;
        for (const std::string& line : lines) {
            if (line == "<" + table + ">")
                inRow = true;
            if (inRow)
                row += line + "\n";
            if (line == "</" + table + ">") {
                rows.push_back(row);
                row.clear();
                inRow = false;
            }
        }
        std::ostringstream out;
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<dataroot>\n";
        for (const std::string& original : rows)
            out << original;
        for (int copy = 1; copy <= Copies; ++copy) {
            for (const std::string& original : rows) {
                std::istringstream in(original);
                for (std::string line, name, value; std::getline(in, line);) {
                    if (SplitColumn(line, name, value) && IsWholeNumber(value)) {
                        const bool key = name == "HardwareNumber" || (name.size() > 2 && name.ends_with("ID")) ||
                                         (name.size() > 3 && name.ends_with("Ref"));
                        if (key)
                            value = std::to_string(std::stoll(value) + copy * IdStep);
                        else if (name == "ModulTyp")
                            value = std::to_string(std::stoll(value) + 100 * copy);
                        line = "<" + name + ">" + value + "</" + name + ">";
                    } else if (SplitColumn(line, name, value) && name == "TypNr") {
                        line = "<TypNr>" + value + "-" + std::to_string(copy) + "</TypNr>";
                    }
                    out << line << "\n";
                }
            }
        }
        out << "</dataroot>\n";
        std::ofstream(folder / entry.path().filename(), std::ios::binary) << out.str();
    }
}

// A Text table of the given number of rows, two languages per text id.
void WriteTextTable(const fs::path& folder, int rows)
{
    std::ostringstream out;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<dataroot>\n";
    for (int i = 0; i < rows; ++i) {
        out << "<Text>\n<TextID>" << (i / 2 + 1) << "</TextID>\n<Language>" << (i % 2) << "</Language>\n<Text>Text "
            << i << " of the generated table</Text>\n</Text>\n";
    }
    out << "</dataroot>\n";
    std::ofstream(folder / "Text.xml", std::ios::binary) << out.str();
}

using zv7bench::BestOfAlternatingRounds;
using zv7bench::Clock;
using zv7bench::MeanSeconds;
using zv7bench::TimedLoop;

const TemporaryFolder& LargeCatalogue()
{
    static const std::unique_ptr<TemporaryFolder> folder = [] {
        auto made = std::make_unique<TemporaryFolder>("hwdb-bench-large");
        WriteLargeCatalogue(made->Path());
        return made;
    }();
    return *folder;
}

// The size of the frame that carries the no-op call (kind, call id, object
// id, interface id, method number), sent each way by the bare echo.
constexpr std::size_t kCallFrameBytes = 29;

// A thread echoing every frame it receives over a UNIX-domain socket of
// this process, both ends reading as the call path does: the floor under
// any call between two processes.
class UnixEcho {
public:
    UnixEcho()
    {
        const char* runtime = std::getenv("ZV7_RUNTIME_DIR");
        m_path = (fs::path(runtime && *runtime ? runtime : fs::temp_directory_path().string()) /
                  ("hwdb-bench-echo-" + std::to_string(std::random_device()())))
                     .string();
        const int listening = zv7::com::detail::ListenLocalSocket(m_path, &m_inode);
        if (listening < 0)
            return;
        m_client = zv7::com::detail::ConnectLocalSocket(m_path);
        m_server = zv7::com::detail::AcceptLocalSocket(listening);
        zv7::com::detail::CloseSocket(listening);
        zv7::com::detail::RemoveLocalSocketFile(m_path, m_inode);
        if (m_client < 0 || m_server < 0)
            return;
        m_echo = std::thread([fd = m_server] {
            std::vector<std::uint8_t> frame;
            zv7::com::detail::CFrameReceiver receiver;
            while (receiver.Receive(fd, frame, 1u << 20) == zv7::com::detail::FrameResult::Ok)
                if (!zv7::com::detail::SendFrame(fd, frame))
                    break;
        });
    }
    ~UnixEcho()
    {
        zv7::com::detail::ShutdownSocket(m_client);
        if (m_echo.joinable())
            m_echo.join();
        zv7::com::detail::CloseSocket(m_client);
        zv7::com::detail::CloseSocket(m_server);
    }
    bool Ready() const { return m_echo.joinable(); }
    bool RoundTrip()
    {
        return zv7::com::detail::SendFrame(m_client, m_request) &&
               m_receiver.Receive(m_client, m_reply, 1u << 20) == zv7::com::detail::FrameResult::Ok;
    }

private:
    std::string m_path;
    std::uint64_t m_inode = 0;
    int m_client = -1;
    int m_server = -1;
    std::thread m_echo;
    std::vector<std::uint8_t> m_request = std::vector<std::uint8_t>(kCallFrameBytes, 0x5A);
    std::vector<std::uint8_t> m_reply;
    zv7::com::detail::CFrameReceiver m_receiver;
};

void BM_RawUnixEcho(benchmark::State& state)
{
    UnixEcho echo;
    if (!echo.Ready()) {
        state.SkipWithError("no socket");
        return;
    }
    for (auto _ : state) {
        if (!echo.RoundTrip()) {
            state.SkipWithError("echo failed");
            break;
        }
    }
}
BENCHMARK(BM_RawUnixEcho)->Unit(benchmark::kMicrosecond);

// The interface's Test call, which does nothing in the server: what the
// call path itself costs, against the bare echo measured in the same run
// (counter server_ratio: the best round of calls over the best round of
// echoes, the rounds taking turns, so that a busy spell of the machine
// weighs on neither side alone).
void BM_NoOpThroughServer(benchmark::State& state)
{
    Served served;
    ICBrenkHWDB* db = nullptr;
    if (FAILED(CoCreateInstance(CLSID_CBrenkHWDB, nullptr, CLSCTX_LOCAL_SERVER, IID_ICBrenkHWDB,
                                reinterpret_cast<void**>(&db))) ||
        db == nullptr) {
        state.SkipWithError("no server");
        return;
    }
    INT value = 0;
    bool failed = false;
    auto call = [&] { failed = FAILED(db->Test(&value)) || failed; };
    TimedLoop(state, call);
    UnixEcho echo;
    const auto [callSeconds, echoSeconds] =
        echo.Ready() ? BestOfAlternatingRounds(call, [&] { echo.RoundTrip(); }) : std::pair<double, double>();
    db->Release();
    if (failed) {
        state.SkipWithError("the call failed");
        return;
    }
    state.counters["call_us"] = callSeconds * 1e6;
    state.counters["echo_us"] = echoSeconds * 1e6;
    state.counters["server_ratio"] = echoSeconds > 0 ? callSeconds / echoSeconds : 0.0;
}
BENCHMARK(BM_NoOpThroughServer)->Unit(benchmark::kMicrosecond);

// getText through the server against the same lookup in this process plus
// two bare echoes, in alternating rounds as above (counter text_ratio: at
// most 1 when the call path adds no more than a round trip's worth on each
// side).
void BM_GetTextThroughServer(benchmark::State& state)
{
    Served served;
    CComBSTR text;
    bool failed = false;
    auto call = [&] { failed = !served.proxy->getText(kTextId, kEnglish, text) || failed; };
    TimedLoop(state, call);
    InProcess local;
    const double lookupSeconds = MeanSeconds([&] { local.queries.getText(kTextId, kEnglish, text); });
    UnixEcho echo;
    const auto [callSeconds, echoSeconds] =
        echo.Ready() ? BestOfAlternatingRounds(call, [&] { echo.RoundTrip(); }) : std::pair<double, double>();
    if (failed) {
        state.SkipWithError("no answer from the server");
        return;
    }
    state.counters["call_us"] = callSeconds * 1e6;
    state.counters["lookup_us"] = lookupSeconds * 1e6;
    state.counters["echo_us"] = echoSeconds * 1e6;
    state.counters["text_ratio"] = echoSeconds > 0 ? callSeconds / (lookupSeconds + 2 * echoSeconds) : 0.0;
}
BENCHMARK(BM_GetTextThroughServer)->Unit(benchmark::kMicrosecond);

void BM_GetTextInProcess(benchmark::State& state)
{
    InProcess local;
    CComBSTR text;
    for (auto _ : state)
        benchmark::DoNotOptimize(local.queries.getText(kTextId, kEnglish, text));
}
BENCHMARK(BM_GetTextInProcess)->Unit(benchmark::kMicrosecond);

void BM_GetTextInProcessLarge(benchmark::State& state)
{
    InProcess bundled;
    CComBSTR text;
    const double bundledSeconds = MeanSeconds([&] { bundled.queries.getText(kTextId, kEnglish, text); });
    InProcess large(LargeCatalogue().Folder());
    if (!large.queries.getText(kTextId, kEnglish, text)) {
        state.SkipWithError("the large catalogue has no such text");
        return;
    }
    const double largeSeconds =
        TimedLoop(state, [&] { benchmark::DoNotOptimize(large.queries.getText(kTextId, kEnglish, text)); });
    state.counters["large_ratio"] = bundledSeconds > 0 ? largeSeconds / bundledSeconds : 0.0;
}
BENCHMARK(BM_GetTextInProcessLarge)->Unit(benchmark::kMicrosecond);

void BM_EnumerateModulesThroughServer(benchmark::State& state)
{
    Served served;
    int modules = 0;
    for (auto _ : state)
        modules = EnumerateModules([&](E_IF_ZV7MODUL_TYPE kind, ULONG* position, T_ZV7_MODULINFO* info) {
            return served.proxy->getModulInformation(kind, kEnglish, position, info);
        });
    state.counters["modules"] = modules;
}
BENCHMARK(BM_EnumerateModulesThroughServer)->Unit(benchmark::kMicrosecond);

void BM_EnumerateModulesInProcess(benchmark::State& state)
{
    InProcess local;
    int modules = 0;
    for (auto _ : state)
        modules = EnumerateModules([&](E_IF_ZV7MODUL_TYPE kind, ULONG* position, T_ZV7_MODULINFO* info) {
            return local.queries.getModulInformation(kind, kEnglish, position, info);
        });
    state.counters["modules"] = modules;
}
BENCHMARK(BM_EnumerateModulesInProcess)->Unit(benchmark::kMicrosecond);

void BM_EnumerateModulesInProcessLarge(benchmark::State& state)
{
    auto enumerate = [](InProcess& local) {
        return EnumerateModules([&](E_IF_ZV7MODUL_TYPE kind, ULONG* position, T_ZV7_MODULINFO* info) {
            return local.queries.getModulInformation(kind, kEnglish, position, info);
        });
    };
    InProcess bundled;
    const int bundledModules = enumerate(bundled);
    const double bundledSeconds = MeanSeconds([&] { enumerate(bundled); });
    InProcess large(LargeCatalogue().Folder());
    int modules = 0;
    const double largeSeconds = TimedLoop(state, [&] { modules = enumerate(large); });
    if (modules != bundledModules)
        state.SkipWithError("the large catalogue lists other modules");
    state.counters["modules"] = modules;
    state.counters["large_ratio"] = bundledSeconds > 0 ? largeSeconds / bundledSeconds : 0.0;
}
BENCHMARK(BM_EnumerateModulesInProcessLarge)->Unit(benchmark::kMicrosecond);

// A store made and its Text table loaded and indexed by the first lookup,
// in processor time: the load runs on this thread alone, and the time
// other processes of a busy machine take does not count.
double LoadTextTableOnce(const TemporaryFolder& folder)
{
    const std::clock_t start = std::clock();
    {
        InProcess local(folder.Folder());
        CComBSTR text;
        benchmark::DoNotOptimize(local.queries.getText(1, kEnglish, text));
    }
    return static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
}

// Four stores of the quarter table loaded one after another and kept until
// all four are loaded: the same rows and the same memory in use as one load
// of the full table, so that the heap and the first touches of fresh pages
// cost both sides alike and only the growth of the load itself shows.
double LoadQuarterTablesFourTimes(const TemporaryFolder& folder)
{
    const std::clock_t start = std::clock();
    {
        std::vector<std::unique_ptr<InProcess>> stores;
        for (int i = 0; i < 4; ++i) {
            stores.push_back(std::make_unique<InProcess>(folder.Folder()));
            CComBSTR text;
            benchmark::DoNotOptimize(stores.back()->queries.getText(1, kEnglish, text));
        }
    }
    return static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
}

void BM_LoadTextTable(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    TemporaryFolder quarter("hwdb-bench-text");
    WriteTextTable(quarter.Path(), rows / 4);
    TemporaryFolder full("hwdb-bench-text");
    WriteTextTable(full.Path(), rows);
    // Each iteration also loads the quarter table four times over, as the
    // reference, one iteration before the full table and the next after it.
    // The best of each side counts, so that neither the order nor a load
    // slowed by the busy machine does.
    double best = 0.0;
    double bestQuarters = 0.0;
    bool quartersFirst = false;
    for (auto _ : state) {
        state.PauseTiming();
        double quarterSeconds = quartersFirst ? LoadQuarterTablesFourTimes(quarter) : 0.0;
        state.ResumeTiming();
        const double seconds = LoadTextTableOnce(full);
        state.SetIterationTime(seconds);
        state.PauseTiming();
        if (!quartersFirst)
            quarterSeconds = LoadQuarterTablesFourTimes(quarter);
        state.ResumeTiming();
        quartersFirst = !quartersFirst;
        best = best == 0.0 ? seconds : std::min(best, seconds);
        bestQuarters = bestQuarters == 0.0 ? quarterSeconds : std::min(bestQuarters, quarterSeconds);
    }
    state.counters["rows"] = rows;
    state.counters["load_growth"] = bestQuarters > 0 ? best / bestQuarters : 0.0;
}
BENCHMARK(BM_LoadTextTable)->Arg(10000)->Arg(40000)->UseManualTime()->Iterations(4)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
