#include "platform/com/LocalServer.h"
#include "platform/com/LocalServerFailure.h"

#include "platform/com/CComError.h"
#include "platform/com/CLocalServerConnection.h"
#include "platform/com/CLocalServerListener.h"
#include "platform/com/CRemoteObject.h"
#include "platform/com/ClassFactory.h"
#include "platform/com/Utf8.h"
#include "platform/com/LocalSocket.h"
#include "platform/com/Registry.h"
#include "platform/win/DebugOutput.h"

#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

extern char** environ;

namespace zv7::com {

namespace {

using Clock = std::chrono::steady_clock;

// How often a client looks again for a server that is starting or ending.
constexpr auto RetryPause = std::chrono::milliseconds(20);
// Connections closed without an answer after which a client gives up.
constexpr int MaxUnansweredConnects = 3;

// ---------------------------------------------------------------------------
// Interface marshallers

struct Marshaller {
    ProxyCreator proxy;
    StubInvoker stub;
};

std::mutex g_marshallerMutex;
std::map<std::wstring, Marshaller> g_marshallers;

// ---------------------------------------------------------------------------
// Listeners of the classes this process serves, by registration cookie

std::mutex g_listenerMutex;
std::map<DWORD, std::unique_ptr<CLocalServerListener>> g_listeners;

std::mutex g_failureMutex;
std::string g_lastFailure;
thread_local std::string t_callFailure;

std::mutex g_peerMutex;
std::optional<std::uint32_t> g_peerUid;
std::optional<DWORD> g_frameTimeoutMs;

// ---------------------------------------------------------------------------
// Client channels, one per class

std::mutex g_connectionMutex;
std::map<std::wstring, std::weak_ptr<CLocalServerConnection>> g_connections;

std::string RegistryIdentity();

// A started server program: its reaper notes when it has ended, so that a
// client stops waiting for a program that died before it listened.
struct StartedProgram {
    std::atomic<bool> ended{false};
};

std::vector<std::string> SplitCommandLine(const std::wstring& commandLine)
{
    std::vector<std::string> words;
    std::wstring text = commandLine;
    while (!text.empty() && text.back() == L' ')
        text.pop_back();
    std::size_t pos = text.find_first_not_of(L' ');
    if (pos == std::wstring::npos)
        return words;
    text = text.substr(pos);
    // An unquoted program path with blanks: the whole line when it names a file.
    std::string whole = WideToUtf8(text);
    std::replace(whole.begin(), whole.end(), '\\', '/');
    if (text.front() != L'"' && ::access(whole.c_str(), F_OK) == 0) {
        words.push_back(whole);
        return words;
    }
    pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && text[pos] == L' ')
            ++pos;
        if (pos >= text.size())
            break;
        std::wstring word;
        if (text[pos] == L'"') {
            const std::size_t end = text.find(L'"', pos + 1);
            word = text.substr(pos + 1, end == std::wstring::npos ? std::wstring::npos : end - pos - 1);
            pos = end == std::wstring::npos ? text.size() : end + 1;
        } else {
            const std::size_t end = text.find(L' ', pos);
            word = text.substr(pos, end == std::wstring::npos ? std::wstring::npos : end - pos);
            pos = end == std::wstring::npos ? text.size() : end;
        }
        words.push_back(WideToUtf8(word));
    }
    // The program's path as the Win32 layer writes it (backslashes).
    if (!words.empty())
        std::replace(words.front().begin(), words.front().end(), '\\', '/');
    return words;
}

// Starts the server program in a session of its own with nothing of the
// client's terminal or pipes, so that it outlives the client quietly.
std::shared_ptr<StartedProgram> StartProgram(const std::wstring& commandLine)
{
    std::vector<std::string> words = SplitCommandLine(commandLine);
    if (words.empty())
        return nullptr;
    words.push_back(WideToUtf8(LocalServerEmbeddingSwitch));
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd = 0; fd <= 2; ++fd)
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (rc != 0)
        return nullptr;
    auto program = std::make_shared<StartedProgram>();
    std::thread([pid, program] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        program->ended = true;
    }).detach();
    return program;
}

