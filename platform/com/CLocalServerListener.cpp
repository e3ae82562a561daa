#include "platform/com/CLocalServerListener.h"

#include "platform/com/CComPtr.h"
#include "platform/com/CWireReader.h"
#include "platform/com/CWireWriter.h"
#include "platform/com/ClassFactory.h"
#include "platform/com/ComRuntime.h"
#include "platform/com/LocalServer.h"
#include "platform/com/LocalSocket.h"
#include "platform/com/Utf8.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <string>
#include <vector>

namespace zv7::com {

// One connected client: its object references and server locks, and the
// threads that serve it. One of them at a time reads the socket; when it
// has a call, it serves the call and answers on the socket itself, while
// another of them takes over reading (one is started when none waits, up to
// LocalServerWorkerThreads). A call thus runs on the thread that took it off
// the socket, with no thread in between, and the calls of one client's
// threads are served at the same time.
class CLocalServerClient : public std::enable_shared_from_this<CLocalServerClient> {
public:
    explicit CLocalServerClient(int fd) : m_fd(fd) { }
    ~CLocalServerClient() { detail::CloseSocket(m_fd); }

    bool Start()
    {
        std::lock_guard lock(m_roleMutex);
        return AddThreadLocked();
    }
    void Stop() { detail::ShutdownSocket(m_fd); }
    // Waits until the connection has ended and every call on it has.
    void Join()
    {
        std::vector<std::thread> threads;
        {
            std::unique_lock lock(m_roleMutex);
            m_roleFree.wait(lock, [&] { return m_closing || m_threads.empty(); });
            threads.swap(m_threads);
        }
        for (auto& thread : threads)
            thread.join();
    }
    // The connection has ended (its calls may still run).
    bool Ended() const { return m_ended.load(); }
    // The connection has ended and no call on it runs.
    bool Finished() const { return m_ended.load() && m_running.load() == 0; }

private:
    struct Entry {
        CComPtr<IUnknown> object;
        IID iid;
    };

    bool AddThreadLocked();
    void Serve();
    void End();
    void Handle(const std::vector<std::uint8_t>& frame);
    HRESULT CreateInstance(CWireReader& in, CWireWriter& out);
    HRESULT LockServer(CWireReader& in);
    HRESULT Call(CWireReader& in, CWireWriter& out);
    void Release(CWireReader& in);
    void Reply(std::uint32_t callId, HRESULT result, const CWireWriter& body, const std::string& reason);
    void DropAll();

    int m_fd;
    std::mutex m_writeMutex;
    std::mutex m_mutex;
    std::map<std::uint32_t, Entry> m_objects;
    std::map<std::wstring, std::pair<CComPtr<IClassFactory>, int>> m_locks;
    std::uint32_t m_nextObjectId = 1;
    bool m_closed = false;
    std::atomic<bool> m_ended{false};
    std::atomic<int> m_running{0};

