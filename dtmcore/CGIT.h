// The DTM library's one link to the process's global interface table: the
// frame-side interfaces of every DTM object of the library are parked here
// and fetched for the thread that uses them.
#pragma once

#include "platform/com/CComPtr.h"
#include "platform/com/GlobalInterfaceTable.h"
#include "platform/win/WinTypes.h"

#include <atomic>
#include <mutex>

class CGIT {
public:
    // The library's object, made on first use.
    static CGIT* GetInstance();

    CGIT();
    virtual ~CGIT();
    CGIT(const CGIT&) = delete;
    CGIT& operator=(const CGIT&) = delete;

    // The cookie of the registration; throws std::runtime_error
    // "Error in CGIT::RegisterInterface" when the table refuses it.
    DWORD RegisterInterface(IUnknown* object, const IID& iid);
    // A new reference for the calling thread; null for cookie 0 or a failed fetch.
    CComPtr<IUnknown> GetInterface(DWORD cookie, const IID& iid);
    // Cookie 0 and failures are silent.
    void RevokeInterface(DWORD cookie);
    LONG GetRegisteredCount() const { return m_registered.load(); }

private:
    CComPtr<IGlobalInterfaceTable> Table();

    std::mutex m_tableLock;
    CComPtr<IGlobalInterfaceTable> m_table;
    std::atomic<LONG> m_registered{0};
};
