#include "platform/com/CLocalServerListener.h"

#include "platform/com/CComPtr.h"
#include "platform/com/CWireReader.h"
#include "platform/com/CWireWriter.h"
#include "platform/com/ClassFactory.h"
#include "platform/com/ComRuntime.h"
#include "platform/com/LocalServer.h"
#include "platform/com/LocalSocket.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <vector>

namespace zv7::com {

namespace {

// The worker threads that serve the calls of every client of the process;
// they exist while at least one class is served. A call goes to the worker
// that went idle last, so that a client's calls one after the other stay on
// one thread whose caches hold the server's data; a burst spreads over all.
class WorkerPool {
public:
    explicit WorkerPool(int threads) {
        for (int i = 0; i < threads; ++i) m_workers.push_back(std::make_unique<Worker>());
        for (auto& worker : m_workers) worker->thread = std::thread([this, w = worker.get()] { Run(w); });
    }
    ~WorkerPool() {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
            for (auto& worker : m_workers) worker->wake.notify_one();
        }
        for (auto& worker : m_workers) worker->thread.join();
    }
    void Post(std::function<void()> task) {
        std::lock_guard lock(m_mutex);
        if (m_idle.empty()) {
            m_tasks.push_back(std::move(task));
            return;
        }
        Worker* worker = m_idle.back();
        m_idle.pop_back();
        worker->task = std::move(task);
        worker->wake.notify_one();
    }

private:
    struct Worker {
        std::condition_variable wake;
        std::function<void()> task;
        std::thread thread;
    };

    void Run(Worker* worker) {
        // The calls run in the multithreaded apartment, as the server's
        // objects expect of the threads that call them.
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        std::unique_lock lock(m_mutex);
        for (;;) {
            std::function<void()> task;
            if (!m_tasks.empty()) {
                task = std::move(m_tasks.front());
                m_tasks.pop_front();
            } else if (m_stopping) {
                break;  // the queue is drained
            } else {
                m_idle.push_back(worker);
                worker->wake.wait(lock, [&] { return worker->task || m_stopping; });
                if (!worker->task) {
                    std::erase(m_idle, worker);
                    continue;
                }
                task = std::move(worker->task);
                worker->task = nullptr;
            }
            lock.unlock();
            task();
            lock.lock();
        }
        lock.unlock();
        CoUninitialize();
    }

    std::mutex m_mutex;
    std::deque<std::function<void()>> m_tasks;
    std::vector<Worker*> m_idle;
    bool m_stopping = false;
    std::vector<std::unique_ptr<Worker>> m_workers;
};

std::mutex g_poolMutex;
WorkerPool* g_pool = nullptr;
int g_poolUsers = 0;

void AcquirePool() {
    std::lock_guard lock(g_poolMutex);
    if (g_poolUsers++ == 0) g_pool = new WorkerPool(LocalServerWorkerThreads);
}

void ReleasePool() {
    WorkerPool* ending = nullptr;
    {
        std::lock_guard lock(g_poolMutex);
        if (--g_poolUsers == 0) ending = std::exchange(g_pool, nullptr);
    }
    delete ending;  // runs the queued calls to their end
}

void PostToPool(std::function<void()> task) {
    std::lock_guard lock(g_poolMutex);
    if (g_pool) g_pool->Post(std::move(task));
}

}  // namespace

// One connected client: its object references and server locks.
class CLocalServerClient : public std::enable_shared_from_this<CLocalServerClient> {
public:
    explicit CLocalServerClient(int fd) : m_fd(fd) {}
    ~CLocalServerClient() { detail::CloseSocket(m_fd); }

    bool Start() {
        try {
            m_reader = std::thread([this] { ReadLoop(); });
            return true;
        } catch (...) {
            return false;
        }
    }
    void Stop() { detail::ShutdownSocket(m_fd); }
    void Join() {
        if (m_reader.joinable()) m_reader.join();
    }
    bool Ended() const { return m_ended.load(); }

private:
    struct Entry {
        CComPtr<IUnknown> object;
        IID iid;
    };

    void ReadLoop();
    void Handle(const std::vector<std::uint8_t>& frame);
    HRESULT CreateInstance(CWireReader& in, CWireWriter& out);
    HRESULT LockServer(CWireReader& in);
    HRESULT Call(CWireReader& in, CWireWriter& out);
    void Release(CWireReader& in);
    void Reply(std::uint32_t callId, HRESULT result, const CWireWriter& body);
    void DropAll();