// The class's file lock, held while a client looks for and starts the server.
class ClassStartLock {
public:
    ClassStartLock(const std::string& path, Clock::time_point deadline)
    {
        m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd < 0)
            return;
        while (::flock(m_fd, LOCK_EX | LOCK_NB) < 0) {
            if ((errno != EWOULDBLOCK && errno != EINTR) || Clock::now() >= deadline) {
                ::close(m_fd);
                m_fd = -1;
                return;
            }
            std::this_thread::sleep_for(RetryPause);
        }
    }
    ~ClassStartLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);  // closing releases the lock
    }
    bool Held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

DWORD RemainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 1 : static_cast<DWORD>(left);
}

// A channel to the class's socket; null when nothing listens there. *busy
// is set when a server listens but takes no connection before the deadline
// (it has stopped).
std::shared_ptr<CLocalServerConnection> TryConnect(const std::string& socketPath, Clock::time_point deadline,
                                                   bool* busy)
{
    const DWORD replyLimit = detail::CallTimeoutMs();
    const int fd = detail::ConnectLocalSocket(socketPath, std::min(replyLimit, RemainingMs(deadline)));
    if (fd == detail::ConnectBusy)
        *busy = true;
    if (fd < 0)
        return nullptr;
    return std::make_shared<CLocalServerConnection>(fd, replyLimit);
}

// Asks the server whether it serves the class now, waiting no longer than
// the deadline of the whole connect.
HRESULT AskForClass(CLocalServerConnection& connection, REFCLSID clsid, Clock::time_point deadline)
{
    CWireWriter body;
    body.WriteGuid(clsid);
    return connection.Request(detail::WIRE_GET_CLASS, body, nullptr, RemainingMs(deadline));
}

// A channel to a server that serves the class, started when none runs.
// A server that is ending (its class objects suspended or revoked, its
// socket closed) is waited out and replaced.
HRESULT ConnectToServer(REFCLSID clsid, const std::wstring& commandLine, bool reuse,
                        std::shared_ptr<CLocalServerConnection>* out)
{
    // A channel per class and registry: another registry names another server.
    const std::wstring key = Utf8ToWide(RegistryIdentity()) + L"-" + GuidToString(clsid);
    std::lock_guard lock(g_connectionMutex);
    if (auto known = g_connections[key].lock(); reuse && known && !known->IsBroken()) {
        *out = known;
        return S_OK;
    }
    const std::string folder = EnsureLocalServerFolder();
    if (folder.empty())
        return E_ACCESSDENIED;
    const std::string socketPath = LocalServerSocketPath(folder, clsid);
    const std::string lockPath = socketPath.substr(0, socketPath.size() - 5) + ".lock";
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(LocalServerStartTimeoutMs);
    HRESULT last = CO_E_SERVER_EXEC_FAILURE;
    int disconnects = 0;
    bool busy = false;
    while (Clock::now() < deadline) {
        std::shared_ptr<CLocalServerConnection> connection = TryConnect(socketPath, deadline, &busy);
        if (!connection) {
            if (busy)
                return CO_E_SERVER_EXEC_FAILURE;
            ClassStartLock startLock(lockPath, deadline);
            if (!startLock.Held())
                return CO_E_SERVER_EXEC_FAILURE;
            connection = TryConnect(socketPath, deadline, &busy);
            if (!connection) {
                if (busy)
                    return CO_E_SERVER_EXEC_FAILURE;
                std::shared_ptr<StartedProgram> program = StartProgram(commandLine);
                if (!program)
                    return CO_E_SERVER_EXEC_FAILURE;
                while (!(connection = TryConnect(socketPath, deadline, &busy))) {
                    if (busy || program->ended || Clock::now() >= deadline)
                        return CO_E_SERVER_EXEC_FAILURE;
                    std::this_thread::sleep_for(RetryPause);
                }
            }
        }
        last = AskForClass(*connection, clsid, deadline);
        // A server that takes the connection but answers nothing has hung.
        if (last == RPC_E_TIMEOUT)
            return CO_E_SERVER_EXEC_FAILURE;
        if (SUCCEEDED(last)) {
            g_connections[key] = connection;
            *out = connection;
            return S_OK;
        }
        // A server that is ending answers CO_E_SERVER_STOPPING until its
        // socket closes. One that closes the connection unanswered again and
        // again refuses this client (another user's server).
        if (last == RPC_E_DISCONNECTED && ++disconnects >= MaxUnansweredConnects)
            return last;
        if (last != CO_E_SERVER_STOPPING && last != RPC_E_DISCONNECTED)
            return last;
        std::this_thread::sleep_for(RetryPause);
    }
    return last;
}

