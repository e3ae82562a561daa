// The simulated demonstration station for the system's DTMs of a test: the
// simulator started on free ports and the central module's port settings
// beside the DTMs' libraries aimed at it.
#pragma once

#include <fstream>
#include <string>

#include "frame/tests/support/SystemDtms.h"
#include "sim/CSimulator.h"

namespace frametest {

// The README's station: a central module with the five I/O modules of the
// demonstration station below their slots.
inline const char* const kDemoStationScript =
    "create BRENK.ZV7KPXDtm KPX1 --type 30\n"
    "set-address KPX1 127.0.0.1\n"
    "create BRENK.ZV7GRTDtm GRT1 --type 1 --parent KPX1 --channel \"Slot 01\"\n"
    "create BRENK.ZV7GRTDtm GRT2 --type 3 --parent KPX1 --channel \"Slot 02\"\n"
    "create BRENK.ZV7GRTDtm GRT3 --type 4 --parent KPX1 --channel \"Slot 03\"\n"
    "create BRENK.ZV7GRTDtm GRT4 --type 6 --parent KPX1 --channel \"Slot 04\"\n"
    "create BRENK.ZV7GRTDtm GRT5 --type 7 --parent KPX1 --channel \"Slot 05\"\n";

// Empty when the station plays and the DTMs are aimed at it; else why not.
inline std::string StartDemoStation(zv7sim::CSimulator& simulator, const SystemDtms& dtms)
{
    std::string error;
    if (!simulator.LoadFile(ZV7_SOURCE_ROOT "/sim/stations/demo.json", error))
        return error;
    if (simulator.Start(0, 0) != 0)
        return "the simulator did not start";
    std::ofstream(dtms.DtmFolder() / "PortSetting.ini")
        << "[ZV7 DTM Ethernet Port Settings]\nSB_Port=" << simulator.GetPort(zv7sim::E_SIM_CHANNEL::Servicebus)
        << "\nHART_Port=" << simulator.GetPort(zv7sim::E_SIM_CHANNEL::Hart) << "\n";
    return {};
}

}  // namespace frametest
