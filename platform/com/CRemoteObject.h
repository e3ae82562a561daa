// One reference that a client process holds on an object of a local server.
// The interface proxies call through it; when the last proxy that shares it
// is gone, the server is told to drop the reference.
#pragma once

#include "platform/com/CWireWriter.h"
#include "platform/com/HResult.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace zv7::com {

class CLocalServerConnection;

class CRemoteObject {
public:
    CRemoteObject(std::shared_ptr<CLocalServerConnection> connection, std::uint32_t objectId);
    ~CRemoteObject();
    CRemoteObject(const CRemoteObject&) = delete;
    CRemoteObject& operator=(const CRemoteObject&) = delete;

    // Calls method number `method` of interface iid with the arguments in
    // `args`; the method's result, with its out-arguments in *reply.
    // RPC_E_DISCONNECTED when the server has gone.
    HRESULT Call(const IID& iid, ULONG method, const CWireWriter& args, std::vector<std::uint8_t>* reply);

    // For the methods of a server whose answers do not change while it
    // runs: Call, where the answer (result and reply, as the server sent
    // them) is kept for the life of the process, per server process,
    // interface, method and arguments, and a question asked before is
    // answered from memory. Failures of the channel are never kept, the
    // server's own failures only with keepFailures.
    HRESULT CallKept(const IID& iid, ULONG method, const CWireWriter& args, std::vector<std::uint8_t>* reply,
                     bool keepFailures);
    // Whether CallKept keeps and reuses answers (on unless switched off).
    static void SetKeeping(bool on);
    // The calls that went to a server process, in the whole process.
    static unsigned long CallCount();
    // The answers kept.
    static std::size_t KeptAnswerCount();

    std::uint32_t ObjectId() const { return m_objectId; }
    // The process of the server that holds the object.
    std::uint32_t ServerProcessId() const;

private:
    std::shared_ptr<CLocalServerConnection> m_connection;
    std::uint32_t m_objectId;
};

}  // namespace zv7::com
