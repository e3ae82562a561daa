// The FDT PROFIBUS DP-V1 documents that every DP-V1 document adapter of
// the DTMs reads and writes alike, whichever side it serves: the optional
// destination address of a connect, a read or write request, and a connect
// answer with its addresses.
#pragma once

#include "platform/com/CComBSTR.h"
#include "platform/win/WinTypes.h"
#include "dtmcore/IDPV1CommunicationEvent.h"
#include "dtmcore/T_DPV1_CONNECT_PARAM.h"

class CGUID;
class FDTXMLMsg;

// A ReadRequest (kind DPV1_RESPONSE_READ) or a WriteRequest with its
// byteArray (DPV1_RESPONSE_WRITE); DPV1_RESPONSE_NONE when it is neither.
struct T_DPV1_TRANSACTION {
    LONG kind = DPV1_RESPONSE_NONE;
    CComBSTR communicationReference;
    BYTE slot = 0;
    BYTE index = 0;
    CComBSTR data;
};

// The destNetworkAddress of a ConnectRequest; an address that does not
// read counts as none (present 0).
T_DPV1_CONNECT_PARAM ReadDPV1Destination(FDTXMLMsg& documents, const CComBSTR& request);
// False when the document is neither a ReadRequest nor a WriteRequest.
bool ReadDPV1Transaction(FDTXMLMsg& documents, const CComBSTR& request, T_DPV1_TRANSACTION& transaction);
// A ConnectResponse, then the destination and the source address where
// present, each only after everything before it went in.
bool BuildDPV1ConnectResponse(FDTXMLMsg& documents, BYTE api, BYTE busAddress, const CGUID& communicationReference,
                              LONG errorCode, const T_DPV1_CONNECT_PARAM& destination,
                              const T_DPV1_CONNECT_PARAM& source, CComBSTR& document);
