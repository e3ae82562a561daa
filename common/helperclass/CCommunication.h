// The communication side of a gateway DTM as the DTM object drives it: the
// central-module communication (Ethernet or PROFIBUS) and the I/O-module
// communication derive from it. The last four operations receive what the
// parent channel or the frame delivers to the DTM's FDT communication events.
#pragma once

#include "platform/com/Bstr.h"
#include "platform/com/HResult.h"

class CCommunication {
public:
    virtual ~CCommunication() = default;
    // False refuses the frame's request; true lets the DTM start its
    // release-communication worker.
    virtual bool PrepareToReleaseCommunication() = 0;
    // Run by that worker after StopThreads: closes all connections, ends the transport.
    virtual void ReleaseCommunication() = 0;
    // False refuses the frame's request; true marks the communication as assigned.
    virtual bool SetCommunication() = 0;
    // True while no upstream connection is open.
    virtual bool IsIdle() = 0;
    // Stops the workers and waits for them.
    virtual void StopThreads() = 0;
    // Lets the workers run again.
    virtual void ResetStop() = 0;
    // The DTM returns this result to the frame.
    virtual HRESULT OnAbort(BSTR communicationReference) = 0;
    virtual HRESULT OnConnectResponse(BSTR invokeId, BSTR response) = 0;
    virtual HRESULT OnDisconnectResponse(BSTR invokeId, BSTR response) = 0;
    // S_OK lets the DTM perform the transition of its communication events.
    virtual HRESULT OnTransactionResponse(BSTR invokeId, BSTR response) = 0;
    // Whether the communication goes through the parent DTM's channel; false
    // when that cannot be told yet.
    virtual bool UsesParentChannel(bool* viaParent) = 0;
    // Waits until the transport has really let go of the station.
    virtual void WaitReleaseDone() { }
};
