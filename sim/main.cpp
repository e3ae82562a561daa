// zv7sim: plays a station on loopback for tests and the demonstration.
//
//   zv7sim --station FILE [--sb-port N] [--hart-port N] [--log FILE] [--fault LINE]...
//
// Ports 0 pick free ones. Once listening it prints "sb-port N" and
// "hart-port N" on standard output, then takes fault lines (see
// CFaultPlan.h), station lines ("set change-id N", "set state P S",
// "set errors MASK", see CServicebusEngine.h) and "quit" on standard input; it runs until "quit",
// SIGINT or SIGTERM. The exchange log goes to standard error unless --log
// names a file. Exit codes: 0 done, 1 cannot listen, 2 usage or station file.
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "common/helperclass/CThread.h"
#include "common/helperclass/Delegate.h"
#include "platform/net/Winsock.h"
#include "platform/win/Synch.h"
#include "sim/CHexLog.h"
#include "sim/CSimulator.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;

void OnSignal(int)
{
    g_stop = 1;
}

struct Options {
    std::string station;
    long servicebusPort = zv7sim::CStationServer::DefaultServicebusPort;
    long hartPort = zv7sim::CStationServer::DefaultHartPort;
    std::string log;
    std::vector<std::string> faults;
};

void Usage()
{
    std::fprintf(stderr, "usage: zv7sim --station FILE [--sb-port N] [--hart-port N] [--log FILE] [--fault LINE]...\n"
                         "  ports 0 pick free ones; fault lines: [sb|hart|all] delay MS | silent [off] | close N |\n"
                         "  split N | corrupt N|off | error CODE [FC]|off | clear\n"
                         "  station lines on standard input: set change-id N | set state P S | set errors MASK\n");
}

bool ParsePort(const char* text, long& port)
{
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < 0 || value > 65535)
        return false;
    port = value;
    return true;
}

bool ParseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (name == "-h" || name == "--help")
            return false;
        if (i + 1 >= argc) {
            std::fprintf(stderr, "zv7sim: %s needs a value\n", name.c_str());
            return false;
        }
        const char* value = argv[++i];
        if (name == "--station") {
            options.station = value;
        } else if (name == "--sb-port" || name == "--hart-port") {
            if (!ParsePort(value, name == "--sb-port" ? options.servicebusPort : options.hartPort)) {
                std::fprintf(stderr, "zv7sim: %s: not a port number 0 to 65535: %s\n", name.c_str(), value);
                return false;
            }
        } else if (name == "--log") {
            options.log = value;
        } else if (name == "--fault") {
            options.faults.push_back(value);
        } else {
            std::fprintf(stderr, "zv7sim: unknown option %s\n", name.c_str());
            return false;
        }
    }
    if (options.station.empty()) {
        std::fprintf(stderr, "zv7sim: --station FILE is required\n");
        return false;
    }
    return true;
}

// Reads control lines until end of input or "quit"; standard input may
// close early (a background run) without ending the simulator.
class ControlReader {
public:
    explicit ControlReader(zv7sim::CSimulator& simulator) : m_simulator(simulator) { }
    void Run(void*)
    {
        for (std::string line; std::getline(std::cin, line);) {
            if (line.find_first_not_of(" \t\r") == std::string::npos)
                continue;
            if (line == "quit") {
                g_stop = 1;
                return;
            }
            std::string error;
            if (!m_simulator.Apply(line, error))
                std::fprintf(stderr, "zv7sim: %s\n", error.c_str());
        }
    }

private:
    zv7sim::CSimulator& m_simulator;
};

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        Usage();
        return 2;
    }
    std::FILE* logFile = stderr;
    if (!options.log.empty()) {
        logFile = std::fopen(options.log.c_str(), "a");
        if (logFile == nullptr) {
            std::fprintf(stderr, "zv7sim: cannot open log file %s\n", options.log.c_str());
            return 2;
        }
    }
    zv7sim::CHexLog log(logFile);
    zv7sim::CSimulator simulator(log);
    std::string error;
    if (!simulator.LoadFile(options.station, error)) {
        std::fprintf(stderr, "zv7sim: station file %s\n", error.c_str());
        return 2;
    }
    for (const std::string& line : options.faults)
        if (!simulator.Faults().Apply(line, error)) {
            std::fprintf(stderr, "zv7sim: --fault: %s\n", error.c_str());
            return 2;
        }
    const int result = simulator.Start(static_cast<WORD>(options.servicebusPort), static_cast<WORD>(options.hartPort));
    if (result != 0) {
        std::fprintf(stderr, "zv7sim: cannot listen: %s\n", zv7::net::WsaErrorText(result).c_str());
        return 1;
    }
    std::printf("sb-port %u\nhart-port %u\n", simulator.GetPort(zv7sim::E_SIM_CHANNEL::Servicebus),
                simulator.GetPort(zv7sim::E_SIM_CHANNEL::Hart));
    std::fflush(stdout);
    log.Note("station " + options.station + " listening");

    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    ControlReader reader(simulator);
    CThread readerThread;
    readerThread.Start(Corvel::Delegate1<ControlReader, void, void*>(&reader, &ControlReader::Run), nullptr);
    // The reader may stay blocked on standard input; it ends with the process.
    readerThread.Close();
    while (g_stop == 0)
        Sleep(zv7sim::CStationServer::PollMs);

    simulator.Stop();
    log.Note("station stopped");
    std::fflush(nullptr);
    // The control reader may still wait on standard input and would use the
    // simulator after its end: leave without running destructors.
    std::_Exit(0);
}
