// One service-bus telegram (00 01, the station status) through the Ethernet
// DP-V1 transport to the station simulator and back, against a raw TCP echo
// of the same two bytes on loopback: what the transport's worker, framing
// and result calls add to the bare round trip. The station's 100 ms pause
// after each wake-up is switched off for the comparison; the last case
// keeps it, to show what it costs per telegram. Counter road_ratio: the
// telegram over the raw echo, both measured in the same run. Beside it,
// station_us (the station's own answer to a plain socket) and
// worker_floor_ratio (the echo done by a thread of its own on request, over
// the echo): what the station and a transport's worker thread cost at least.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "bench/EchoServer.h"
#include "bench/SignallingDPV1Events.h"
#include "bench/BenchStation.h"
#include "bench/BenchTiming.h"
#include "common/helperclass/CEventObject.h"
#include "kpxdtm/CDPV1ClientSocket.h"
#include "platform/net/CTcpSocket.h"
#include "sim/CSimulator.h"

namespace {

using SignallingEvents = SignallingDPV1Events;

// The telegram's two bytes sent on a plain socket: to the echo server and
// read back, or to the station and its answer read as one receive brings it.
class RawClient {
public:
    ~RawClient() { m_client.Close(); }
    bool Connect(WORD port)
    {
        if (m_client.Connect("127.0.0.1", port, 4000) != 0)
            return false;
        m_client.SetNoDelay(true);
        return true;
    }
    bool RoundTrip()
    {
        const BYTE telegram[] = {0x00, 0x01};
        BYTE answer[sizeof(telegram)];
        return m_client.SendAll(telegram, sizeof(telegram), 4000) == 0 &&
               m_client.ReceiveExact(answer, sizeof(answer), 4000) == 0;
    }
    bool StationRoundTrip()
    {
        const BYTE telegram[] = {0x00, 0x01};
        BYTE answer[CDPV1ClientSocket::ReceiveBufferSize];
        return m_client.SendAll(telegram, sizeof(telegram), 4000) == 0 && m_client.WaitReadable(4000) == 1 &&
               m_client.Receive(answer, sizeof(answer)) > 0;
    }

private:
    zv7::net::CTcpSocket m_client;
};

// The same echo done by a thread of its own on request, the caller woken
// when it is back: the least that any transport whose socket work is done
// by a worker thread adds to the bare round trip (a hand-off there and one
// back), measured beside it.
class WorkerEcho {
public:
    bool Start(WORD port)
    {
        if (!m_client.Connect(port))
            return false;
        m_thread = std::thread([this] { Run(); });
        return true;
    }
    ~WorkerEcho()
    {
        if (!m_thread.joinable())
            return;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_stop = true;
        }
        m_request.notify_one();
        m_thread.join();
    }
    bool RoundTrip()
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_asked = true;
        }
        m_request.notify_one();
        std::unique_lock<std::mutex> lock(m_lock);
        m_done.wait(lock, [this] { return !m_asked; });
        return m_ok;
    }

private:
    void Run()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        for (;;) {
            m_request.wait(lock, [this] { return m_asked || m_stop; });
            if (m_stop)
                return;
            lock.unlock();
            const bool ok = m_client.RoundTrip();
            lock.lock();
            m_ok = ok;
            m_asked = false;
            lock.unlock();
            m_done.notify_one();
            lock.lock();
        }
    }

    RawClient m_client;
    std::thread m_thread;
    std::mutex m_lock;
    std::condition_variable m_request;
    std::condition_variable m_done;
    bool m_asked = false;
    bool m_stop = false;
    bool m_ok = false;
};

