// The roads to a simulated station for the tests of the station data: the
// central module's own communication object on Ethernet (module byte 0, no
// wake pause), through which its data objects read, and a bare road of
// service-bus queue, transport and adapter whose module byte a test sets
// (the slots' value jobs). The simulator runs in the test's process; what
// went over the wire is read from its exchange log.
#pragma once

#include "servicebus/CServicebusAdapter.h"
#include "servicebus/CServicebusRequestQueue.h"
#include "servicebus/tests/support/DPV1TestDocuments.h"

#include "kpxdtm/CDPV1ClientSocket.h"
#include "kpxdtm/CKPXCommunicationEthernet.h"
#include "kpxdtm/CKPXParameter.h"
#include "sim/CSimulator.h"
#include "sim/RecordingExchangeLog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

inline CDPV1ClientSocket::T_TIMES QuickStationTimes(DWORD receiveMs = 5000)
{
    CDPV1ClientSocket::T_TIMES times;
    times.wakeDelayMs = 0;
    times.receiveMs = receiveMs;
    times.workerIdleMs = 200;
    return times;
}

struct StationLink {
    static constexpr DWORD Loopback = 0x7F000001;

    StationLink(WORD servicebusPort, WORD hartPort, const CDPV1ClientSocket::T_TIMES& times)
        : queue(CServicebusRequestQueue::ModeCentralModule, &busAddress, &transport),
          transport(&queue, &address, servicebusPort, hartPort), adapter(&moduleAddress, &queue, &linkState)
    {
        transport.SetTimes(times);
        queue.Open();
    }
    // Every accepted telegram gets its answer before the link goes.
    ~StationLink() { queue.Close(); }

    DWORD address = Loopback;
    BYTE busAddress = 2;
    BYTE moduleAddress = 0;
    LONG linkState = 0;
    // Declared ahead of the transport: it outlives the worker that reports to it.
    CServicebusRequestQueue queue;
    CDPV1ClientSocket transport;
    CServicebusAdapter adapter;
};

// The central module's communication object as its DTM makes it for an
// Ethernet station, over a data set that only lends it the station's
// address and takes its error reports.
struct CentralModuleLink {
    CentralModuleLink(WORD servicebusPort, WORD hartPort, const CDPV1ClientSocket::T_TIMES& times)
        : dataSet(nullptr, nullptr),
          communication(nullptr, &dataSet, &dpv1_test::Documents(), nullptr, nullptr, nullptr, nullptr,
                        dataSet.GetBusAddressField(), servicebusPort, hartPort, nullptr)
    {
        *dataSet.GetBusAddressField() = StationLink::Loopback;
        communication.GetTransport().SetTimes(times);
        EXPECT_TRUE(communication.SetCommunication());
    }
    // Every accepted telegram gets its answer before the link goes.
    ~CentralModuleLink()
    {
        communication.StopThreads();
        communication.ReleaseCommunication();
        communication.StopThreads();  // the release's abort ends before the object goes
    }

    CKPXParameter dataSet;
    CKPXCommunicationEthernet communication;
};

// The simulator with a bundled station, and the central module's road to it.
class SimulatedStation {
public:
    // station: a bundled station's file name, or (text) the description itself.
    explicit SimulatedStation(const std::string& station = "demo.json",
                              const CDPV1ClientSocket::T_TIMES& times = QuickStationTimes(), bool text = false)
    {
        std::string error;
        EXPECT_TRUE(text ? simulator.LoadText(station, error) : simulator.LoadFile(BundledStation(station), error))
            << error;
        EXPECT_EQ(simulator.Start(0, 0), 0);
        link = std::make_unique<CentralModuleLink>(simulator.GetPort(zv7sim::E_SIM_CHANNEL::Servicebus),
                                                   simulator.GetPort(zv7sim::E_SIM_CHANNEL::Hart), times);
    }
    ~SimulatedStation() { Close(); }

    static std::string BundledStation(const std::string& name)
    {
        return std::string(ZV7_SOURCE_ROOT "/sim/stations/") + name;
    }
    // A bundled station's description with one text inserted after the
    // first occurrence of a marker.
    static std::string EditedStation(const std::string& name, const std::string& marker, const std::string& insert)
    {
        std::ifstream file(BundledStation(name));
        std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        const std::size_t at = text.find(marker);
        EXPECT_NE(at, std::string::npos) << marker;
        if (at != std::string::npos)
            text.insert(at + marker.size(), insert);
        return text;
    }
    SimulatedStation(const SimulatedStation&) = delete;
    SimulatedStation& operator=(const SimulatedStation&) = delete;

    // Ends the link (every telegram answered), then the simulator.
    void Close()
    {
        link.reset();
        simulator.Stop();
    }
    CServicebusAdapter& Adapter() { return link->communication.GetServicebusAdapter(); }
    void Apply(const std::string& line)
    {
        std::string error;
        EXPECT_TRUE(simulator.Apply(line, error)) << error;
    }
    // Telegrams the station received, in order ("00 01").
    std::vector<std::string> Received() { return log.Lines("SB>"); }
    // Waits (at most 10 s) until the received telegrams satisfy the test.
    bool WaitReceived(const std::function<bool(const std::vector<std::string>&)>& test)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            if (test(Received()))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return test(Received());
    }

    zv7sim::RecordingExchangeLog log;
    zv7sim::CSimulator simulator{log};
    std::unique_ptr<CentralModuleLink> link;
};
