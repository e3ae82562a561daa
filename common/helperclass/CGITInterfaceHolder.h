// One interface parked in the process's global interface table under the
// holder's own cookie, fetched anew for whichever thread needs it. Copies
// register the interface again under a cookie of their own, and each holder
// revokes only its own cookie. T_GITInterface gives it a type.
#pragma once

#include "common/helperclass/CGUID.h"
#include "platform/com/Unknown.h"
#include "platform/win/WinTypes.h"

class CGITInterfaceHolder {
public:
    explicit CGITInterfaceHolder(const IID& interfaceId);
    // Registers the interface that the source's registration hands out.
    CGITInterfaceHolder(const CGITInterfaceHolder& other);
    CGITInterfaceHolder& operator=(const CGITInterfaceHolder& other);
    ~CGITInterfaceHolder();

    // Revokes an older registration first; false (cookie 0) when the object
    // lacks the interface or the table refuses it.
    bool Register(IUnknown* object);
    // A new reference to the interface on the calling thread, which the
    // caller releases; false (and null) when nothing is registered.
    bool GetInterface(IUnknown** object) const;
    // True also when nothing was registered.
    bool Revoke();
    DWORD GetCookie() const { return m_cookie; }

private:
    DWORD m_cookie = 0;
    CGUID m_interfaceId;
};
