// The station link as the central-module DTM will drive it, without the DTM:
// the Ethernet transport, the service-bus queue and its adapter, wired the
// way the communication object wires them. The frame's demonstration reads
// the station's objects through it and prints what came back, so an engineer
// sees the link work end to end against a station or the simulator.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/WinTypes.h"
#include "servicebus/T_SB_JOB.h"

class CServicebusAdapter;
class CServicebusRequestQueue;
class CDPV1ClientSocket;

class CStationReadout {
public:
    // One service-bus read and what it is called on the station.
    struct T_READ {
        unsigned int kind;
        const char* name;
    };
    // The reads an upload and the cyclic diagnosis make, in that order.
    static const std::vector<T_READ>& StationReads();

    // Longest wait for one answer: the request's own expiry plus margin.
    static constexpr DWORD AnswerWaitMs = 130000;

    CStationReadout(DWORD stationAddress, LONG servicebusPort, LONG hartPort);
    ~CStationReadout();
    CStationReadout(const CStationReadout&) = delete;
    CStationReadout& operator=(const CStationReadout&) = delete;

    // Sends one read and waits for its answer; false when the adapter
    // refused it, no answer came in time (job then holds "no answer"), the
    // station answered with an error, or the answer names another function
    // than the read asked for (it is then no answer to this read).
    bool Read(unsigned int kind, T_SB_JOB& job);

    // Reads every station object and prints one line per read; true when
    // every read had a good answer.
    bool ReadAll(std::ostream& out);

    static std::string DataText(const T_SB_JOB& job);

private:
    class CEventForwarder;
    class CWaitingRead;

    DWORD m_stationAddress;
    BYTE m_moduleAddress = 0;
    LONG m_linkState = T_SB_JOB::StatusGood;
    std::unique_ptr<CEventForwarder> m_forwarder;
    std::unique_ptr<CDPV1ClientSocket> m_transport;
    std::unique_ptr<CServicebusRequestQueue> m_queue;
    std::unique_ptr<CServicebusAdapter> m_adapter;
};
