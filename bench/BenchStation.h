// The simulator's demonstration station for the benchmarks (ZV7_SIM_STATION
// of the benchmark's build), started on free loopback ports, with an
// exchange log that keeps nothing, so that logging costs no time in the
// measured round trips.
#pragma once

#include <string>

#include "sim/CSimulator.h"
#include "sim/IExchangeLog.h"

class QuietExchangeLog : public zv7sim::IExchangeLog {
public:
    void Exchange(zv7sim::E_SIM_CHANNEL, bool, const BYTE*, std::size_t) override { }
    void Note(const std::string&) override { }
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
