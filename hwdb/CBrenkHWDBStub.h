// The database interface in the server process: reads a client's arguments
// of one method, calls the database object and writes the method's
// out-arguments (only after success; getModulInformation's position always).
#pragma once

#include "platform/com/CWireReader.h"
#include "platform/com/CWireWriter.h"
#include "platform/com/Unknown.h"

class CBrenkHWDBStub {
public:
    // object is an ICBrenkHWDB pointer; RPC_E_INVALID_DATA when the
    // arguments do not read, E_NOTIMPL for an unknown method number.
    static HRESULT Invoke(IUnknown* object, ULONG method, zv7::com::CWireReader& in, zv7::com::CWireWriter& out);
};
