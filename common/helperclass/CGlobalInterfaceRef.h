// Holds a child DTM's FDT communication events in the process's global
// interface table, so that whichever thread delivers an answer fetches the
// interface on its own thread. Every copy registers the interface under a
// cookie of its own, and each holder revokes only its own cookie.
#pragma once

#include "common/helperclass/CGUID.h"
#include "platform/com/Unknown.h"
#include "platform/win/WinTypes.h"

class CGlobalInterfaceRef {
public:
    CGlobalInterfaceRef() = default;
    // Registers the interface that the source's registration hands out.
    CGlobalInterfaceRef(const CGlobalInterfaceRef& other);
    CGlobalInterfaceRef& operator=(const CGlobalInterfaceRef& other);
    ~CGlobalInterfaceRef();

    // Replaces an older registration; false when the table refuses the interface.
    bool Register(IUnknown* callback);
    // A new reference on the calling thread, which the caller releases;
    // false (and null) when nothing is registered.
    bool GetInterface(IUnknown** callback) const;
    bool Revoke();
    DWORD GetCookie() const { return m_cookie; }

private:
    DWORD m_cookie = 0;
    CGUID m_interfaceId;
};
