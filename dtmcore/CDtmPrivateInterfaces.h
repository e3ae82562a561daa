// The flavour part of a DTM object: the private interfaces that only one
// gateway DTM offers, and the hooks where the core's life cycle lets the
// flavour act. An inner object of the DTM object, whose QueryInterface asks
// it after its own interfaces; the DTM object owns it and deletes it before
// its data set.
#pragma once

#include "platform/com/Unknown.h"
#include "platform/win/WinTypes.h"

class CDtmPrivateInterfaces {
public:
    virtual ~CDtmPrivateInterfaces() = default;

    // E_NOINTERFACE for an interface the flavour does not offer.
    virtual HRESULT QueryPrivateInterface(const IID& iid, void** object) = 0;
    virtual void UnregisterOwnOnlineClient() { }
    // The DTM's answer to the online state change, as the flavour sees it.
    virtual bool OnOnlineStateChanged(LONG /*state*/, bool answer) { return answer; }
    // False: the cyclic reading could not be stopped.
    virtual bool StopCyclicRead(bool /*force*/) { return true; }
    virtual void OnCommunicationReleased() { }
    virtual void ReleaseParentDtm() { }
};
