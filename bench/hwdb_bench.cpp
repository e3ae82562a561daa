// The hardware database: one getText round trip and a full enumeration of
// the bundled catalogue's modules through the server program (the DTMs'
// client, a socket, the server's worker threads), against the same queries
// in this process, so that the cost of the process boundary is known.
// The server runs under a private registry and runtime folder and ends by
// itself after the run.
#include <benchmark/benchmark.h>

#include <memory>

#include "common/xmlhelperclass/CBrenkXMLMsg.h"
#include "dtmcore/CBrenkHWDBProxy.h"
#include "hwdb/CBrenkHWDBTableRelations.h"
#include "hwdb/CExeModule.h"
#include "platform/com/ComRuntime.h"
#include "platform/com/Utf8.h"
#include "platform/com/tests/support/LocalServerSandbox.h"

namespace {

constexpr LONG kTextId = 100;
constexpr E_IF_BRENK_LANGUAGE_INDEX kEnglish = E_IF_BRENK_LANGUAGE_INDEX_ENGLISH;
const CComBSTR kCatalogue(zv7::com::Utf8ToWide(ZV7_HWDB_CATALOGUE_DIR).c_str());

// Every module of every kind, as a DTM's module list asks for them.
template <class Ask>
int EnumerateModules(Ask&& ask) {
    int count = 0;
    for (E_IF_ZV7MODUL_TYPE kind : {E_IF_GRT, E_IF_KPX_PB, E_IF_KPX_ETH, E_IF_KPX_ETH_IP}) {
        ULONG position = 0;
        T_ZV7_MODULINFO info;
        for (ULONG before = position; count < 1000 && ask(kind, &position, &info); before = position) {
            ++count;
            // Central-module kinds leave the position where it was: step on.
            if (position == before) ++position;
        }
    }
    return count;
}

struct Served {
    Served() {
        ::setenv(CExeModule::IdleTimeoutVariable, "300", 1);
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        LocalServerSandbox::WaitFor(LocalServerSandbox::Spawn({ZV7_BRENKHWDB_PATH, "-RegServer"}));
        proxy = std::make_unique<CBrenkHWDBProxy>();
        proxy->setXMLSchemaPath(kCatalogue);
    }
    ~Served() {
        proxy.reset();
        CoUninitialize();
    }
    LocalServerSandbox sandbox{{CLSID_CBrenkHWDB}};
    std::unique_ptr<CBrenkHWDBProxy> proxy;
};

struct InProcess {
    CBrenkXMLMsg store{kCatalogue};
    CBrenkHWDBTableRelations queries{&store};
};

void BM_GetTextThroughServer(benchmark::State& state) {
    Served served;
    CComBSTR text;
    for (auto _ : state) {
        if (!served.proxy->getText(kTextId, kEnglish, text)) {
            state.SkipWithError("no answer from the server");
            break;
        }
    }
}
BENCHMARK(BM_GetTextThroughServer)->Unit(benchmark::kMicrosecond);

void BM_GetTextInProcess(benchmark::State& state) {
    InProcess local;
    CComBSTR text;
    for (auto _ : state) benchmark::DoNotOptimize(local.queries.getText(kTextId, kEnglish, text));
}
BENCHMARK(BM_GetTextInProcess)->Unit(benchmark::kMicrosecond);

void BM_EnumerateModulesThroughServer(benchmark::State& state) {
    Served served;
    int modules = 0;
    for (auto _ : state)
        modules = EnumerateModules([&](E_IF_ZV7MODUL_TYPE kind, ULONG* position, T_ZV7_MODULINFO* info) {
            return served.proxy->getModulInformation(kind, kEnglish, position, info);
        });
    state.counters["modules"] = modules;
}
BENCHMARK(BM_EnumerateModulesThroughServer)->Unit(benchmark::kMicrosecond);

void BM_EnumerateModulesInProcess(benchmark::State& state) {
    InProcess local;
    int modules = 0;
    for (auto _ : state)
        modules = EnumerateModules([&](E_IF_ZV7MODUL_TYPE kind, ULONG* position, T_ZV7_MODULINFO* info) {
            return local.queries.getModulInformation(kind, kEnglish, position, info);
        });
    state.counters["modules"] = modules;
}
BENCHMARK(BM_EnumerateModulesInProcess)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
