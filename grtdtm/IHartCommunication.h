// One HART connection to one field device below a channel of the I/O
// module, as the HART adapter and the channel scan drive it. Each request
// only says whether it was taken; its answer comes later, on any thread,
// through the connection's IHartKommunikationEvent receiver.
#pragma once

#include "common/helperclass/CGUID.h"
#include "platform/com/CComBSTR.h"
#include "platform/win/WinTypes.h"

class IHartCommunication {
public:
    // Connects and identifies the device at polling address 0; tag and
    // short address are only reported back.
    virtual bool Connect(CGUID invokeId, CComBSTR tag, BYTE shortAddress) = 0;
    virtual bool Disconnect(CGUID invokeId, CGUID communicationReference) = 0;
    // data: the command's data bytes as hexadecimal text.
    virtual bool Transaction(CGUID invokeId, CGUID communicationReference, BYTE command, CComBSTR data) = 0;
    // Ends the connection at once; no answer follows.
    virtual bool Abort(CGUID communicationReference) = 0;

protected:
    ~IHartCommunication() = default;
};