// The class object of a local server as its clients see it.
class CRemoteClassFactory final : public ComObject<CRemoteClassFactory, IClassFactory> {
public:
    [[maybe_unused]] static constexpr bool aggregatable = false;
    [[maybe_unused]] static constexpr bool counts_module_lock = false;

    CRemoteClassFactory() = default;
    void Init(REFCLSID clsid, std::wstring commandLine, std::shared_ptr<CLocalServerConnection> connection)
    {
        m_clsid = clsid;
        m_commandLine = std::move(commandLine);
        m_connection = std::move(connection);
    }

    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        return CallAtBoundary([&] { return CreateRemote(riid, ppv); });
    }

    HRESULT LockServer(BOOL lockIt) override
    {
        return CallAtBoundary([&] {
            CWireWriter body;
            body.WriteGuid(m_clsid);
            body.WriteU8(lockIt ? 1 : 0);
            return Connection()->Request(detail::WIRE_LOCK_SERVER, body, nullptr);
        });
    }

private:
    HRESULT CreateRemote(REFIID riid, void** ppv)
    {
        ProxyCreator proxy;
        if (!FindProxyCreator(riid, &proxy))
            return E_NOINTERFACE;
        CWireWriter body;
        body.WriteGuid(m_clsid);
        body.WriteGuid(riid);
        std::vector<std::uint8_t> reply;
        std::shared_ptr<CLocalServerConnection> connection = Connection();
        HRESULT hr = connection->Request(detail::WIRE_CREATE_INSTANCE, body, &reply);
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(LocalServerStartTimeoutMs);
        while ((hr == CO_E_SERVER_STOPPING || hr == RPC_E_DISCONNECTED) && Clock::now() < deadline) {
            // The server is ending or ended since this class object was
            // handed out: the next server process takes over.
            std::this_thread::sleep_for(RetryPause);
            hr = ConnectToServer(m_clsid, m_commandLine, false, &connection);
            if (FAILED(hr))
                return hr;
            SetConnection(connection);
            hr = connection->Request(detail::WIRE_CREATE_INSTANCE, body, &reply);
        }
        if (FAILED(hr))
            return hr;
        CWireReader in(reply.data(), reply.size());
        std::uint32_t objectId;
        if (!in.ReadU32(objectId))
            return RPC_E_INVALID_DATA;
        return proxy(std::make_shared<CRemoteObject>(connection, objectId), riid, ppv);
    }

    std::shared_ptr<CLocalServerConnection> Connection()
    {
        std::lock_guard lock(m_mutex);
        return m_connection;
    }
    void SetConnection(std::shared_ptr<CLocalServerConnection> connection)
    {
        std::lock_guard lock(m_mutex);
        m_connection = std::move(connection);
    }

    CLSID m_clsid{};
    std::wstring m_commandLine;
    std::mutex m_mutex;
    std::shared_ptr<CLocalServerConnection> m_connection;
};

