/*
 * Exchanges an interface pointer for a cookie of the global interface table and back, with cookie
 * 0 standing for nothing registered.
 */
#include "childaddr/CGlobalInterface.h"

#include "platform/com/GlobalInterfaceTable.h"

namespace wendal {

bool CGlobalInterface::Register(IUnknown* object)
{
    // The old cookie must be revoked before it is overwritten. A failed Register therefore leaves
    // nothing registered, not the earlier object.
    Revoke();
    if (object == nullptr)
        return false;
    DWORD cookie = 0;
    if (zv7::com::GlobalInterfaceTable()->RegisterInterfaceInGlobal(object, m_interfaceId, &cookie) != S_OK)
        return false;
    m_cookie = cookie;
    return true;
}

CComPtr<IUnknown> CGlobalInterface::Fetch() const
{
    CComPtr<IUnknown> object;
    if (m_cookie == 0)
        return object;
    IUnknown* fetched = nullptr;
    if (zv7::com::GlobalInterfaceTable()->GetInterfaceFromGlobal(m_cookie, m_interfaceId,
                                                                 reinterpret_cast<void**>(&fetched)) == S_OK &&
        fetched != nullptr) {
        // The table already counted a reference for the caller, so it is attached without another
        // AddRef.
        object.Attach(fetched);
    }
    return object;
}

void CGlobalInterface::Revoke()
{
    if (m_cookie != 0)
        zv7::com::GlobalInterfaceTable()->RevokeInterfaceFromGlobal(m_cookie);
    // Zeroed so that a second call, such as the destructor's, does nothing.
    m_cookie = 0;
}

}  // namespace wendal
