/*
 * Runs the server process: it registers or unregisters the server, or serves clients until none
 * has held it for the idle time. Run chooses the path from the command line. While serving, Lock
 * and Unlock count what keeps the program alive, and a separate thread in MonitorShutdown waits
 * for that count to reach zero, lets the idle time pass and then ends the main thread's message
 * loop.
 */
#include "hwdb/CExeModule.h"

#include "hwdb/CBrenkHWDBClassFactory.h"
#include "hwdb/CBrenkHWDBInterfaceProxy.h"
#include "hwdb/ICBrenkHWDB.h"
#include "platform/com/CComPtr.h"
#include "platform/com/ClassRegistration.h"
#include "platform/com/ComRuntime.h"
#include "platform/com/Registry.h"
#include "platform/win/Messages.h"
#include "platform/win/Synch.h"
#include "platform/win/Threads.h"

#include <cstdlib>
#include <cwctype>
#include <thread>

CExeModule g_Module;

namespace {

// Calls still running when the class objects are revoked get this long.
constexpr DWORD RunningCallsGraceMs = 1000;

bool EqualsNoCase(const std::wstring& a, const std::wstring& b)
{
    if (a.size() != b.size())
        return false;
    // The lengths are equal by now, so the index is valid in both texts.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::towlower(a[i]) != std::towlower(b[i]))
            return false;
    return true;
}

DWORD IdleTimeoutFromEnvironment()
{
    const char* text = std::getenv(CExeModule::IdleTimeoutVariable);
    if (!text || !*text)
        return CExeModule::IdleTimeoutMs;
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    // The variable can only shorten the idle time. "500ms" stops at the m, and "-1" wraps to a
    // huge number above the limit, so both fall back to the default, as does 0.
    if (*end != '\0' || value == 0 || value > CExeModule::IdleTimeoutMs)
        return CExeModule::IdleTimeoutMs;
    return static_cast<DWORD>(value);
}

std::wstring AppIdText()
{
    return zv7::com::GuidKeyName(APPID_BrenkHWDB);
}

}  // namespace

CExeModule::E_COMMAND CExeModule::ScanCommandLine(const std::wstring& commandLine)
{
    for (std::size_t i = 0; i < commandLine.size(); ++i) {
        if (commandLine[i] != L'-' && commandLine[i] != L'/')
            continue;
        // The whole rest of the line must be the switch, so it has to come last. A hyphen inside a
        // path gives a rest that does not match, and the search goes on behind it.
        const std::wstring candidate = commandLine.substr(i + 1);
        if (EqualsNoCase(candidate, L"UnregServer"))
            return E_COMMAND::UnregServer;
        if (EqualsNoCase(candidate, L"RegServer"))
            return E_COMMAND::RegServer;
    }
    return E_COMMAND::RunServer;
}

HRESULT CExeModule::RegisterServer(const std::wstring& programPath)
{
    // The application's keys; their result is not the program's answer.
    zv7::com::CRegistry::SetValue(L"AppID\\" + AppIdText(), L"", ProjectName);
    zv7::com::CRegistry::SetValue(std::wstring(L"AppID\\") + ProgramKey, L"AppID", AppIdText());
    zv7::com::ClassRegistration r;
    r.clsid = CLSID_CBrenkHWDB;
    r.description = ClassDescription;
    r.progId = ProgId;
    r.versionIndependentProgId = VersionIndependentProgId;
    r.localServer = programPath;
    r.appId = AppIdText();
    r.typeLib = zv7::com::GuidKeyName(LIBID_BRENKHWDBLib);
    r.programmable = true;
    HRESULT hr = zv7::com::RegisterClass(r);
    // The type library is recorded only for a class that could be registered.
    if (FAILED(hr))
        return hr;
    return zv7::com::RegisterTypeLibRecord(LIBID_BRENKHWDBLib, 1, 0, L"BRENKHWDBLib", programPath);
}

// The first three removals are tried without looking at their results, so that an incomplete
// registration does not stop the rest. Only the class removal decides the answer.
HRESULT CExeModule::UnregisterServer()
{
    zv7::com::CRegistry::DeleteKey(L"AppID\\" + AppIdText());
    zv7::com::CRegistry::DeleteKey(std::wstring(L"AppID\\") + ProgramKey);
    zv7::com::UnregisterTypeLibRecord(LIBID_BRENKHWDBLib, 1, 0);
    return zv7::com::UnregisterClass(CLSID_CBrenkHWDB);
}

