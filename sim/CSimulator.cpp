/*
 * Ties a loaded station to its two engines and the server working on them. A load runs through
 * Load to Build, which replaces engines and server only after the whole description was accepted,
 * so a failed load leaves the earlier station running.
 */
#include "sim/CSimulator.h"

#include "platform/net/Winsock.h"
#include "sim/CStationLoader.h"

namespace zv7sim {

CSimulator::CSimulator(IExchangeLog& log) : m_log(log) { }

CSimulator::~CSimulator()
{
    Stop();
}

void CSimulator::Build(CStationModel station)
{
    Stop();
    // The server is built on both engines, so it must go before they are replaced.
    m_server.reset();
    // Takes the HART devices first, as the next line moves the station away.
    m_hart = std::make_unique<CHartEngine>(station.hartDevices);
    m_servicebus = std::make_unique<CServicebusEngine>(std::move(station));
    m_server = std::make_unique<CStationServer>(*m_servicebus, *m_hart, m_faults, m_log);
}

bool CSimulator::Load(LoadFunction load, const std::string& source, std::string& error)
{
    CStationModel station;
    if (!load(source, station, error))
        return false;
    Build(std::move(station));
    return true;
}

bool CSimulator::LoadFile(const std::string& path, std::string& error)
{
    return Load(&CStationLoader::LoadFile, path, error);
}

bool CSimulator::LoadText(const std::string& text, std::string& error)
{
    return Load(&CStationLoader::LoadText, text, error);
}

int CSimulator::Start(WORD servicebusPort, WORD hartPort)
{
    return m_server ? m_server->Start(servicebusPort, hartPort) : WSAEINVAL;
}

void CSimulator::Stop()
{
    if (m_server)
        m_server->Stop();
}

bool CSimulator::Apply(const std::string& line, std::string& error)
{
    // Leading blanks are skipped only for this choice; the line is passed on whole. "settle" lacks
    // the blank after "set" and goes to the fault plan.
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, 4, "set ") != 0)
        return m_faults.Apply(line, error);
    if (!m_servicebus) {
        error = "no station loaded";
        return false;
    }
    return m_servicebus->Control(line, error);
}

WORD CSimulator::GetPort(E_SIM_CHANNEL channel) const
{
    return m_server ? m_server->GetPort(channel) : 0;
}

}  // namespace zv7sim
