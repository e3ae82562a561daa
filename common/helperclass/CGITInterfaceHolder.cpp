/*
 * Parks one COM interface in the global interface table and keeps the cookie, with 0 meaning that
 * nothing is registered. Register first revokes the old entry, then stores the new cookie;
 * GetInterface trades the cookie for a reference usable on the calling thread, and Revoke clears
 * it. Copying takes the same path: fetch from the source, then register here under a new cookie.
 */
#include "common/helperclass/CGITInterfaceHolder.h"

#include "platform/com/CComPtr.h"
#include "platform/com/ComRuntime.h"
#include "platform/com/GlobalInterfaceTable.h"

namespace {

// A fresh table object per call, as the table's own users do.
CComPtr<IGlobalInterfaceTable> OpenTable()
{
    CComPtr<IGlobalInterfaceTable> table;
    // A failed creation yields a null pointer, which callers must test before use.
    if (FAILED(CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_ALL, IID_IGlobalInterfaceTable,
                                reinterpret_cast<void**>(&table))))
        table.Release();
    return table;
}

}  // namespace

CGITInterfaceHolder::CGITInterfaceHolder(const IID& interfaceId) : m_interfaceId(interfaceId) { }

CGITInterfaceHolder::CGITInterfaceHolder(const CGITInterfaceHolder& other) : m_interfaceId(other.m_interfaceId)
{
    CComPtr<IUnknown> object;
    if (other.GetInterface(&object))
        Register(object);
}

CGITInterfaceHolder& CGITInterfaceHolder::operator=(const CGITInterfaceHolder& other)
{
    if (this != &other) {
        CComPtr<IUnknown> object;
        if (other.GetInterface(&object)) {
            m_interfaceId = other.m_interfaceId;
            Register(object);
        } else {
            // The source handed out nothing, so the old registration is given up while the
            // interface id stays.
            Revoke();
        }
    }
    return *this;
}

CGITInterfaceHolder::~CGITInterfaceHolder()
{
    if (m_cookie != 0)
        Revoke();
}

bool CGITInterfaceHolder::Register(IUnknown* object)
{
    try {
        Revoke();
        if (!object)
            return false;
        CComPtr<IUnknown> wanted;
        // The table gets the pointer for exactly the held interface id, whatever interface the
        // caller passed in.
        if (FAILED(object->QueryInterface(m_interfaceId.GetGUID(), reinterpret_cast<void**>(&wanted))) || !wanted)
            return false;
        CComPtr<IGlobalInterfaceTable> table = OpenTable();
        if (!table)
            return false;
        DWORD cookie = 0;
        // Anything but S_OK counts as a refusal, and m_cookie is then not written.
        if (table->RegisterInterfaceInGlobal(wanted, m_interfaceId.GetGUID(), &cookie) != S_OK)
            return false;
        m_cookie = cookie;
        return true;
    } catch (...) {
        return false;
    }
}

bool CGITInterfaceHolder::GetInterface(IUnknown** object) const
{
    if (!object)
        return false;
    *object = nullptr;
    try {
        if (m_cookie == 0)
            return false;
        CComPtr<IGlobalInterfaceTable> table = OpenTable();
        if (!table)
            return false;
        return table->GetInterfaceFromGlobal(m_cookie, m_interfaceId.GetGUID(), reinterpret_cast<void**>(object)) ==
               S_OK;
    } catch (...) {
        return false;
    }
}

bool CGITInterfaceHolder::Revoke()
{
    try {
        if (m_cookie == 0)
            return true;
        CComPtr<IGlobalInterfaceTable> table = OpenTable();
        if (!table)
            return true;
        CComPtr<IUnknown> registered;
        // The cookie is cleared only when both calls return S_OK; the fetched reference lives
        // until the block ends, past the revocation.
        if (table->GetInterfaceFromGlobal(m_cookie, m_interfaceId.GetGUID(), reinterpret_cast<void**>(&registered)) ==
                S_OK &&
            table->RevokeInterfaceFromGlobal(m_cookie) == S_OK)
            m_cookie = 0;
        return true;
    } catch (...) {
        return false;
    }
}