// The runtime folder when it is fit for the sockets: created here with mode
// 0700, or found owned by the user with mode 0700. A folder found otherwise
// is refused, with the folder and the reason, and never changed: it may be
// a folder that others share.
std::string CheckedFolder(const std::string& folder, bool makeParents)
{
    if (folder.empty()) {
        OutputDebugStringA("local servers: no runtime folder: neither a home nor a runtime folder is known\n");
        detail::NoteLocalServerFailure("no runtime folder: neither a home nor a runtime folder is known");
        return {};
    }
    const auto refuse = [&](const std::string& why) {
        const std::string reason = "the runtime folder \"" + folder + "\" is not used: " + why;
        OutputDebugStringA(("local servers: " + reason + "\n").c_str());
        detail::NoteLocalServerFailure(reason);
        return std::string();
    };
    if (makeParents) {
        // The folders above it in the user's home, private when made here.
        for (std::size_t slash = folder.find('/', 1); slash != std::string::npos; slash = folder.find('/', slash + 1))
            if (::mkdir(folder.substr(0, slash).c_str(), 0700) < 0 && errno != EEXIST)
                return refuse(std::string("its parent cannot be created: ") + std::strerror(errno));
    }
    if (::mkdir(folder.c_str(), 0700) < 0 && errno != EEXIST)
        return refuse(std::string("it cannot be created: ") + std::strerror(errno));
    struct stat info;
    if (::lstat(folder.c_str(), &info) < 0)
        return refuse(std::strerror(errno));
    if (!S_ISDIR(info.st_mode))
        return refuse("it is no folder (a link or a file stands there)");
    if (info.st_uid != ::geteuid())
        return refuse("it belongs to user " + std::to_string(info.st_uid) + ", not to this user (" +
                      std::to_string(::geteuid()) + ")");
    if ((info.st_mode & 07777) != 0700) {
        char mode[8];
        std::snprintf(mode, sizeof(mode), "%04o", static_cast<unsigned>(info.st_mode & 07777));
        return refuse(std::string("its mode is ") + mode + ", not 0700");
    }
    return folder;
}

// The user's home: HOME, else the password entry's.
std::string HomeFolder()
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        *found->pw_dir)
        return found->pw_dir;
    return {};
}

// The registry's identity in a socket name: a server and its clients meet
// only when they read the same class registry, so that two installations
// of one user never reach each other's servers.
std::string RegistryIdentity()
{
    std::error_code code;
    const std::string folder = CRegistry::Folder();
    const std::string canonical = std::filesystem::weakly_canonical(folder, code).string();
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : code ? folder : canonical) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char text[17];
    std::snprintf(text, sizeof(text), "%016llx", static_cast<unsigned long long>(hash));
    return std::string(text, 12);
}

}  // namespace

std::string LocalServerRuntimeFolder()
{
    if (const char* own = std::getenv("ZV7_RUNTIME_DIR"); own && *own)
        return own;
    if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg)
        return std::string(xdg) + "/zv7";
    // Never a shared folder that another user could make first: the
    // user's own cache folder.
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache && cache[0] == '/')
        return std::string(cache) + "/zv7/run";
    const std::string home = HomeFolder();
    return home.empty() ? std::string() : home + "/.cache/zv7/run";
}

std::string EnsureLocalServerFolder()
{
    const bool own = std::getenv("ZV7_RUNTIME_DIR") && *std::getenv("ZV7_RUNTIME_DIR");
    const bool xdg = std::getenv("XDG_RUNTIME_DIR") && *std::getenv("XDG_RUNTIME_DIR");
    return CheckedFolder(LocalServerRuntimeFolder(), !own && !xdg);
}

std::string LocalServerSocketPath(const std::string& folder, REFCLSID clsid)
{
    return folder + "/" + RegistryIdentity() + "-" + WideToUtf8(GuidToString(clsid)) + ".sock";
}

HRESULT ActivateLocalServer(REFCLSID clsid, const std::wstring& commandLine, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    return CallAtBoundary([&] {
        std::shared_ptr<CLocalServerConnection> connection;
        HRESULT hr = ConnectToServer(clsid, commandLine, true, &connection);
        if (FAILED(hr))
            return hr;
        std::wstring line = commandLine;  // copied before the factory exists, which then cannot leak
        auto* factory = new (std::nothrow) CRemoteClassFactory();
        if (!factory)
            return E_OUTOFMEMORY;
        factory->Init(clsid, std::move(line), std::move(connection));
        factory->AddRef();
        hr = factory->QueryInterface(riid, ppv);
        factory->Release();
        return hr;
    });
}

