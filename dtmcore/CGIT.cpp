#include "dtmcore/CGIT.h"

#include "platform/com/ComRuntime.h"

#include <stdexcept>

CGIT* CGIT::GetInstance()
{
    // Lives as long as the process: a DTM's release worker reports and
    // revokes its container after the frame may already be leaving, and a
    // table torn down with the library's statics would be used after its end.
    static CGIT* const instance = new CGIT;
    return instance;
}

CGIT::CGIT()
{
    Table();
}

CGIT::~CGIT() = default;

CComPtr<IGlobalInterfaceTable> CGIT::Table()
{
    // A table that could not be made at load is tried again on first use.
    std::lock_guard<std::mutex> lock(m_tableLock);
    if (!m_table && FAILED(CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_ALL,
                                            IID_IGlobalInterfaceTable, reinterpret_cast<void**>(&m_table))))
        m_table.Release();
    return m_table;
}

DWORD CGIT::RegisterInterface(IUnknown* object, const IID& iid)
{
    CComPtr<IGlobalInterfaceTable> table = Table();
    DWORD cookie = 0;
    if (!table || FAILED(table->RegisterInterfaceInGlobal(object, iid, &cookie)))
        throw std::runtime_error("Error in CGIT::RegisterInterface");
    ++m_registered;
    return cookie;
}

CComPtr<IUnknown> CGIT::GetInterface(DWORD cookie, const IID& iid)
{
    CComPtr<IUnknown> object;
    if (cookie == 0)
        return object;
    CComPtr<IGlobalInterfaceTable> table = Table();
    if (!table || FAILED(table->GetInterfaceFromGlobal(cookie, iid, reinterpret_cast<void**>(&object))))
        object.Release();
    return object;
}

void CGIT::RevokeInterface(DWORD cookie)
{
    if (cookie == 0)
        return;
    CComPtr<IGlobalInterfaceTable> table = Table();
    if (table && SUCCEEDED(table->RevokeInterfaceFromGlobal(cookie)))
        --m_registered;
}
