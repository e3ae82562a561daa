// The hardware database server program: its lock count, its idle monitor
// that ends it a while after the last client let go, its command line and
// its entries in the class registry.
#pragma once

#include "platform/com/HResult.h"
#include "platform/win/WinTypes.h"

#include <atomic>
#include <string>

class CExeModule {
public:
    // How long the program stays after the last client left.
    static constexpr DWORD IdleTimeoutMs = 1800000;
    // Environment setting, read at start, that shortens the idle time-out
    // (milliseconds) for tests.
    static constexpr const char* IdleTimeoutVariable = "ZV7_HWDB_IDLE_MS";
    static constexpr const wchar_t* ProjectName = L"BrenkHWDB";
    static constexpr const wchar_t* ProgId = L"BrenkHWDB.CBrenkHWDB.1";
    static constexpr const wchar_t* VersionIndependentProgId = L"BrenkHWDB.CBrenkHWDB";
    static constexpr const wchar_t* ClassDescription = L"CBrenkHWDB Class";
    static constexpr const wchar_t* ProgramKey = L"BrenkHWDB.EXE";

    enum class E_COMMAND {
        RunServer,
        RegServer,
        UnregServer
    };

    // The whole command line, program path included, is scanned for minus
    // and slash; the rest of the line after one must be a switch word.
    static E_COMMAND ScanCommandLine(const std::wstring& commandLine);

    // The entry point: registers, unregisters or serves; the exit code.
    int Run(const std::wstring& commandLine, const std::wstring& programPath);

    // The AppID keys, then the class with both ProgIDs and the type library.
    HRESULT RegisterServer(const std::wstring& programPath);
    // Everything but the "AppID" root key.
    HRESULT UnregisterServer();

    LONG Lock();
    // At 0: notes activity and wakes the idle monitor.
    LONG Unlock();
    LONG GetLockCount() const { return m_lockCount.load(); }

    bool StartMonitor();
    void MonitorShutdown();

private:
    std::atomic<LONG> m_lockCount{0};
    DWORD m_mainThreadId = 0;
    // Read by whichever thread drops the lock count to 0, closed by the monitor.
    std::atomic<HANDLE> m_shutdownEvent{nullptr};
    std::atomic<bool> m_activity{false};
    std::atomic<bool> m_suspended{false};
    DWORD m_idleTimeoutMs = IdleTimeoutMs;
};

// The program's one module object.
extern CExeModule g_Module;
