/*
 * Keeps an IFdtCommunicationEvents callback in the global interface table and hands it out by
 * cookie, so a thread other than the registering one can call it. Register stores the interface
 * id, and the later fetch and revocation use that stored id. A cookie of 0 marks an empty holder,
 * on which GetInterface fails and Revoke has nothing to do.
 */
#include "common/helperclass/CGlobalInterfaceRef.h"

#include "platform/com/CComPtr.h"
#include "platform/com/ComRuntime.h"
#include "platform/com/GlobalInterfaceTable.h"
#include "platform/fdt/IFdtCommunicationEvents.h"

namespace {

// A fresh table object per call, as the table's own users do.
CComPtr<IGlobalInterfaceTable> OpenTable()
{
    CComPtr<IGlobalInterfaceTable> table;
    if (FAILED(CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_ALL, IID_IGlobalInterfaceTable,
                                reinterpret_cast<void**>(&table))))
        table.Release();
    return table;
}

} // namespace

CGlobalInterfaceRef::CGlobalInterfaceRef(const CGlobalInterfaceRef& other)
{
    CComPtr<IUnknown> callback;
    if (other.GetInterface(&callback))
        Register(callback);
}

CGlobalInterfaceRef& CGlobalInterfaceRef::operator=(const CGlobalInterfaceRef& other)
{
    if (this != &other) {
        CComPtr<IUnknown> callback;
        // Register revokes the old entry itself, so an explicit Revoke is needed only when the
        // source hands out nothing.
        if (other.GetInterface(&callback))
            Register(callback);
        else
            Revoke();
    }
    return *this;
}

CGlobalInterfaceRef::~CGlobalInterfaceRef()
{
    if (m_cookie != 0)
        Revoke();
}

bool CGlobalInterfaceRef::Register(IUnknown* callback)
{
    try {
        Revoke();
        // Set after the revocation, which still has to fetch with the id the old cookie was
        // registered under.
        m_interfaceId = CGUID(IID_IFdtCommunicationEvents);
        CComPtr<IGlobalInterfaceTable> table = OpenTable();
        if (!table)
            return false;
        DWORD cookie = 0;
        if (table->RegisterInterfaceInGlobal(callback, m_interfaceId.GetGUID(), &cookie) != S_OK)
            return false;
        m_cookie = cookie;
        return true;
    } catch (...) {
        return false;
    }
}

bool CGlobalInterfaceRef::GetInterface(IUnknown** callback) const
{
    if (!callback)
        return false;
    *callback = nullptr;
    try {
        if (m_cookie == 0)
            return false;
        CComPtr<IGlobalInterfaceTable> table = OpenTable();
        if (!table)
            return false;
        // The table keeps its entry after a fetch, so the same cookie serves repeated calls.
        return table->GetInterfaceFromGlobal(m_cookie, m_interfaceId.GetGUID(), reinterpret_cast<void**>(callback)) ==
               S_OK;
    } catch (...) {
        return false;
    }
}

bool CGlobalInterfaceRef::Revoke()
{
    try {
        if (m_cookie == 0)
            return true;
        CComPtr<IGlobalInterfaceTable> table = OpenTable();
        if (!table)
            return true;
        CComPtr<IUnknown> registered;
        // Fetch and revocation must both return S_OK before the cookie is dropped; otherwise it
        // stays set.
        if (table->GetInterfaceFromGlobal(m_cookie, m_interfaceId.GetGUID(),
                                          reinterpret_cast<void**>(&registered)) == S_OK &&
            table->RevokeInterfaceFromGlobal(m_cookie) == S_OK)
            m_cookie = 0;
        return true;
    } catch (...) {
        return false;
    }
}
