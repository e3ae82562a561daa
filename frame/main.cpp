// zv7frame: the small frame application. For now it runs the demonstration
// of the station link that the central-module DTM uses:
//
//   zv7frame --demo [--station ADDRESS] --sb-port N --hart-port N
//
// It connects to the station (or the simulator) over the Ethernet transport,
// reads every station object through the service-bus queue and prints each
// answer. Exit codes: 0 all reads answered, 1 a read failed, 2 usage.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "frame/CStationReadout.h"
#include "platform/com/Com.h"
#include "platform/net/Winsock.h"

namespace {

struct Options {
    bool demo = false;
    std::string station = "127.0.0.1";
    long servicebusPort = 50000;
    long hartPort = 50001;
};

void Usage()
{
    std::fprintf(stderr, "usage: zv7frame --demo [--station ADDRESS] --sb-port N --hart-port N\n");
}

bool ParsePort(const char* text, long& port)
{
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < 1 || value > 65535)
        return false;
    port = value;
    return true;
}

bool ParseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(arg, "--demo") == 0)
            options.demo = true;
        else if (std::strcmp(arg, "--station") == 0 && hasValue)
            options.station = argv[++i];
        else if (std::strcmp(arg, "--sb-port") == 0 && hasValue) {
            if (!ParsePort(argv[++i], options.servicebusPort))
                return false;
        } else if (std::strcmp(arg, "--hart-port") == 0 && hasValue) {
            if (!ParsePort(argv[++i], options.hartPort))
                return false;
        } else
            return false;
    }
    return options.demo;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        Usage();
        return 2;
    }
    std::uint32_t address = 0;
    if (!zv7::net::ParseIPv4(options.station.c_str(), &address)) {
        std::fprintf(stderr, "zv7frame: \"%s\" is no IPv4 address\n", options.station.c_str());
        return 2;
    }

    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    bool good = false;
    {
        std::cout << "station " << options.station << ", service bus port " << options.servicebusPort
                  << ", HART port " << options.hartPort << '\n';
        CStationReadout readout(address, options.servicebusPort, options.hartPort);
        good = readout.ReadAll(std::cout);
    }
    CoUninitialize();
    std::cout << (good ? "every station object answered\n" : "the station did not answer every read\n");
    return good ? 0 : 1;
}
