// One service-bus telegram (00 01, the station status) through the Ethernet
// DP-V1 transport to the station simulator and back, against a raw TCP echo
// of the same two bytes on loopback: what the transport's worker, framing
// and result calls add to the bare round trip. The station's 100 ms pause
// after each wake-up is switched off for the comparison; the last case
// keeps it, to show what it costs per telegram.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/EchoServer.h"
#include "bench/SignallingDPV1Events.h"
#include "bench/BenchStation.h"
#include "common/helperclass/CEventObject.h"
#include "kpxdtm/CDPV1ClientSocket.h"
#include "platform/net/CTcpSocket.h"
#include "sim/CSimulator.h"

namespace {

using SignallingEvents = SignallingDPV1Events;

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
}

void BM_ServicebusTelegramThroughTransport(benchmark::State& state)
{
    TransportRoundTrip(state, 0);
}
BENCHMARK(BM_ServicebusTelegramThroughTransport)->Unit(benchmark::kMicrosecond);

void BM_RawTcpEchoOfTheSameBytes(benchmark::State& state)
{
    EchoServer server;
    zv7::net::CTcpSocket client;
    if (!server.Start() || client.Connect("127.0.0.1", server.Port(), 4000) != 0) {
        state.SkipWithError("echo server");
        return;
    }
    client.SetNoDelay(true);
    const BYTE telegram[] = {0x00, 0x01};
    BYTE answer[sizeof(telegram)];
    for (auto _ : state) {
        if (client.SendAll(telegram, sizeof(telegram), 4000) != 0 ||
            client.ReceiveExact(answer, sizeof(answer), 4000) != 0) {
            state.SkipWithError("echo failed");
            break;
        }
    }
    client.Close();
}
BENCHMARK(BM_RawTcpEchoOfTheSameBytes)->Unit(benchmark::kMicrosecond);

void BM_ServicebusTelegramWithTheStationsWakePause(benchmark::State& state)
{
    TransportRoundTrip(state, CDPV1ClientSocket::WakeDelayMs);
}
BENCHMARK(BM_ServicebusTelegramWithTheStationsWakePause)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
