// One simulated station, whole: the station loaded from its description,
// the service-bus and HART engines built on it, the fault plan and the
// server on the two ports. What zv7sim runs, and what tests and the
// benchmark start in-process.
#pragma once

#include <memory>
#include <string>

#include "platform/win/WinTypes.h"
#include "sim/CFaultPlan.h"
#include "sim/CHartEngine.h"
#include "sim/CServicebusEngine.h"
#include "sim/CStationServer.h"
#include "sim/IExchangeLog.h"

namespace zv7sim {

class CSimulator {
public:
    // The log stays the caller's and must outlive the simulator.
    explicit CSimulator(IExchangeLog& log);
    ~CSimulator();
    CSimulator(const CSimulator&) = delete;
    CSimulator& operator=(const CSimulator&) = delete;

    // Before Start; false with the reason, nothing loaded.
    bool LoadFile(const std::string& path, std::string& error);
    bool LoadText(const std::string& text, std::string& error);
    // 0 or the socket error; ports 0 pick free ones. WSAEINVAL without a station.
    int Start(WORD servicebusPort, WORD hartPort);
    void Stop();

    WORD GetPort(E_SIM_CHANNEL channel) const;
    CFaultPlan& Faults() { return m_faults; }
    // One control line: "set ..." changes the station (CServicebusEngine::
    // Control), any other line the faults (CFaultPlan). False with the
    // reason, nothing changed, for a line that does not parse or a station
    // line before a station is loaded.
    bool Apply(const std::string& line, std::string& error);
    // Null before a station is loaded.
    CServicebusEngine* Servicebus() { return m_servicebus.get(); }
    CStationServer* Server() { return m_server.get(); }

private:
    using LoadFunction = bool (*)(const std::string&, CStationModel&, std::string&);
    bool Load(LoadFunction load, const std::string& source, std::string& error);
    void Build(CStationModel station);

    IExchangeLog& m_log;
    CFaultPlan m_faults;
    std::unique_ptr<CHartEngine> m_hart;
    std::unique_ptr<CServicebusEngine> m_servicebus;
    std::unique_ptr<CStationServer> m_server;
};

}  // namespace zv7sim
