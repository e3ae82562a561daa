// HART command 0 of a child DTM through the central module's HART request
// queue and the Ethernet transport to the simulator's device on slot 1,
// channel 0, against the same write and read on the transport alone
// (counter queue_ratio: the best round through the queue over the best
// round on the bare transport, the rounds taking turns). The module's
// 10 ms pause between write and read is switched off for the comparison;
// the last case keeps it, to show what a child waits per telegram.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/BenchTiming.h"
#include "bench/BenchStation.h"
#include "bench/SignallingDPV1Events.h"
#include "common/helperclass/CEventObject.h"
#include "dtmcore/CHartRequestQueue.h"
#include "dtmcore/IHartPollPause.h"
#include "dtmcore/IHartRequestResponse.h"
#include "kpxdtm/CDPV1ClientSocket.h"
#include "sim/CSimulator.h"

namespace {

using zv7bench::BestOfAlternatingRounds;
using zv7bench::TimedLoop;

constexpr const wchar_t* Command0 = L"00050280000082";
constexpr BYTE Slot = 1;
constexpr BYTE WriteIndex = 0x50;
constexpr BYTE ReadIndex = 0x51;

class NoPause : public IHartPollPause {
public:
    void Pause(DWORD) override { }
};

// The central module's side of the queue: it passes the transport's answers
// on, and takes each finished telegram as its HART channel does.
class QueueSide : public SignallingDPV1Events, public IHartRequestResponse {
public:
    explicit QueueSide(IHartPollPause* pause) : queue(pause) { }

    bool OnReadResponse(CGUID invokeId, LONG kind, CGUID reference, BYTE slot, BYTE index, LONG errorCode,
                        BSTR data) override
    {
        return queue.OnReadResponse(invokeId, kind, reference, slot, index, errorCode, data);
    }
    bool OnWriteResponse(CGUID invokeId, LONG kind, CGUID reference, BYTE slot, BYTE index, LONG errorCode) override
    {
        return queue.OnWriteResponse(invokeId, kind, reference, slot, index, errorCode);
    }
    bool OnTransactionError(CGUID invokeId, CommunicationErrorElement error) override
    {
        return queue.OnTransactionError(invokeId, error);
    }
    bool OnHartResponse() override
    {
        CHartRequest* request = nullptr;
        if (!queue.OnRequestFinished(&request))
            return false;
        T_HART_RESULT result;
        request->GetResult(&result);
        delete request;
        replied = result.answerKind == DPV1_RESPONSE_READ;
        finished.Set();
        return true;
    }

    // One telegram of a child that reads right after its write.
    bool Telegram(CDPV1ClientSocket& transport)
    {
        const CGUID invokeId;
        auto* request =
            new CHartRequest(&transport, this, reference, Slot, WriteIndex, ReadIndex, CComBSTR(Command0), invokeId);
        if (!queue.Add(request)) {
            delete request;
            return false;
        }
        return queue.ClaimReply(reference, invokeId) && finished.Wait(30000) && replied;
    }

    CHartRequestQueue queue;
    CEventObject finished;
    bool replied = false;
};

bool Connect(CDPV1ClientSocket& transport, SignallingDPV1Events& events)
{
    CDPV1ClientSocket::T_TIMES times;
    times.wakeDelayMs = 0;
    transport.SetTimes(times);
    return transport.Connect(CGUID(), 0, 0, T_DPV1_CONNECT_PARAM()) && events.Wait();
}

void Command0ThroughQueue(benchmark::State& state, IHartPollPause* pause, bool compare)
{
    BenchStation station;
    if (!station.ready) {
        state.SkipWithError("simulator");
        return;
    }
    const DWORD address = 0x7F000001;
    const LONG servicebusPort = station.Port(zv7sim::E_SIM_CHANNEL::Servicebus);
    const LONG hartPort = station.Port(zv7sim::E_SIM_CHANNEL::Hart);
    QueueSide side(pause);
    CDPV1ClientSocket queued(&side, &address, servicebusPort, hartPort);
    SignallingDPV1Events events;
    CDPV1ClientSocket bare(&events, &address, servicebusPort, hartPort);
    if (!Connect(queued, side) || !Connect(bare, events)) {
        state.SkipWithError("connect failed");
        return;
    }

    bool failed = false;
    auto throughQueue = [&] { failed = !side.Telegram(queued) || failed; };
    const CComBSTR telegram(Command0);
    auto onTransport = [&] {
        bare.Write(CGUID(), events.reference, Slot, WriteIndex, telegram);
        const bool written = events.Wait();
        bare.Read(CGUID(), events.reference, Slot, ReadIndex);
        failed = !(events.Wait() && written) || failed;
    };
    TimedLoop(state, throughQueue);
    if (compare && !failed) {
        const auto [queueSeconds, transportSeconds] = BestOfAlternatingRounds(throughQueue, onTransport);
        state.counters["queue_us"] = queueSeconds * 1e6;
        state.counters["transport_us"] = transportSeconds * 1e6;
        state.counters["queue_ratio"] = transportSeconds > 0 ? queueSeconds / transportSeconds : 0.0;
    }
    if (failed)
        state.SkipWithError("telegram failed");
}

void BM_HartCommand0ThroughQueue(benchmark::State& state)
{
    NoPause pause;
    Command0ThroughQueue(state, &pause, true);
}
BENCHMARK(BM_HartCommand0ThroughQueue)->Unit(benchmark::kMicrosecond);

void BM_HartCommand0WithTheModulesPollPause(benchmark::State& state)
{
    Command0ThroughQueue(state, nullptr, false);
}
BENCHMARK(BM_HartCommand0WithTheModulesPollPause)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