    int m_fd;
    std::mutex m_writeMutex;
    std::mutex m_mutex;
    std::map<std::uint32_t, Entry> m_objects;
    std::map<std::wstring, std::pair<CComPtr<IClassFactory>, int>> m_locks;
    std::uint32_t m_nextObjectId = 1;
    bool m_closed = false;
    std::atomic<bool> m_ended{false};
    std::thread m_reader;
};

void CLocalServerClient::ReadLoop() {
    std::vector<std::uint8_t> frame;
    const DWORD frameLimit = detail::FrameTimeoutMs();
    while (detail::ReceiveFrame(m_fd, frame, LocalServerMaxFrameBytes, frameLimit) == detail::FrameResult::Ok) {
        if (frame.size() >= 1 && frame[0] == detail::WIRE_RELEASE) {
            CWireReader in(frame.data() + 1, frame.size() - 1);
            std::uint32_t callId;
            in.ReadU32(callId);
            Release(in);
            continue;
        }
        try {
            PostToPool([self = shared_from_this(), frame] { self->Handle(frame); });
        } catch (...) {
            break;  // no memory for the call: the client is dropped, not the server
        }
    }
    // The client has gone (or sent what no client sends): the platform drops
    // what a dead client held, so that the server can end when all are gone.
    detail::ShutdownSocket(m_fd);
    DropAll();
    m_ended = true;
}

void CLocalServerClient::DropAll() {
    std::map<std::uint32_t, Entry> objects;
    std::map<std::wstring, std::pair<CComPtr<IClassFactory>, int>> locks;
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        objects.swap(m_objects);
        locks.swap(m_locks);
    }
    for (auto& [name, held] : locks)
        for (int i = 0; i < held.second; ++i) held.first->LockServer(FALSE);
    objects.clear();
}

void CLocalServerClient::Handle(const std::vector<std::uint8_t>& frame) {
    CWireReader in(frame.data(), frame.size());
    std::uint8_t kind = 0;
    std::uint32_t callId = 0;
    if (!in.ReadU8(kind) || !in.ReadU32(callId)) {
        Stop();
        return;
    }
    CWireWriter out;
    HRESULT hr;
    try {
        switch (kind) {
            case detail::WIRE_GET_CLASS: {
                GUID clsid;
                CComPtr<IClassFactory> factory;
                hr = in.ReadGuid(clsid) ? GetLocalServerClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory))
                                        : RPC_E_INVALID_DATA;
                break;
            }
            case detail::WIRE_CREATE_INSTANCE:
                hr = CreateInstance(in, out);
                break;
            case detail::WIRE_LOCK_SERVER:
                hr = LockServer(in);
                break;
            case detail::WIRE_CALL:
                hr = Call(in, out);
                break;
            default:
                hr = RPC_E_INVALID_DATA;
                break;
        }
    } catch (...) {
        hr = RPC_E_SERVERFAULT;
        out = CWireWriter();
    }
    if (callId == 0) return;
    try {
        Reply(callId, hr, out);
    } catch (...) {
        Stop();  // no memory for the answer: the client's waiting call ends with the channel
    }
}

HRESULT CLocalServerClient::CreateInstance(CWireReader& in, CWireWriter& out) {
    GUID clsid;
    IID iid;
    if (!in.ReadGuid(clsid) || !in.ReadGuid(iid)) return RPC_E_INVALID_DATA;
    StubInvoker stub;
    if (!FindStubInvoker(iid, &stub)) return E_NOINTERFACE;
    CComPtr<IClassFactory> factory;
    HRESULT hr = GetLocalServerClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr)) return hr;
    CComPtr<IUnknown> object;
    hr = factory->CreateInstance(nullptr, iid, reinterpret_cast<void**>(&object));
    if (FAILED(hr)) return hr;
    std::uint32_t id;
    {
        std::lock_guard lock(m_mutex);
        if (m_closed) return RPC_E_DISCONNECTED;  // the reference goes with `object`
        id = m_nextObjectId++;
        m_objects[id] = Entry{object, iid};
    }
    out.WriteU32(id);
    return hr;
}

