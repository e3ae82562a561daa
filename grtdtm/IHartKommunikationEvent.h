// The answers of a HART connection (IHartCommunication): the identity of
// the connected device, the end of the connection, a command's reply, and
// the loss of the connection. Each answer tells whether the receiver took it.
#pragma once

#include "common/helperclass/CGUID.h"
#include "common/xmlhelperclass/FdtDataTypeElements.h"
#include "platform/com/CComBSTR.h"
#include "platform/win/WinTypes.h"

#include <array>

// Manufacturer id, device type and the three device identification bytes.
using T_HART_LONG_ADDRESS = std::array<BYTE, 5>;

class IHartKommunikationEvent {
public:
    virtual ~IHartKommunikationEvent() = default;
    // answerKind and errorCode as the DP-V1 answers number them (0 a
    // connect answer, 4 a communication error).
    virtual bool OnConnectResponse(CGUID invokeId, LONG answerKind, CComBSTR tag, BYTE preambleCount,
                                   BYTE primaryMaster, CGUID communicationReference, BYTE shortAddress,
                                   T_HART_LONG_ADDRESS longAddress, LONG errorCode,
                                   CommunicationErrorElement error) = 0;
    virtual bool OnDisconnectResponse(CGUID invokeId, LONG answerKind, CGUID communicationReference, LONG errorCode,
                                      CommunicationErrorElement error) = 0;
    // data: the reply data after response code and device status, as text.
    virtual bool OnTransactionResponse(CGUID invokeId, LONG answerKind, CGUID communicationReference, LONG errorCode,
                                       BYTE command, BYTE responseCode, BYTE deviceStatus, CComBSTR data,
                                       CommunicationErrorElement error) = 0;
    // The connection with this HART communication reference is gone.
    virtual bool OnAbort(CGUID communicationReference) = 0;
};
