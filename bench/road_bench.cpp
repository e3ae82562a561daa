// The engineer's road through a whole station, as zv7frame runs it in this
// process: the central-module and I/O-module DTMs registered in a registry
// of the run's own, the station simulator playing a 16-module station, the
// catalogue through its server program.
//
// BM_Road16 runs three scripts: creating the central module and its 16
// I/O modules; connecting, uploading, downloading, reading the diagnosis
// and letting it run for 3 s, followed by the end of the run; and
// connect/upload/disconnect cycles. Its counters:
// - end_ratio: the end of the run (disconnect, release, final release of
//   the 17 DTMs) over the waits the DTMs must keep on the way, each depth's
//   DTMs waiting at the same time (timed here with threads that do just
//   those waits);
// - upload_pauses: the transport's wake-up pauses per service-bus telegram
//   of the upload (counted);
// - status_reads_per_s: the station status reads (00 01) the station took
//   per second while the diagnosis ran (counted by the simulator);
// - create_calls: calls to the catalogue's server per distinct question
//   while the 17 DTMs are created (counted);
// - rss_growth_kib: the frame's resident memory after the last cycle less
//   that after the fifth (ZV7_ROAD_CYCLES cycles, default 50).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchStation.h"
#include "dtmcore/T_DTM_TIMING.h"
#include "frame/CFrameApplication.h"
#include "kpxdtm/CDPV1ClientSocket.h"
#include "platform/com/CRemoteObject.h"
#include "platform/win/ProcessCounters.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The catalogue's module ids of the station's slots in order (the analog
// HART input 1, analog HART output 3, 16 digital inputs 4, 8 digital
// outputs 6, temperature input 7); 30 the Ethernet central module.
constexpr int kSlotTypes[16] = {1, 3, 4, 6, 7, 6, 1, 1, 6, 1, 6, 3, 3, 4, 1, 1};
constexpr int kCentralModuleType = 30;
constexpr int kRssSampleCycle = 5;
// How long the diagnosis runs while its status reads are counted.
constexpr int kDiagnosisMs = 3000;

// Hands every finished output line to a callback: the frame's step lines
// ("upload KPX1: done (0.21 s)") tell the benchmark where the run is.
class LineWatcher : public std::streambuf {
public:
    explicit LineWatcher(std::function<void(const std::string&)> onLine) : m_onLine(std::move(onLine)) { }

protected:
    int_type overflow(int_type c) override
    {
        if (c == traits_type::eof())
            return traits_type::not_eof(c);
        if (c == '\n') {
            m_onLine(m_line);
            m_line.clear();
        } else {
            m_line += static_cast<char>(c);
        }
        return c;
    }

private:
    std::function<void(const std::string&)> m_onLine;
    std::string m_line;
};

bool StartsWith(const std::string& text, const std::string& head)
{
    return text.rfind(head, 0) == 0;
}

long ResidentKiB()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (StartsWith(line, "VmRSS:"))
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return 0;
}

unsigned long Counter(const char* name)
{
    return zv7::win::ProcessCounter(name);
}