    // The reader's role among the client's threads.
    std::mutex m_roleMutex;
    std::condition_variable m_roleFree;
    bool m_reading = false;
    bool m_closing = false;
    int m_waiting = 0;  // threads without a call and without the reader's role
    int m_sleeping = 0;  // of them, those that wait until they are woken
    std::chrono::steady_clock::time_point m_lastCall;
    std::vector<std::thread> m_threads;
    detail::CFrameReceiver m_receiver;  // only the reader touches it
};

bool CLocalServerClient::AddThreadLocked()
{
    if (m_threads.size() >= static_cast<std::size_t>(LocalServerWorkerThreads))
        return false;
    try {
        m_threads.reserve(m_threads.size() + 1);
        ++m_running;
        m_threads.emplace_back([self = shared_from_this()] { self->Serve(); });
        return true;
    } catch (...) {
        --m_running;
        return false;  // no thread: the calls are served one after the other
    }
}

void CLocalServerClient::Serve()
{
    // The calls run in the multithreaded apartment, as the server's objects
    // expect of the threads that call them.
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    const DWORD frameLimit = detail::FrameTimeoutMs();
    std::vector<std::uint8_t> frame;
    std::unique_lock lock(m_roleMutex);
    while (!m_closing) {
        if (m_reading) {
            // While calls come one after the other, a waiting thread looks
            // now and then whether the reader is serving a call, and reads on
            // for it: waking it for every call would cost more than the call.
            // A quiet connection's waiting threads sleep until a call comes.
            ++m_waiting;
            if (std::chrono::steady_clock::now() - m_lastCall < LocalServerBusySpell) {
                m_roleFree.wait_for(lock, LocalServerTakeOverPoll);
            } else {
                ++m_sleeping;
                m_roleFree.wait(lock);
                --m_sleeping;
            }
            --m_waiting;
            continue;
        }
        m_reading = true;
        lock.unlock();
        const detail::FrameResult result = m_receiver.Receive(m_fd, frame, LocalServerMaxFrameBytes, frameLimit);
        const bool release = result == detail::FrameResult::Ok && !frame.empty() && frame[0] == detail::WIRE_RELEASE;
        if (release) {
            CWireReader in(frame.data() + 1, frame.size() - 1);
            std::uint32_t callId;
            in.ReadU32(callId);
            Release(in);
        }
        lock.lock();
        m_reading = false;
        if (result != detail::FrameResult::Ok) {
            // The client has gone (or sent what no client sends).
            m_closing = true;
            m_roleFree.notify_all();
            lock.unlock();
            End();
            lock.lock();
            break;
        }
        if (release)
            continue;
        // Another thread reads on while this one serves the call: one that
        // looks now and then, else a sleeping one is woken, else one is
        // started.
        m_lastCall = std::chrono::steady_clock::now();
        if (m_waiting == 0)
            AddThreadLocked();
        else if (m_sleeping == m_waiting)
            m_roleFree.notify_one();
        lock.unlock();
        Handle(frame);
        lock.lock();
    }
    lock.unlock();
    CoUninitialize();
    --m_running;
}

void CLocalServerClient::End()
{
    // The platform drops what a dead client held, so that the server can
    // end when all are gone.
    detail::ShutdownSocket(m_fd);
    DropAll();
    m_ended = true;
}

void CLocalServerClient::DropAll()
{
    std::map<std::uint32_t, Entry> objects;
    std::map<std::wstring, std::pair<CComPtr<IClassFactory>, int>> locks;
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        objects.swap(m_objects);
        locks.swap(m_locks);
    }
    for (auto& [name, held] : locks)
        for (int i = 0; i < held.second; ++i)
            held.first->LockServer(FALSE);
    objects.clear();
}

void CLocalServerClient::Handle(const std::vector<std::uint8_t>& frame)
{
    CWireReader in(frame.data(), frame.size());
    std::uint8_t kind = 0;
    std::uint32_t callId = 0;
    if (!in.ReadU8(kind) || !in.ReadU32(callId)) {
        Stop();
        return;
    }
    CWireWriter out;
    HRESULT hr;
    detail::TakeCallFailure();  // none left over from an earlier call
    try {
        switch (kind) {
        case detail::WIRE_GET_CLASS: {
            GUID clsid;
            CComPtr<IClassFactory> factory;
            hr = in.ReadGuid(clsid)
                     ? GetLocalServerClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory))
                     : RPC_E_INVALID_DATA;
            break;
        }
        case detail::WIRE_CREATE_INSTANCE: hr = CreateInstance(in, out); break;
        case detail::WIRE_LOCK_SERVER: hr = LockServer(in); break;
        case detail::WIRE_CALL: hr = Call(in, out); break;
        default: hr = RPC_E_INVALID_DATA; break;
        }
    } catch (...) {
        hr = RPC_E_SERVERFAULT;
        out = CWireWriter();
    }
    // A reason is sent only with a failure: a call that succeeded anyway
    // (another table answered) has nothing to explain.
    const std::string reason = detail::TakeCallFailure();
    if (callId == 0)
        return;
    try {
        Reply(callId, hr, out, FAILED(hr) || hr == S_FALSE ? reason : std::string());
    } catch (...) {
        Stop();  // no memory for the answer: the client's waiting call ends with the channel
    }
}

