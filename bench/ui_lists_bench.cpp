// The signal page's timer tick: the signal reader refreshes 48 signals from
// the DTM and the I/O module's signal list shows each of them again, against
// the same 49 getSignal calls made on the scripted DTM alone (counter
// tick_ratio: what the reader and the list add to the DTM's own answers;
// the aim is at most 3).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWidget>

#include "bench/BenchTiming.h"
#include "common/fdthelperclass/CGUILangResources.h"
#include "dlgs/CListGRTSignal.h"
#include "dlgs/CPQDialogBasicFunctions.h"
#include "dlgs/CSignalBase.h"
#include "dlgs/DialogLibraryStrings.h"
#include "dlgs/tests/support/ComApartment.h"
#include "dlgs/tests/support/FakeBrenkDtm.h"
#include "platform/ui/DialogTemplate.h"

namespace {

constexpr int Signals = 48;
constexpr int ListId = 500;
constexpr zv7::ui::DialogItem Items[] = {
    {ListId, zv7::ui::ControlKind::ListView, 5, 20, 400, 200, 0, nullptr},
};
constexpr zv7::ui::DialogTemplate Page{264, 420, 250, Items};

// The DTM's values move between two readings, so every row shows new texts.
void MoveValues(dlgstest::FakeBrenkDtm& dtm, bool odd)
{
    for (T_SIGNAL& signal : dtm.signalList)
        signal.value.messInt = CComVariant(odd ? 12.5f : 13.25f);
}

void BM_SignalPageTickOf48Signals(benchmark::State& state)
{
    dlgstest::ComApartment apartment;
    CComPtr<dlgstest::FakeBrenkDtm> dtm = new dlgstest::FakeBrenkDtm;
    dtm->logging = false;
    for (ULONG i = 0; i < Signals; ++i) {
        T_SIGNAL signal;
        signal.nr = i;
        signal.checkbox = E_IF_ZV7_CHECKBOX_ANALOG;
        signal.value.handle = 100 + i;
        signal.value.tag = QStringLiteral("AI%1").arg(i);
        signal.value.unit = QStringLiteral("mA");
        signal.value.messPhys = CComVariant(4.0f);
        dtm->signalList.push_back(signal);
    }
    QWidget page;
    zv7::ui::BuildDialog(Page, &page);
    CGUILangResources lang{DialogLibraryStrings()};
    CPQDialogBasicFunctions basic(&page, &lang);
    basic.Attach(static_cast<IDtm*>(dtm.p));
    CListGRTSignal list(&page, &lang, &basic);
    CSignalBase reader;
    if (!list.Attach(ListId) || !reader.Attach(static_cast<IDtm*>(dtm.p)) || reader.ReadSignals() != ReadStatus::End) {
        state.SkipWithError("the signal page does not start");
        return;
    }
    for (ULONG key = 0; key < Signals; ++key) {
        T_SIGNAL signal;
        reader.Signals().Get(key, &signal);
        list.AddSignal(signal);
    }

    bool odd = false;
    bool failed = false;
    auto showRows = [&] {
        for (ULONG key = 0; key < Signals; ++key) {
            T_SIGNAL signal;
            reader.Signals().Get(key, &signal);
            list.UpdateSignal(static_cast<int>(key), signal);
        }
    };
    auto tick = [&] {
        MoveValues(*dtm, odd = !odd);
        failed = reader.RefreshSignals() != ReadStatus::End || failed;
        showRows();
    };
    auto alone = [&] {
        MoveValues(*dtm, odd = !odd);
        for (int call = 0; call <= Signals; ++call) {
            ReceivedSignal record;
            LONG status = 0;
            dtm->getSignal(0, call == 0 ? 1 : 0, &record.r, &status);
            benchmark::DoNotOptimize(status);
        }
    };
    zv7bench::TimedLoop(state, tick);
    if (failed) {
        state.SkipWithError("the refresh did not read the whole list");
        return;
    }
    // Both sides in alternating rounds, so that a busy machine does not
    // tilt the ratio.
    const auto [ticked, answered] = zv7bench::BestOfAlternatingRounds(tick, alone);
    state.counters["tick_us"] = ticked * 1e6;
    state.counters["fake_us"] = answered * 1e6;
    // Where the tick's time goes: the reader's refresh, the list's rows.
    state.counters["refresh_us"] = zv7bench::MeanSeconds([&] {
                                       MoveValues(*dtm, odd = !odd);
                                       reader.RefreshSignals();
                                   }) *
                                   1e6;
    state.counters["list_us"] = zv7bench::MeanSeconds([&] { showRows(); }) * 1e6;
    state.counters["tick_ratio"] = answered > 0 ? ticked / answered : 0.0;
}
BENCHMARK(BM_SignalPageTickOf48Signals)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    // The list needs a widget application, never a screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
