// The import tool: converting a full 16-module
// station from its slot list into an L5X file, the whole run in-process.
// Reports the time per conversion and the process's peak resident memory.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "l5xtool/Tables.h"
#include "l5xtool/Tool.h"

namespace fs = std::filesystem;

namespace {

long PeakRssKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;  // KiB on Linux
}

void BM_L5xFullStation(benchmark::State& state)
{
    const fs::path source(ZV7_L5X_SOURCE_DIR);
    const fs::path work = fs::temp_directory_path() / ("zv7l5x-bench-" + std::to_string(::getpid()));
    fs::remove_all(work);
    fs::create_directories(work);
    fs::copy(source / "testdata" / "xml" / "ZV7PL5X", work / "xml", fs::copy_options::recursive);
    fs::copy_file(source / "testdata" / "slotlists" / "full16_crlf.csv", work / "ZV7_DTM.CSV");
    const long before = PeakRssKiB();
    std::size_t consoleBytes = 0;
    for (auto _ : state) {
        const int code = zv7::l5x::Run(zv7::l5x::NewerGeneration(), {"/N", "Line_7", "/P", "station.l5x"}, work,
                                       [&](std::string_view t) { consoleBytes += t.size(); });
        if (code != 0) {
            state.SkipWithError("conversion failed");
            break;
        }
    }
    state.counters["l5x_bytes"] = static_cast<double>(fs::file_size(work / "station.l5x"));
    state.counters["peak_rss_KiB"] = static_cast<double>(PeakRssKiB());
    state.counters["peak_rss_growth_KiB"] = static_cast<double>(PeakRssKiB() - before);
    benchmark::DoNotOptimize(consoleBytes);
    fs::remove_all(work);
}

}  // namespace

BENCHMARK(BM_L5xFullStation)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
