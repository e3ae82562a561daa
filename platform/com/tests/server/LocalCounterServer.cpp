// The server program of the local-server tests. As a server (any command
// line without --client) it serves CLSID_LocalCounter and ends once every
// object it made is gone again, or after a minute at the latest, so that no
// test leaves it behind.
// As a client ("--client <file> <go-file>" or "--client-hang"): creates a
// counter through the class registry, writes the server's process id into
// the file and holds the counter until the go-file exists,
// or holds a second one blocked in a call until it is killed.
#include "platform/com/ClassFactory.h"
#include "platform/com/CComPtr.h"
#include "platform/com/ComRuntime.h"
#include "platform/com/tests/server/CLocalCounter.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include <unistd.h>

namespace {

HRESULT CreateCounter(IUnknown* outer, REFIID riid, void** ppv)
{
    return CLocalCounter::CreateObject(outer, riid, ppv);
}

int RunServer()
{
    CComPtr<IClassFactory> factory;
    zv7::com::CClassFactory::CreateFor(&CreateCounter, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    DWORD cookie = 0;
    if (FAILED(CoRegisterClassObject(CLSID_LocalCounter, factory, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie)))
        return 2;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end) {
        if (g_localCounterMade && g_liveLocalCounters.load() == 0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    CoRevokeClassObject(cookie);
    return 0;
}

int RunClient(int argc, char** argv)
{
    CComPtr<ILocalCounter> counter;
    if (FAILED(CoCreateInstance(CLSID_LocalCounter, nullptr, CLSCTX_LOCAL_SERVER, ILocalCounter::iid,
                                reinterpret_cast<void**>(&counter))))
        return 3;
    if (std::strcmp(argv[1], "--client-hang") == 0) {
        // One object held idle, one blocked in a call that never returns:
        // the test kills this process meanwhile.
        CComPtr<ILocalCounter> blocked;
        if (FAILED(CoCreateInstance(CLSID_LocalCounter, nullptr, CLSCTX_LOCAL_SERVER, ILocalCounter::iid,
                                    reinterpret_cast<void**>(&blocked))))
            return 3;
        blocked->Meet(1000);
        return 4;
    }
    LONG pid = 0;
    if (argc < 4 || FAILED(counter->ProcessId(&pid)))
        return 5;
    // Written aside and renamed, so that the test never reads a half-written file.
    const std::string part = std::string(argv[2]) + ".part";
    std::ofstream(part) << pid << "\n";
    if (std::rename(part.c_str(), argv[2]) != 0)
        return 6;
    // Holds the object until the test says go, so that all clients meet
    // the server while it runs.
    for (int i = 0; i < 3000 && ::access(argv[3], F_OK) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    RegisterLocalCounterMarshaller();
    const bool client = argc > 1 && std::strncmp(argv[1], "--client", 8) == 0;
    const int code = client ? RunClient(argc, argv) : RunServer();
    CoUninitialize();
    return code;
}
