// The outcome of one HART telegram as the requester hands it to the child:
// the module's whole answer (answer kind 2) or a communication error
// (answer kind 4, error code 1).
#pragma once

#include "common/helperclass/CGUID.h"
#include "common/xmlhelperclass/FdtDataTypeElements.h"
#include "platform/com/CComBSTR.h"
#include "platform/win/WinTypes.h"

struct T_HART_RESULT {
    // The communication error a failed telegram reports to the child.
    static constexpr LONG FailedCommunicationError = 8;

    LONG answerKind = 0;
    LONG errorCode = 0;
    // The module's answer as read: module state, second byte and HART
    // frame, two hexadecimal digits per byte; empty for a failure.
    CComBSTR response;
    CommunicationErrorElement error{FailedCommunicationError};
    // The child's read that claimed the telegram's answer.
    CGUID readInvokeId;
    CGUID communicationReference;
};
