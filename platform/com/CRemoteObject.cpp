#include "platform/com/CRemoteObject.h"

#include "platform/com/CComError.h"
#include "platform/com/CLocalServerConnection.h"
#include "platform/com/LocalSocket.h"

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <tuple>

namespace zv7::com {

namespace {

struct T_KEPT_ANSWER {
    HRESULT hr = S_OK;
    std::vector<std::uint8_t> reply;
};
// Server process, interface, method, arguments.
using KeptKey = std::tuple<std::uint32_t, std::vector<std::uint8_t>, ULONG, std::vector<std::uint8_t>>;

struct KeptAnswers {
    std::mutex lock;
    std::map<KeptKey, T_KEPT_ANSWER> answers;
};

// Plain values, so that counting and asking whether to keep need no memory.
std::atomic<bool> keeping{true};
std::atomic<unsigned long> calls{0};

KeptAnswers& Kept()
{
    static auto* kept = new KeptAnswers;  // outlives every client object
    return *kept;
}

std::vector<std::uint8_t> IidBytes(const IID& iid)
{
    std::vector<std::uint8_t> bytes(sizeof(IID));
    std::memcpy(bytes.data(), &iid, sizeof(IID));
    return bytes;
}

// An answer of the server itself: success, or a failure it gave for that
// question; never a failure of the channel or of memory.
bool IsServersAnswer(HRESULT hr)
{
    constexpr unsigned long FacilityRpc = 1;
    const unsigned long facility = (static_cast<unsigned long>(hr) >> 16) & 0x1FFFu;
    return SUCCEEDED(hr) || (facility != FacilityRpc && hr != E_OUTOFMEMORY && hr != E_UNEXPECTED);
}

}  // namespace

CRemoteObject::CRemoteObject(std::shared_ptr<CLocalServerConnection> connection, std::uint32_t objectId)
    : m_connection(std::move(connection)), m_objectId(objectId)
{
}

CRemoteObject::~CRemoteObject()
{
    // Without memory for the message the server keeps the object until this
    // client's channel closes.
    CallAtBoundary([&] {
        CWireWriter body;
        body.WriteU32(m_objectId);
        m_connection->Post(detail::WIRE_RELEASE, body);
        return S_OK;
    });
}

HRESULT CRemoteObject::Call(const IID& iid, ULONG method, const CWireWriter& args, std::vector<std::uint8_t>* reply)
{
    ++calls;
    return CallAtBoundary([&] {
        CWireWriter body;
        body.WriteU32(m_objectId);
        body.WriteGuid(iid);
        body.WriteU32(method);
        body.WriteBytes(args.Bytes().data(), args.Bytes().size());
        return m_connection->Request(detail::WIRE_CALL, body, reply);
    });
}

HRESULT CRemoteObject::CallKept(const IID& iid, ULONG method, const CWireWriter& args, std::vector<std::uint8_t>* reply,
                                bool keepFailures)
{
    if (!keeping || !reply)
        return Call(iid, method, args, reply);
    std::optional<KeptKey> key;
    try {
        KeptAnswers& kept = Kept();
        key.emplace(ServerProcessId(), IidBytes(iid), method, args.Bytes());
        std::lock_guard<std::mutex> guard(kept.lock);
        const auto found = kept.answers.find(*key);
        if (found != kept.answers.end()) {
            *reply = found->second.reply;
            return found->second.hr;
        }
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    const HRESULT hr = Call(iid, method, args, reply);
    if (hr == S_OK || (keepFailures && IsServersAnswer(hr))) {
        try {
            KeptAnswers& kept = Kept();
            std::lock_guard<std::mutex> guard(kept.lock);
            kept.answers.emplace(std::move(*key), T_KEPT_ANSWER{hr, *reply});
        } catch (...) {
            // Not kept: asked again next time.
        }
    }
    return hr;
}

void CRemoteObject::SetKeeping(bool on)
{
    keeping = on;
}

unsigned long CRemoteObject::CallCount()
{
    return calls.load();
}

std::size_t CRemoteObject::KeptAnswerCount()
{
    KeptAnswers& kept = Kept();
    std::lock_guard<std::mutex> guard(kept.lock);
    return kept.answers.size();
}

std::uint32_t CRemoteObject::ServerProcessId() const
{
    return m_connection ? m_connection->ServerProcessId() : 0;
}

}  // namespace zv7::com
