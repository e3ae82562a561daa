// The simulated station on the network: listens on loopback on a
// service-bus port and a HART port, takes any number of connections on
// each, cuts the received bytes into telegrams or HART frames by their own
// length (TCP keeps no boundaries), answers each through its engine, plays
// the faults of the fault plan and reports every exchange to the log.
// One thread per listener and per connection; Stop ends them all.
#pragma once

#include <list>
#include <memory>
#include <vector>

#include "common/helperclass/CCriticalSection.h"
#include "common/helperclass/CThread.h"
#include "platform/net/CTcpListener.h"
#include "platform/net/CTcpSocket.h"
#include "platform/win/WinTypes.h"
#include "sim/CFaultPlan.h"
#include "sim/CHartEngine.h"
#include "sim/CServicebusEngine.h"
#include "sim/IExchangeLog.h"

namespace zv7sim {

class CStationServer {
public:
    // The station's ports as the DTM expects them by default.
    static constexpr WORD DefaultServicebusPort = 50000;
    static constexpr WORD DefaultHartPort = 50001;
    // How often an idle thread looks whether the server stops.
    static constexpr DWORD PollMs = 50;
    // Pause between the segments of a split answer, so each leaves as a segment of its own.
    static constexpr DWORD SplitPauseMs = 2;
    // Longest wait for the DTM to take an answer.
    static constexpr DWORD SendTimeoutMs = 4000;
    static constexpr std::size_t ReceiveChunk = 512;

    // The engines, plan and log stay the caller's and must outlive the server.
    CStationServer(CServicebusEngine& servicebus, CHartEngine& hart, CFaultPlan& faults, IExchangeLog& log);
    ~CStationServer();
    CStationServer(const CStationServer&) = delete;
    CStationServer& operator=(const CStationServer&) = delete;

    // Listens on both ports (0: a free port) and starts serving. 0, or the
    // socket error of the port that failed (nothing listens then).
    int Start(WORD servicebusPort, WORD hartPort);
    // Closes the listeners and every connection and waits for their threads.
    void Stop();

    WORD GetPort(E_SIM_CHANNEL channel) const;
    // Connections taken since Start, and those still open.
    unsigned int GetAcceptedCount(E_SIM_CHANNEL channel);
    unsigned int GetOpenCount(E_SIM_CHANNEL channel);

private:
    struct Listener {
        zv7::net::CTcpListener socket;
        CThread thread;
        E_SIM_CHANNEL channel = E_SIM_CHANNEL::Servicebus;
    };
    struct Connection {
        zv7::net::CTcpSocket socket;
        CThread thread;
        E_SIM_CHANNEL channel = E_SIM_CHANNEL::Servicebus;
        unsigned int number = 0;
        volatile LONG ended = 0;
    };

    void AcceptThread(void* listener);
    void ConnectionThread(void* connection);
    void Serve(Connection& connection);
    std::vector<BYTE> AnswerOf(E_SIM_CHANNEL channel, const std::vector<BYTE>& request, const T_SIM_FAULTS& faults);
    bool SendAnswer(Connection& connection, const std::vector<BYTE>& answer, unsigned int splitSize);
    // Sleeps in short steps; false when the server stops meanwhile.
    bool Pause(DWORD milliseconds);
    bool IsStopping() const;
    void ReapEndedConnections();
    static const char* ChannelName(E_SIM_CHANNEL channel);

    CServicebusEngine& m_servicebus;
    CHartEngine& m_hart;
    CFaultPlan& m_faults;
    IExchangeLog& m_log;

    volatile LONG m_stopping = 0;
    bool m_started = false;
    Listener m_listeners[2];
    CCriticalSection m_lock;
    std::list<std::unique_ptr<Connection>> m_connections;
    unsigned int m_accepted[2] = {0, 0};
    unsigned int m_open[2] = {0, 0};
};

}  // namespace zv7sim