LONG CExeModule::Lock()
{
    const LONG count = ++m_lockCount;
    // A client that comes while the class objects are suspended for the
    // end keeps the server: new clients are admitted again.
    if (m_suspended.exchange(false))
        CoResumeClassObjects();
    return count;
}

LONG CExeModule::Unlock()
{
    const LONG count = --m_lockCount;
    if (count == 0) {
        // Set before the event, so that the monitor finds it when it wakes. The event is null
        // while no monitor runs, as during registration.
        m_activity = true;
        if (HANDLE event = m_shutdownEvent.load())
            SetEvent(event);
    }
    return count;
}

bool CExeModule::StartMonitor()
{
    // An auto-reset event, not signalled at first: each signal wakes one wait, and the idle time
    // does not begin before the count has fallen to zero once.
    m_shutdownEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!m_shutdownEvent.load())
        return false;
    try {
        std::thread([this] { MonitorShutdown(); }).detach();
    } catch (...) {
        return false;
    }
    return true;
}

void CExeModule::MonitorShutdown()
{
    HANDLE event = m_shutdownEvent.load();
    for (;;) {
        WaitForSingleObject(event, INFINITE);
        DWORD wait;
        // Every further signal starts the full idle time again; only a timeout leaves the loop.
        // With 5000 ms and signals at 0 and 3000, it ends at 8000.
        do {
            m_activity = false;
            wait = WaitForSingleObject(event, m_idleTimeoutMs);
        } while (wait == WAIT_OBJECT_0);
        if (m_activity || m_lockCount.load() != 0)
            continue;
        m_suspended = true;
        CoSuspendClassObjects();
        // A second look, now that the class objects are suspended: a client that came after the
        // first check shows in the count, or in m_activity if it has left again.
        if (!m_activity && m_lockCount.load() == 0)
            break;
        if (m_suspended.exchange(false))
            CoResumeClassObjects();
    }
    // The member is cleared before the handle is closed, so an Unlock that comes later finds null
    // and skips SetEvent.
    CloseHandle(m_shutdownEvent.exchange(nullptr));
    // Addressed to the main thread by its id, since PostQuitMessage would reach only the calling
    // thread.
    PostThreadMessageW(m_mainThreadId, WM_QUIT, 0, 0);
}

int CExeModule::Run(const std::wstring& commandLine, const std::wstring& programPath)
{
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    // The thread id and the idle time must be set before StartMonitor, because the monitor thread
    // reads both.
    m_mainThreadId = GetCurrentThreadId();
    m_idleTimeoutMs = IdleTimeoutFromEnvironment();
    int exitCode = 0;
    switch (ScanCommandLine(commandLine)) {
    // A failure is exit code 1: the low byte of its code could read as
    // success to the installer (or any other number).
    case E_COMMAND::UnregServer: {
        const HRESULT hr = UnregisterServer();
        exitCode = FAILED(hr) ? 1 : static_cast<int>(hr);
        break;
    }
    case E_COMMAND::RegServer: {
        const HRESULT hr = RegisterServer(programPath);
        exitCode = FAILED(hr) ? 1 : static_cast<int>(hr);
        break;
    }
    case E_COMMAND::RunServer: {
        CBrenkHWDBInterfaceProxy::RegisterMarshaller();
        StartMonitor();
        CComPtr<IClassFactory> factory;
        // Attach takes the pointer without counting it; the AddRef that follows supplies the
        // reference the smart pointer later gives back.
        factory.Attach(new CBrenkHWDBClassFactory());
        factory->AddRef();
        DWORD cookie = 0;
        // Registered suspended, so no client is admitted until CoResumeClassObjects;
        // REGCLS_MULTIPLEUSE lets this one process serve them all.
        const HRESULT hr = CoRegisterClassObject(CLSID_CBrenkHWDB, factory, CLSCTX_LOCAL_SERVER,
                                                 REGCLS_MULTIPLEUSE | REGCLS_SUSPENDED, &cookie);
        if (FAILED(hr)) {
            // Unreachable for clients (another server runs, or the
            // runtime folder is unsafe): running on would never end.
            exitCode = static_cast<int>(hr);
            break;
        }
        CoResumeClassObjects();
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0)
            DispatchMessageW(&message);
        // Revoked first so that no new client gets in during the wait that follows. The factory is
        // released at the end of this block, before CoUninitialize.
        CoRevokeClassObject(cookie);
        Sleep(RunningCallsGraceMs);
        break;
    }
    }
    CoUninitialize();
    return exitCode;
}