HRESULT CLocalServerClient::CreateInstance(CWireReader& in, CWireWriter& out)
{
    GUID clsid;
    IID iid;
    if (!in.ReadGuid(clsid) || !in.ReadGuid(iid))
        return RPC_E_INVALID_DATA;
    StubInvoker stub;
    if (!FindStubInvoker(iid, &stub))
        return E_NOINTERFACE;
    CComPtr<IClassFactory> factory;
    HRESULT hr = GetLocalServerClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr))
        return hr;
    CComPtr<IUnknown> object;
    hr = factory->CreateInstance(nullptr, iid, reinterpret_cast<void**>(&object));
    if (FAILED(hr))
        return hr;
    std::uint32_t id;
    {
        std::lock_guard lock(m_mutex);
        if (m_closed)
            return RPC_E_DISCONNECTED;  // the reference goes with `object`
        id = m_nextObjectId++;
        m_objects[id] = Entry{object, iid};
    }
    out.WriteU32(id);
    return hr;
}

HRESULT CLocalServerClient::LockServer(CWireReader& in)
{
    GUID clsid;
    std::uint8_t lockIt;
    if (!in.ReadGuid(clsid) || !in.ReadU8(lockIt))
        return RPC_E_INVALID_DATA;
    CComPtr<IClassFactory> factory;
    HRESULT hr = GetLocalServerClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr))
        return hr;
    const std::wstring key = GuidToString(clsid);
    std::lock_guard lock(m_mutex);
    if (m_closed)
        return RPC_E_DISCONNECTED;
    auto& held = m_locks[key];
    if (lockIt) {
        held.first = factory;
        ++held.second;
        return factory->LockServer(TRUE);
    }
    if (held.second == 0)
        return S_OK;  // an unlock without a lock changes nothing
    --held.second;
    return factory->LockServer(FALSE);
}

HRESULT CLocalServerClient::Call(CWireReader& in, CWireWriter& out)
{
    std::uint32_t objectId;
    IID iid;
    std::uint32_t method;
    if (!in.ReadU32(objectId) || !in.ReadGuid(iid) || !in.ReadU32(method))
        return RPC_E_INVALID_DATA;
    CComPtr<IUnknown> object;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_objects.find(objectId);
        if (it == m_objects.end() || it->second.iid != iid)
            return CO_E_OBJNOTREG;
        object = it->second.object;
    }
    StubInvoker stub;
    if (!FindStubInvoker(iid, &stub))
        return E_NOINTERFACE;
    return stub(object, method, in, out);
}

void CLocalServerClient::Release(CWireReader& in)
{
    std::uint32_t objectId;
    if (!in.ReadU32(objectId))
        return;
    CComPtr<IUnknown> dropped;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_objects.find(objectId);
        if (it == m_objects.end())
            return;
        dropped = std::move(it->second.object);
        m_objects.erase(it);
    }
}

void CLocalServerClient::Reply(std::uint32_t callId, HRESULT result, const CWireWriter& body, const std::string& reason)
{
    CWireWriter head;
    head.WriteU8(reason.empty() ? detail::WIRE_REPLY : detail::WIRE_REPLY_WITH_REASON);
    head.WriteU32(callId);
    CWireWriter why;
    if (!reason.empty())
        why.WriteText(Utf8ToWide(reason.substr(0, 4096)));
    const bool fits = head.Bytes().size() + 4 + why.Bytes().size() + body.Bytes().size() <= LocalServerMaxFrameBytes;
    head.WriteI32(fits ? result : RPC_E_INVALID_DATA);
    head.WriteBytes(why.Bytes().data(), why.Bytes().size());
    std::lock_guard lock(m_writeMutex);
    // A client that died meanwhile is not answered; its reader cleans up.
    detail::SendFrame(m_fd, head.Bytes(),
                      fits ? std::span<const std::uint8_t>(body.Bytes()) : std::span<const std::uint8_t>());
}