void TransportRoundTrip(benchmark::State& state, DWORD wakeDelayMs)
{
    BenchStation station;
    if (!station.ready) {
        state.SkipWithError("simulator");
        return;
    }
    const DWORD address = 0x7F000001;
    SignallingEvents events;
    CDPV1ClientSocket transport(&events, &address, station.Port(zv7sim::E_SIM_CHANNEL::Servicebus),
                                station.Port(zv7sim::E_SIM_CHANNEL::Hart));
    CDPV1ClientSocket::T_TIMES times;
    times.wakeDelayMs = wakeDelayMs;
    transport.SetTimes(times);
    transport.Connect(CGUID(), 0, 0, T_DPV1_CONNECT_PARAM());
    if (!events.Wait()) {
        state.SkipWithError("connect failed");
        return;
    }
    RunStatusTelegrams(state, transport, events);
    if (wakeDelayMs != 0 || state.error_occurred())
        return;
    // The same telegram and the raw echo in alternating rounds of this run:
    // the best round of each side is what it costs on the busy machine.
    EchoServer server;
    RawClient echo;
    if (!server.Start() || !echo.Connect(server.Port())) {
        state.SkipWithError("echo server");
        return;
    }
    const CComBSTR telegram(L"0001");
    // The caller's invoke ids are made before the road starts at Write.
    const CGUID writeId;
    const CGUID readId;
    // The answer is read from the write's result, as the service-bus
    // request reads it.
    events.readAfterWrite = [&] { transport.Read(readId, events.reference, 0, 8); };
    bool failed = false;
    const auto [telegramSeconds, echoSeconds] = zv7bench::BestOfAlternatingRounds(
        [&] {
            transport.Write(writeId, events.reference, 0, 8, telegram);
            failed = !events.Wait() || failed;
        },
        [&] { failed = !echo.RoundTrip() || failed; });
    if (failed) {
        state.SkipWithError("telegram or echo failed");
        return;
    }
    // The same telegram sent to the station by hand: what the simulated
    // station's own answering adds to the echo, the part of telegram_us
    // that is not the transport's.
    RawClient byHand;
    if (byHand.Connect(static_cast<WORD>(station.Port(zv7sim::E_SIM_CHANNEL::Servicebus)))) {
        const auto [byHandSeconds, unused] = zv7bench::BestOfAlternatingRounds(
            [&] { failed = !byHand.StationRoundTrip() || failed; }, [] {}, 15, std::chrono::milliseconds(10));
        state.counters["station_us"] = byHandSeconds * 1e6;
    }
    // The worker's floor against the echo, alternating the same way.
    EchoServer workerServer;
    WorkerEcho worker;
    if (workerServer.Start() && worker.Start(workerServer.Port())) {
        const auto [workerSeconds, echoAgain] = zv7bench::BestOfAlternatingRounds(
            [&] { failed = !worker.RoundTrip() || failed; }, [&] { failed = !echo.RoundTrip() || failed; });
        state.counters["worker_echo_us"] = workerSeconds * 1e6;
        state.counters["worker_floor_ratio"] = echoAgain > 0 ? workerSeconds / echoAgain : 0.0;
    }
    state.counters["telegram_us"] = telegramSeconds * 1e6;
    state.counters["echo_us"] = echoSeconds * 1e6;
    state.counters["road_ratio"] = echoSeconds > 0 ? telegramSeconds / echoSeconds : 0.0;
}

void BM_ServicebusTelegramThroughTransport(benchmark::State& state)
{
    TransportRoundTrip(state, 0);
}
BENCHMARK(BM_ServicebusTelegramThroughTransport)->Unit(benchmark::kMicrosecond);

void BM_RawTcpEchoOfTheSameBytes(benchmark::State& state)
{
    EchoServer server;
    RawClient echo;
    if (!server.Start() || !echo.Connect(server.Port())) {
        state.SkipWithError("echo server");
        return;
    }
    for (auto _ : state) {
        if (!echo.RoundTrip()) {
            state.SkipWithError("echo failed");
            break;
        }
    }
}
BENCHMARK(BM_RawTcpEchoOfTheSameBytes)->Unit(benchmark::kMicrosecond);

void BM_ServicebusTelegramWithTheStationsWakePause(benchmark::State& state)
{
    TransportRoundTrip(state, CDPV1ClientSocket::WakeDelayMs);
}
BENCHMARK(BM_ServicebusTelegramWithTheStationsWakePause)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