HRESULT GetLocalServerProcessId(REFCLSID clsid, DWORD* processId)
{
    if (!processId)
        return E_POINTER;
    *processId = 0;
    return CallAtBoundary([&] {
        const std::string folder = EnsureLocalServerFolder();
        if (folder.empty())
            return E_ACCESSDENIED;
        const int fd = detail::ConnectLocalSocket(LocalServerSocketPath(folder, clsid), detail::CallTimeoutMs());
        if (fd < 0)
            return S_FALSE;
        std::uint32_t uid = 0;
        std::uint32_t pid = 0;
        const bool known = detail::PeerCredentials(fd, &uid, &pid);
        detail::CloseSocket(fd);
        if (!known)
            return S_FALSE;
        *processId = pid;
        return S_OK;
    });
}

std::string LastLocalServerFailure()
{
    std::lock_guard lock(g_failureMutex);
    return g_lastFailure;
}

void ClearLastLocalServerFailure()
{
    std::lock_guard lock(g_failureMutex);
    g_lastFailure.clear();
}

void SetLocalServerCallFailure(const std::string& reason)
{
    t_callFailure = reason;
}

void SetLocalServerPeerUid(std::optional<std::uint32_t> uid)
{
    std::lock_guard lock(g_peerMutex);
    g_peerUid = uid;
}

void SetLocalServerFrameTimeout(std::optional<DWORD> ms)
{
    std::lock_guard lock(g_peerMutex);
    g_frameTimeoutMs = ms;
}

void RegisterInterfaceMarshaller(REFIID iid, ProxyCreator proxy, StubInvoker stub)
{
    std::lock_guard lock(g_marshallerMutex);
    g_marshallers[GuidToString(iid)] = Marshaller{proxy, stub};
}

bool FindProxyCreator(REFIID iid, ProxyCreator* proxy)
{
    std::lock_guard lock(g_marshallerMutex);
    auto it = g_marshallers.find(GuidToString(iid));
    if (it == g_marshallers.end() || !it->second.proxy)
        return false;
    *proxy = it->second.proxy;
    return true;
}

bool FindStubInvoker(REFIID iid, StubInvoker* stub)
{
    std::lock_guard lock(g_marshallerMutex);
    auto it = g_marshallers.find(GuidToString(iid));
    if (it == g_marshallers.end() || !it->second.stub)
        return false;
    *stub = it->second.stub;
    return true;
}

namespace detail {

HRESULT StartLocalServerListener(REFCLSID clsid, DWORD cookie)
{
    HRESULT hr = S_OK;
    std::unique_ptr<CLocalServerListener> listener = CLocalServerListener::Start(clsid, &hr);
    if (!listener)
        return hr;
    std::lock_guard lock(g_listenerMutex);
    g_listeners[cookie] = std::move(listener);
    return S_OK;
}

void StopLocalServerListener(DWORD cookie)
{
    std::unique_ptr<CLocalServerListener> listener;
    {
        std::lock_guard lock(g_listenerMutex);
        auto it = g_listeners.find(cookie);
        if (it == g_listeners.end())
            return;
        listener = std::move(it->second);
        g_listeners.erase(it);
    }
}

std::string TakeCallFailure()
{
    std::string reason;
    reason.swap(t_callFailure);
    return reason;
}

void NoteLocalServerFailure(const std::string& reason)
{
    std::lock_guard lock(g_failureMutex);
    g_lastFailure = reason;
}

std::uint32_t AllowedPeerUid()
{
    std::lock_guard lock(g_peerMutex);
    return g_peerUid ? *g_peerUid : static_cast<std::uint32_t>(::geteuid());
}

DWORD FrameTimeoutMs()
{
    std::lock_guard lock(g_peerMutex);
    return g_frameTimeoutMs.value_or(LocalServerFrameTimeoutMs);
}

DWORD CallTimeoutMs()
{
    const char* text = std::getenv("ZV7_CALL_TIMEOUT_MS");
    if (!text || !*text)
        return LocalServerCallTimeoutMs;
    char* end = nullptr;
    errno = 0;
    const unsigned long long ms = std::strtoull(text, &end, 10);
    if (errno != 0 || *end != '\0' || ms == 0 || ms > 0x7FFFFFFFull || text[0] == '-')
        return LocalServerCallTimeoutMs;
    return static_cast<DWORD>(ms);
}

}  // namespace detail

}  // namespace zv7::com