HRESULT CLocalServerClient::LockServer(CWireReader& in) {
    GUID clsid;
    std::uint8_t lockIt;
    if (!in.ReadGuid(clsid) || !in.ReadU8(lockIt)) return RPC_E_INVALID_DATA;
    CComPtr<IClassFactory> factory;
    HRESULT hr = GetLocalServerClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr)) return hr;
    const std::wstring key = GuidToString(clsid);
    std::lock_guard lock(m_mutex);
    if (m_closed) return RPC_E_DISCONNECTED;
    auto& held = m_locks[key];
    if (lockIt) {
        held.first = factory;
        ++held.second;
        return factory->LockServer(TRUE);
    }
    if (held.second == 0) return S_OK;  // an unlock without a lock changes nothing
    --held.second;
    return factory->LockServer(FALSE);
}

HRESULT CLocalServerClient::Call(CWireReader& in, CWireWriter& out) {
    std::uint32_t objectId;
    IID iid;
    std::uint32_t method;
    if (!in.ReadU32(objectId) || !in.ReadGuid(iid) || !in.ReadU32(method)) return RPC_E_INVALID_DATA;
    CComPtr<IUnknown> object;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_objects.find(objectId);
        if (it == m_objects.end() || it->second.iid != iid) return CO_E_OBJNOTREG;
        object = it->second.object;
    }
    StubInvoker stub;
    if (!FindStubInvoker(iid, &stub)) return E_NOINTERFACE;
    return stub(object, method, in, out);
}

void CLocalServerClient::Release(CWireReader& in) {
    std::uint32_t objectId;
    if (!in.ReadU32(objectId)) return;
    CComPtr<IUnknown> dropped;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_objects.find(objectId);
        if (it == m_objects.end()) return;
        dropped = std::move(it->second.object);
        m_objects.erase(it);
    }
}

void CLocalServerClient::Reply(std::uint32_t callId, HRESULT result, const CWireWriter& body) {
    CWireWriter payload;
    payload.WriteU8(detail::WIRE_REPLY);
    payload.WriteU32(callId);
    payload.WriteI32(result);
    payload.WriteBytes(body.Bytes().data(), body.Bytes().size());
    if (payload.Bytes().size() > LocalServerMaxFrameBytes) {
        CWireWriter refusal;
        refusal.WriteU8(detail::WIRE_REPLY);
        refusal.WriteU32(callId);
        refusal.WriteI32(RPC_E_INVALID_DATA);
        payload = std::move(refusal);
    }
    std::lock_guard lock(m_writeMutex);
    // A client that died meanwhile is not answered; its reader cleans up.
    detail::SendFrame(m_fd, payload.Bytes());
}

std::unique_ptr<CLocalServerListener> CLocalServerListener::Start(REFCLSID clsid, HRESULT* result) {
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
    AcquirePool();
    std::unique_ptr<CLocalServerListener> listener(new CLocalServerListener(path, fd, inode));
    listener->m_acceptor = std::thread([l = listener.get()] { l->AcceptLoop(); });
    *result = S_OK;
    return listener;
}

CLocalServerListener::CLocalServerListener(std::string path, int fd, std::uint64_t inode)
    : m_path(std::move(path)), m_fd(fd), m_inode(inode) {}

CLocalServerListener::~CLocalServerListener() {
    m_stopping = true;
    detail::ShutdownSocket(m_fd);
    if (m_acceptor.joinable()) m_acceptor.join();
    detail::RemoveLocalSocketFile(m_path, m_inode);
    detail::CloseSocket(m_fd);
    std::list<std::shared_ptr<CLocalServerClient>> clients;
    {
        std::lock_guard lock(m_mutex);
        clients.swap(m_clients);
    }
    for (auto& client : clients) client->Stop();
    for (auto& client : clients) client->Join();
    clients.clear();
    ReleasePool();
}

std::size_t CLocalServerListener::ClientCount() const {
    std::lock_guard lock(m_mutex);
    std::size_t count = 0;
    for (const auto& client : m_clients) count += client->Ended() ? 0 : 1;
    return count;
}

void CLocalServerListener::ReapEndedClients() {
    std::list<std::shared_ptr<CLocalServerClient>> ended;
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_clients.begin(); it != m_clients.end();) {
            if ((*it)->Ended()) {
                ended.push_back(*it);
                it = m_clients.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& client : ended) client->Join();
}

void CLocalServerListener::AcceptLoop() {
    while (!m_stopping) {
        const int fd = detail::AcceptLocalSocket(m_fd);
        if (fd < 0) {
            if (m_stopping) return;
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
            if (m_stopping) return;  // the client closes the socket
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
