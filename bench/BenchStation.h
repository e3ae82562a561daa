// The simulator's demonstration station for the benchmarks (ZV7_SIM_STATION
// of the benchmark's build), started on free loopback ports, with an
// exchange log that keeps nothing but a count of the station status reads
// (00 01), so that logging costs no time in the measured round trips.
#pragma once

#include <atomic>
#include <string>

#include "sim/CSimulator.h"
#include "sim/IExchangeLog.h"

class QuietExchangeLog : public zv7sim::IExchangeLog {
public:
    void Exchange(zv7sim::E_SIM_CHANNEL channel, bool incoming, const BYTE* bytes, std::size_t count) override
    {
        if (channel == zv7sim::E_SIM_CHANNEL::Servicebus && incoming && count == 2 && bytes[0] == 0x00 &&
            bytes[1] == 0x01)
            statusReads.fetch_add(1, std::memory_order_relaxed);
    }
    void Note(const std::string&) override { }

    std::atomic<unsigned long> statusReads{0};
};

struct BenchStation {
    BenchStation()
    {
        std::string error;
        ready = simulator.LoadFile(ZV7_SIM_STATION, error) && simulator.Start(0, 0) == 0;
    }
    LONG Port(zv7sim::E_SIM_CHANNEL channel) const { return simulator.GetPort(channel); }
    QuietExchangeLog log;
    zv7sim::CSimulator simulator{log};
    bool ready = false;
};