std::unique_ptr<CLocalServerListener> CLocalServerListener::Start(REFCLSID clsid, HRESULT* result)
{
    const std::string folder = EnsureLocalServerFolder();
    if (folder.empty()) {
        *result = E_ACCESSDENIED;
        return nullptr;
    }
    const std::string path = LocalServerSocketPath(folder, clsid);
    std::uint64_t inode = 0;
    const int fd = detail::ListenLocalSocket(path, &inode);
    if (fd < 0) {
        *result = CO_E_SERVER_EXEC_FAILURE;
        return nullptr;
    }
    std::unique_ptr<CLocalServerListener> listener(new CLocalServerListener(path, fd, inode));
    listener->m_acceptor = std::thread([l = listener.get()] { l->AcceptLoop(); });
    *result = S_OK;
    return listener;
}

CLocalServerListener::CLocalServerListener(std::string path, int fd, std::uint64_t inode)
    : m_path(std::move(path)), m_fd(fd), m_inode(inode)
{
}

CLocalServerListener::~CLocalServerListener()
{
    m_stopping = true;
    detail::ShutdownSocket(m_fd);
    if (m_acceptor.joinable())
        m_acceptor.join();
    detail::RemoveLocalSocketFile(m_path, m_inode);
    detail::CloseSocket(m_fd);
    std::list<std::shared_ptr<CLocalServerClient>> clients;
    {
        std::lock_guard lock(m_mutex);
        clients.swap(m_clients);
    }
    for (auto& client : clients)
        client->Stop();
    for (auto& client : clients)
        client->Join();
    clients.clear();
}

std::size_t CLocalServerListener::ClientCount() const
{
    std::lock_guard lock(m_mutex);
    std::size_t count = 0;
    for (const auto& client : m_clients)
        count += client->Ended() ? 0 : 1;
    return count;
}

void CLocalServerListener::ReapEndedClients()
{
    std::list<std::shared_ptr<CLocalServerClient>> ended;
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_clients.begin(); it != m_clients.end();) {
            if ((*it)->Finished()) {
                ended.push_back(*it);
                it = m_clients.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& client : ended)
        client->Join();
}

void CLocalServerListener::AcceptLoop()
{
    while (!m_stopping) {
        const int fd = detail::AcceptLocalSocket(m_fd);
        if (fd < 0) {
            if (m_stopping)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        ReapEndedClients();
        std::uint32_t uid = 0;
        std::uint32_t pid = 0;
        // Another user's program never reaches an object of this user.
        if (!detail::PeerCredentials(fd, &uid, &pid) || uid != detail::AllowedPeerUid()) {
            detail::CloseSocket(fd);
            continue;
        }
        // Each connection holds a reader thread and its frame: a program of
        // the user that opens connections without end gets no more.
        if (ClientCount() >= LocalServerMaxClients) {
            detail::CloseSocket(fd);
            continue;
        }
        // No memory or thread for one more client: it is closed, the ones
        // served go on.
        std::shared_ptr<CLocalServerClient> client;
        try {
            client = std::make_shared<CLocalServerClient>(fd);
        } catch (...) {
            detail::CloseSocket(fd);
            continue;
        }
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping)
                return;  // the client closes the socket
            try {
                m_clients.push_back(client);
            } catch (...) {
                continue;
            }
        }
        if (!client->Start()) {
            std::lock_guard lock(m_mutex);
            m_clients.remove(client);
        }
    }
}

}  // namespace zv7::com
