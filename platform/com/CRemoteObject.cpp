#include "platform/com/CRemoteObject.h"

#include "platform/com/CComError.h"
#include "platform/com/CLocalServerConnection.h"
#include "platform/com/LocalSocket.h"

namespace zv7::com {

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
    return CallAtBoundary([&] {
        CWireWriter body;
        body.WriteU32(m_objectId);
        body.WriteGuid(iid);
        body.WriteU32(method);
        body.WriteBytes(args.Bytes().data(), args.Bytes().size());
        return m_connection->Request(detail::WIRE_CALL, body, reply);
    });
}

}  // namespace zv7::com
