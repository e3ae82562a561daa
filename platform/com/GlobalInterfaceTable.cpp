/*
 * Keeps one process-wide map from cookies to interface pointers, each holding a reference taken at
 * registration. Registering adds an entry, fetching queries the held pointer again for the
 * requested interface, and revoking removes the entry and drops its reference. One mutex guards
 * the map and the cookie counter, while calls to QueryInterface and the final Release run outside
 * it.
 */
#include "platform/com/GlobalInterfaceTable.h"

#include "platform/com/ComObject.h"

#include <mutex>
#include <unordered_map>

namespace {

class CGlobalInterfaceTable final : public zv7::com::ComObject<CGlobalInterfaceTable, IGlobalInterfaceTable> {
public:
    [[maybe_unused]] static constexpr bool aggregatable = false;
    [[maybe_unused]] static constexpr bool counts_module_lock = false;

    // The table lives as long as the process; references do not end it.
    ULONG AddRef() override { return 2; }
    // Fixed counts: a caller may balance its references as usual without ever deleting the table.
    ULONG Release() override { return 1; }

    HRESULT RegisterInterfaceInGlobal(IUnknown* unk, REFIID riid, DWORD* cookie) override
    {
        if (!cookie)
            return E_INVALIDARG;
        *cookie = 0;
        if (!unk)
            return E_INVALIDARG;
        IUnknown* held = nullptr;
        // The reference this query returns is the one the table keeps until revocation; it is
        // taken before the lock because it runs the object's own code.
        HRESULT hr = unk->QueryInterface(riid, reinterpret_cast<void**>(&held));
        if (FAILED(hr))
            return hr;
        if (!held)
            return E_NOINTERFACE;
        std::lock_guard lock(m_mutex);
        // Starting from 0xFF, the first cookie is 0x100. After 0xFFFFFFFF the counter returns to
        // 0x100, so 0 is never issued, and cookies still in use are skipped.
        do {
            m_next = m_next == 0xFFFFFFFFu ? 0x100u : m_next + 1;
        } while (m_entries.count(m_next));
        m_entries.emplace(m_next, Entry{held, riid});
        *cookie = m_next;
        return S_OK;
    }

    HRESULT RevokeInterfaceFromGlobal(DWORD cookie) override
    {
        IUnknown* held;
        {
            std::lock_guard lock(m_mutex);
            auto it = m_entries.find(cookie);
            if (it == m_entries.end())
                return E_INVALIDARG;
            held = it->second.object;
            m_entries.erase(it);
        }
        held->Release();  // outside the lock: the object may use the table while it ends
        return S_OK;
    }

    HRESULT GetInterfaceFromGlobal(DWORD cookie, REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_INVALIDARG;
        *ppv = nullptr;
        IUnknown* held;
        {
            std::lock_guard lock(m_mutex);
            auto it = m_entries.find(cookie);
            if (it == m_entries.end())
                return E_INVALIDARG;
            held = it->second.object;
            // Taken under the lock so that a concurrent revoke cannot release the last reference
            // before the query below has run.
            held->AddRef();
        }
        HRESULT hr = held->QueryInterface(riid, ppv);
        held->Release();
        return hr;
    }

    std::size_t Count()
    {
        std::lock_guard lock(m_mutex);
        return m_entries.size();
    }

private:
    struct Entry {
        IUnknown* object;
        IID iid;
    };
    std::mutex m_mutex;
    std::unordered_map<DWORD, Entry> m_entries;
    DWORD m_next = 0xFF;
};

CGlobalInterfaceTable& Table()
{
    // Never destroyed: objects registered at exit are not released in an unknown order.
    static CGlobalInterfaceTable* table = new CGlobalInterfaceTable();
    return *table;
}

}  // namespace

namespace zv7::com {

IGlobalInterfaceTable* GlobalInterfaceTable()
{
    return &Table();
}

std::size_t GlobalInterfaceTableCount()
{
    return Table().Count();
}

}  // namespace zv7::com