// The waits a DTM keeps on the way out, all DTMs of one depth at once,
// depth after depth: ending the communication, the release, the destructor.
double MandatedWaitsTogether(const std::vector<int>& depthSizes)
{
    const T_DTM_TIMING timing;
    const std::vector<DWORD> waits = {timing.beforePreparedToReleaseCommunication,
                                      timing.guiClosePoll + timing.afterGuiClose + timing.beforePreparedToRelease,
                                      timing.destructorPause};
    const Clock::time_point start = Clock::now();
    for (DWORD wait : waits) {
        for (int size : depthSizes) {
            std::vector<std::thread> dtms;
            for (int i = 0; i < size; ++i)
                dtms.emplace_back([wait] { std::this_thread::sleep_for(std::chrono::milliseconds(wait)); });
            for (std::thread& dtm : dtms)
                dtm.join();
        }
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

class Road {
public:
    Road()
    {
        std::random_device random;
        m_work = fs::temp_directory_path() / ("zv7-road-" + std::to_string(random()) + std::to_string(random()));
        fs::create_directories(m_work / "registry");
        fs::create_directories(m_work / "run");
        fs::permissions(m_work / "run", fs::perms::owner_all);
        fs::permissions(m_work / "registry", fs::perms::owner_all);
        ::setenv("ZV7_REGISTRY", (m_work / "registry").c_str(), 1);
        ::setenv("ZV7_RUNTIME_DIR", (m_work / "run").c_str(), 1);
        ::setenv("ZV7_HWDB_IDLE_MS", "1000", 1);
        ::setenv("ZV7_DEBUG_OUTPUT", "off", 1);
    }
    ~Road()
    {
        std::error_code code;
        fs::remove_all(m_work, code);
    }

    // A copy of the installed folder with the simulator's ports in its port
    // file, registered.
    bool Install(const BenchStation& station)
    {
        const fs::path dtms = m_work / "dtm";
        fs::copy(ZV7_INSTALLED_FOLDER, dtms, fs::copy_options::recursive);
        std::ofstream(dtms / "PortSetting.ini")
            << "[ZV7 DTM Ethernet Port Settings]\nSB_Port=" << station.Port(zv7sim::E_SIM_CHANNEL::Servicebus)
            << "\nHART_Port=" << station.Port(zv7sim::E_SIM_CHANNEL::Hart) << "\n";
        const std::string server = std::string("\"") + ZV7_BRENKHWDB_PATH + "\" -RegServer";
        if (std::system(server.c_str()) != 0)
            return false;
        return Frame({"register", dtms.string()}) == zv7::frame::EXIT_DONE;
    }

    int Script(const std::string& name, const std::string& text, const std::function<void(const std::string&)>& onLine)
    {
        const fs::path script = m_work / (name + ".zv7s");
        std::ofstream(script) << text;
        // Only "new" makes a project.
        const fs::path project = m_work / "road.zv7p";
        if (!fs::exists(project) && Frame({"-p", project.string(), "new"}) != 0)
            return 2;
        return Frame({"-p", (m_work / "road.zv7p").string(), "--schemas", ZV7_FDT_SCHEMA_DIR, "--level",
                      "planningEngineer", "--answer", "yes", "--out", m_work.string(), "-q", "--events",
                      (m_work / (name + ".events")).string(), "run", script.string()},
                     onLine);
    }

    std::string error;

private:
    int Frame(
        const std::vector<std::string>& arguments,
        const std::function<void(const std::string&)>& onLine = [](const std::string&) {})
    {
        LineWatcher watcher(onLine);
        std::ostream out(&watcher);
        std::ostringstream err;
        const int code = zv7::frame::RunFrame(arguments, out, err);
        error = err.str();
        return code;
    }

    fs::path m_work;
};

std::string CreateScript()
{
    std::ostringstream script;
    script << "create BRENK.ZV7KPXDtm KPX1 --type " << kCentralModuleType << "\nset-address KPX1 127.0.0.1\n";
    for (int slot = 1; slot <= 16; ++slot) {
        const std::string number = (slot < 10 ? "0" : "") + std::to_string(slot);
        script << "create BRENK.ZV7GRTDtm GRT" << number << " --type " << kSlotTypes[slot - 1]
               << " --parent KPX1 --channel \"Slot " << number << "\"\n";
    }
    return script.str();
}

void BM_Road16(benchmark::State& state)
{
    BenchStation station;
    Road road;
    if (!station.ready || !road.Install(station)) {
        state.SkipWithError(("the road cannot be set up: " + road.error).c_str());
        return;
    }
    int cycles = 50;
    if (const char* asked = std::getenv("ZV7_ROAD_CYCLES"))
        cycles = std::max(kRssSampleCycle + 1, std::atoi(asked));

    double endSeconds = 0, floorSeconds = 0, uploadPauses = 0, createCalls = 0, statusReadsPerSecond = 0;
    long rssAtSample = 0, rssAtEnd = 0;
    for (auto _ : state) {
        // Creating the station: the catalogue's calls per distinct question.
        const unsigned long callsBefore = zv7::com::CRemoteObject::CallCount();
        const std::size_t keptBefore = zv7::com::CRemoteObject::KeptAnswerCount();
        if (road.Script("create", CreateScript(), [](const std::string&) {}) != zv7::frame::EXIT_DONE) {
            state.SkipWithError(("creating the station failed: " + road.error).c_str());
            return;
        }
        const double questions = static_cast<double>(zv7::com::CRemoteObject::KeptAnswerCount() - keptBefore);
        createCalls =
            questions > 0 ? static_cast<double>(zv7::com::CRemoteObject::CallCount() - callsBefore) / questions : 0;

        // The road: the upload's pauses per telegram, the status reads while
        // the diagnosis runs, then the end of the run.
        unsigned long pausesAtUpload = 0, telegramsAtUpload = 0, statusReadsAtDiagnosis = 0;
        Clock::time_point diagnosisRead{}, lastStep{};
        const int code = road.Script(
            "road", "connect\nupload KPX1\ndownload KPX1\ndiagnosis KPX1\nsleep " + std::to_string(kDiagnosisMs) + "\n",
            [&](const std::string& line) {
                if (StartsWith(line, "connect:")) {
                    pausesAtUpload = Counter(CDPV1ClientSocket::WakePauseCounter);
                    telegramsAtUpload = Counter(CDPV1ClientSocket::TelegramCounter);
                } else if (StartsWith(line, "upload KPX1:")) {
                    const double telegrams =
                        static_cast<double>(Counter(CDPV1ClientSocket::TelegramCounter) - telegramsAtUpload);
                    uploadPauses =
                        telegrams > 0
                            ? static_cast<double>(Counter(CDPV1ClientSocket::WakePauseCounter) - pausesAtUpload) /
                                  telegrams
                            : 0;
                } else if (StartsWith(line, "diagnosis KPX1:")) {
                    diagnosisRead = Clock::now();
                    statusReadsAtDiagnosis = station.log.statusReads.load();
                } else if (StartsWith(line, "sleep:")) {
                    lastStep = Clock::now();
                    const double seconds = std::chrono::duration<double>(lastStep - diagnosisRead).count();
                    statusReadsPerSecond =
                        seconds > 0
                            ? static_cast<double>(station.log.statusReads.load() - statusReadsAtDiagnosis) / seconds
                            : 0;
                }
            });
        endSeconds = std::chrono::duration<double>(Clock::now() - lastStep).count();
        if (code != zv7::frame::EXIT_DONE) {
            state.SkipWithError(("the road failed: " + road.error).c_str());
            return;
        }
        floorSeconds = MandatedWaitsTogether({16, 1});

        // Memory over connect/upload/disconnect cycles in one run.
        std::string cycleScript;
        for (int i = 0; i < cycles; ++i)
            cycleScript += "connect\nupload KPX1\ndisconnect\n";
        int done = 0;
        if (road.Script("cycles", cycleScript, [&](const std::string& line) {
                if (!StartsWith(line, "disconnect:"))
                    return;
                ++done;
                if (done == kRssSampleCycle)
                    rssAtSample = ResidentKiB();
                if (done == cycles)
                    rssAtEnd = ResidentKiB();
            }) != zv7::frame::EXIT_DONE) {
            state.SkipWithError(("the cycles failed: " + road.error).c_str());
            return;
        }
    }
    state.counters["end_s"] = endSeconds;
    state.counters["floor_s"] = floorSeconds;
    state.counters["end_ratio"] = floorSeconds > 0 ? endSeconds / floorSeconds : 0;
    state.counters["upload_pauses"] = uploadPauses;
    state.counters["status_reads_per_s"] = statusReadsPerSecond;
    state.counters["create_calls"] = createCalls;
    state.counters["cycles"] = cycles;
    state.counters["rss_growth_kib"] = static_cast<double>(rssAtEnd - rssAtSample);
}
BENCHMARK(BM_Road16)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
