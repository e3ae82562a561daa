// Holds one interface of another object in the process's global interface
// table under the identifier given at construction, and fetches it anew for
// each call, so that no raw pointer of the frame or a DTM is kept.
#pragma once

#include "platform/com/CComPtr.h"
#include "platform/com/Unknown.h"
#include "platform/win/WinTypes.h"

namespace wendal {

class CGlobalInterface {
public:
    explicit CGlobalInterface(const IID& interfaceId) : m_interfaceId(interfaceId) { }
    ~CGlobalInterface() { Revoke(); }
    CGlobalInterface(const CGlobalInterface&) = delete;
    CGlobalInterface& operator=(const CGlobalInterface&) = delete;

    // Replaces an older registration; false when the object lacks the
    // interface or the table refuses it.
    bool Register(IUnknown* object);
    // A new reference on the calling thread; null when nothing is
    // registered or the fetch fails.
    CComPtr<IUnknown> Fetch() const;
    template <class Itf>
    CComPtr<Itf> Get() const
    {
        CComPtr<IUnknown> object = Fetch();
        CComPtr<Itf> itf;
        if (object)
            object->QueryInterface(&itf);
        return itf;
    }
    bool IsRegistered() const { return m_cookie != 0; }
    void Revoke();

private:
    IID m_interfaceId;
    DWORD m_cookie = 0;
};

}  // namespace wendal
