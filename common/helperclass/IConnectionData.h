// The memory of the DTM's one upstream connection, kept by the
// communication object: it reads the upstream connect and disconnect
// answers and builds, from what it kept, the answer for every client and
// the Abort documents that go upstream.
#pragma once

#include "common/helperclass/CGUID.h"
#include "platform/com/CComBSTR.h"

class IConnectionData {
public:
    // True when the upstream connect answer reports an established connection.
    virtual bool ParseConnectResponse(CComBSTR response) = 0;
    // True when the upstream disconnect answer reports success.
    virtual bool ParseDisconnectResponse(CComBSTR response) = 0;
    // The Abort document for the connection with this reference.
    virtual bool CreateAbort(CComBSTR communicationReference, CComBSTR& document) = 0;
    // The Abort document for the upstream connection itself; throws when the
    // kept reference is no GUID.
    virtual bool CreateOwnAbort(CComBSTR& document) = 0;
    // The answer to hand a client's connect, and whether it is positive.
    virtual void GetConnectResponse(CComBSTR& document, bool& connected) = 0;
    // The answer to hand a client's disconnect, and whether it is positive.
    virtual void GetDisconnectResponse(CComBSTR& document, bool& disconnected) = 0;
    // Forgets the upstream connection.
    virtual void Reset() = 0;
    // Throws E_INVALIDARG (as a LONG) while no upstream connect answer named one.
    virtual CGUID GetCommunicationReference() = 0;
    virtual void SetCommunicationReference(CGUID reference) = 0;

protected:
    // Owners delete the implementing object, never through this interface.
    ~IConnectionData() = default;
};
