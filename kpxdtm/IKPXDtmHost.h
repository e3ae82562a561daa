// What the central module's private part needs of the DTM object it lives
// in: the object's identity, its data set and system tag, the flags the
// frame sets on it, its gate and whether a user interface is open. The DTM
// object answers it over its own members.
#pragma once

#include "platform/com/CComBSTR.h"
#include "platform/com/Unknown.h"
#include "platform/com/Variant.h"
#include "platform/win/WinTypes.h"

class CKPXParameter;

class IKPXDtmHost {
public:
    virtual ~IKPXDtmHost() = default;

    // The DTM object's controlling unknown.
    virtual IUnknown* GetControllingUnknown() = 0;
    // Null before the data set exists and after it is gone.
    virtual CKPXParameter* GetParameter() = 0;
    // False before the frame gave the DTM its environment.
    virtual bool GetSystemTag(CComBSTR* systemTag) = 0;
    // -1 while the frame allows private dialogs.
    virtual VARIANT_BOOL GetPrivateDialogEnabled() = 0;
    // Set once PrepareToRelease marked the DTM released.
    virtual bool IsReleased() = 0;
    // The DTM's state machine for one of its operations.
    virtual bool IsAllowed(LONG operation) = 0;
    virtual void Transition(LONG operation) = 0;
    // False without an observer of open user interfaces.
    virtual bool HasGUIObserver() = 0;
    virtual bool IsAnyGUIOpen() = 0;
};
